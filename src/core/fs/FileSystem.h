// The file layer: the program's only contact with folders and files.
//
// Paths are QStrings with "/" as the separator on every platform (Qt maps
// them to the platform's form); NativePath gives the form to show the user.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo {

// A folder or file that cannot be made or written.
class TFileError : public std::runtime_error {
public:
    TFileError(const QString& path, const QString& reason);
    const QString& Path() const noexcept { return FPath; }
    const QString& Reason() const noexcept { return FReason; }

private:
    QString FPath;
    QString FReason;
};

bool DirectoryExists(const QString& path);

// Makes one folder level (its parent must exist); an existing folder is
// fine.  Throws TFileError when the folder cannot be made, and when the path
// is a link (a symbolic link, or a junction on Windows) rather than a folder
// of its own, so that nothing is ever written through it to another place.
void CreateFolder(const QString& path);

// Makes the folder and every missing folder above it; an existing folder (or
// a link to one) is fine.  Throws TFileError naming the folder that could not
// be made, with the system's reason.
void CreateFolders(const QString& path);

// CreateFolder for a folder that the program writes its files into.  The
// first time a folder is prepared in this process, the partial files that
// an interrupted WriteWholeFile left there (the program was killed during a
// save) are removed; nothing else in the folder is touched.
void PrepareOutputFolder(const QString& path);

// Replaces the file's content as a whole: the bytes go to a partial file
// beside it, which then takes the file's name.  The partial file's name has
// a fixed short length, so every name that the file system takes can be
// written.  A file of that name that is a link is replaced by the new file,
// never written through.  On failure the partial file is removed, an
// earlier file of that name stays as it was, and TFileError is thrown.
void WriteWholeFile(const QString& path, std::string_view bytes);

// Adds the bytes at the end of the file, creating it when missing.  A file
// of that name that is a link is never written through: TFileError, as on
// any other failure (the bytes may then be written in part).
void AppendToFile(const QString& path, std::string_view bytes);

// The whole content of a regular file; nothing when it is missing, a link or
// cannot be read.
std::optional<std::string> ReadWholeFile(const QString& path);

// Whether the path names a regular file of its own (not a link).
bool FileExists(const QString& path);

// The names of the regular files (not links, not folders) in the folder,
// hidden ones too; empty when the folder cannot be read.
QStringList FileNamesIn(const QString& folder);

// Whether a file name is one that WriteWholeFile gives its partial files:
// ".kelvo32-" + 16 lowercase hexadecimal digits + ".part".
bool IsPartialFileName(const QString& name);

// folder + "/" + name.
QString JoinPath(const QString& folder, const QString& name);

// The path with the platform's separators, for messages.
QString NativePath(const QString& path);

// The folder that holds the program file.
QString ProgramFolder();

// The per-user data folder of the program: $XDG_DATA_HOME/kelvo32 (by default
// ~/.local/share/kelvo32), or the local application data folder on Windows.
// Not created here.
QString UserDataFolder();

} // namespace kelvo
