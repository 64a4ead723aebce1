// The folder a command of the command line works on: --dir, else the
// window's last folder; and, when it cannot be used, what is wrong with it
// and what to do, in one line.
#pragma once

#include <QString>

#include <optional>

namespace kelvo::cli {

enum class TFolderUse {
    Copy,   // a run: a --dir that does not exist is made
    Update, // --update-library: the folder must hold a copy
    Search, // --search: the same
};

struct TFolderChoice {
    QString Folder; // as given, absolute
    QString Error;  // empty when the folder can be used
};

// option: the value of --dir (absolute), when given; stored: the window's
// last folder.
TFolderChoice ChooseFolder(const std::optional<QString>& option, const QString& stored, TFolderUse use);

} // namespace kelvo::cli
