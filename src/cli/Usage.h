// The options of the command line and its exit statuses, each with its texts
// in Russian and English: the one source of --help, of the options the
// parser knows and of the manual pages (packaging/MakeManual.cpp writes
// them at build time).  A new option is one entry of Options() here and its
// reading in CommandLine.cpp.
#pragma once

#include <QString>

#include <span>
#include <string_view>

namespace kelvo::cli {

enum class TLanguage {
    Russian,
    English,
};

// One text in both languages, UTF-8.  Plain text: no markup; a line end
// breaks the line in --help and is a space in the manual.  A value of the
// declared settings is written as a placeholder ("{buffer-most}", the list
// is in Usage.cpp) that In replaces with the number.
struct TText {
    std::string_view Russian;
    std::string_view English;

    QString In(TLanguage language) const;
};

struct TOptionUsage {
    enum class TPlace {
        Required, // "--from N" in the synopsis of a run
        Optional, // "[--quiet]"
        Action,   // "--update-library [--dir КАТАЛОГ]": instead of a run, on a line of its own with
                  // the options that go WithAction
        Alone,    // "--help | --version": on a line of its own, nothing else with it
    };
    std::string_view Name; // without the leading "--"
    TText Value;           // what the value is called; empty for a switch
    TPlace Place;
    TText Summary;           // the line of --help, and the start of the manual's entry
    TText Details;           // the manual's entry goes on with these sentences
    bool WithAction = false; // an option of a run that an Action takes too (as optional)
    TText Does = {};         // of an Action: what it does, beside its line of the synopsis in --help
    // Of an Action that is a run over numbers it finds itself: it takes the
    // options of a run but its range and --continue ("[ключи закачки]" in
    // its line of the synopsis).
    bool RunOptions = false;
    // An option of one Action only (its name): in that Action's line of the
    // synopsis, and refused without it.
    std::string_view Of = {};
};

struct TExitStatusUsage {
    int Status;
    TText Summary; // in --help, and the start of the manual's entry
    TText Details; // the manual's entry goes on with these sentences
};

// The programs that read the options: the window program, which runs from
// the command line when it is given any, and the one built without a window.
enum class TProgramKind {
    WithWindow,
    CommandLineOnly,
};

std::span<const TOptionUsage> Options();
std::span<const TExitStatusUsage> ExitStatuses();
// "ключи закачки" / "run options": what the synopsis line of an Action with
// RunOptions ends with.
TText RunOptionsText();

// The name the program was started by ("kelvo32", "kelvo32-cli"), so that
// its messages and help name the command the user types.
QString ProgramName();

// The text of --help: Russian, as every text the program shows.
QString HelpText(const QString& program, TProgramKind kind);

} // namespace kelvo::cli
