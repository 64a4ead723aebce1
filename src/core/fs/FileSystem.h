// The file layer: the program's only contact with folders and files.
//
// Paths are QStrings with "/" as the separator on every platform (Qt maps
// them to the platform's form); NativePath gives the form to show the user.
//
// A file is read or added to only when it is a plain file: a regular file
// of its own, not a link.  It is opened so that the open cannot wait (a
// pipe or a device of that name would otherwise hold the program until
// another process opened its other end): anything else is refused.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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

// Whether the path names a folder of its own: not a link to one.
bool IsFolderOfItsOwn(const QString& path);

// What a path names: the path itself, never what a link points to.
enum class TPathKind {
    Missing,
    PlainFile, // a regular file of its own
    Folder,    // a folder of its own
    Link,      // a symbolic link (to anything, or to nothing) or a junction
    Other,     // a pipe, a device, a socket
};
TPathKind PathKind(const QString& path);

// Makes one folder level (its parent must exist); an existing folder is
// fine.  Throws TFileError when the folder cannot be made, and when the path
// is a link (a symbolic link, or a junction on Windows) rather than a folder
// of its own, so that nothing is ever written through it to another place.
void CreateFolder(const QString& path);

// Makes the folder and every missing folder above it; an existing folder (or
// a link to one) is fine.  Throws TFileError naming the folder that could not
// be made, with the system's reason.
void CreateFolders(const QString& path);

// One process's claim on a folder that it copies into, from the start of a
// run to its end: the lock file LockFileName (CopyLayout.h) in the folder, held under the
// platform's own exclusive lock (flock, or a handle that shares nothing on
// Windows).  A second claim on the folder, from this process or another, is
// refused while the first one holds.  The platform drops the lock of a
// process that ends in any way (killed, crashed), so a lock file left behind
// never blocks the next claim.  Only the holder of the claim may clean the
// folder up.
class TFolderLock {
public:
    enum class TFailure {
        InUse,       // another claim holds the folder
        CannotWrite, // the lock file cannot be made (a read-only folder, ...)
        NotAFile,    // the lock file's name is taken by a link, a folder, a pipe or a device
    };

    // The folder's claim, or null with the reason in *failure.
    static std::unique_ptr<TFolderLock> Acquire(const QString& folder, TFailure* failure = nullptr);
    ~TFolderLock(); // gives the claim back: the lock file goes
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    const QString& Folder() const { return FFolder; }

    // Removes the partial files that an interrupted WriteWholeFile left in
    // the folder (the locked folder or one inside it): regular files of that
    // name only (IsPartialFileName), never a link or a folder; nothing else
    // is touched.  With the claim held, no other run is writing them.
    void RemovePartialFiles(const QString& folder) const;

private:
    TFolderLock(QString folder, std::intptr_t handle);
    QString FFolder;
    std::intptr_t FHandle; // the platform's descriptor or handle of the lock file
};

// Replaces the file's content as a whole: the bytes go to a partial file
// beside it (PartialFileName, CopyLayout.h), which then takes the file's
// name.  A file of that name that is a link is replaced by the new file,
// never written through.  On failure the partial file is removed, an
// earlier file of that name stays as it was, and TFileError is thrown.
void WriteWholeFile(const QString& path, std::string_view bytes);

// A file that another writer makes under a partial name beside its target
// (a library that is given a path to write to), so that the target is never
// seen half made either: the partial name is claimed at once (an empty
// file, created as WriteWholeFile creates its partial files), the writer
// writes to Path(), and Commit gives that file the target's name.  Unless
// committed, the partial file goes when this object does: a stop or a
// failure leaves the target as it was.
class TPartialFile {
public:
    // Throws TFileError when the target is a folder or no partial file can
    // be made beside it (a folder that is not there or cannot be written).
    explicit TPartialFile(const QString& target);
    ~TPartialFile();
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    const QString& Path() const { return FPath; }
    const QString& Target() const { return FTarget; }
    // Renames the partial file over the target (a link of that name is
    // replaced, never followed).  Throws TFileError; the partial file goes
    // then too.
    void Commit();

private:
    QString FTarget;
    QString FPath;
    bool FCommitted = false;
};

// The same for content made piece by piece, so that a large file is never
// held whole: nextPiece is called until it gives an empty piece, and each
// piece is written before the next is asked for.
void WriteWholeFileInPieces(const QString& path, const std::function<std::string_view()>& nextPiece);

// Adds the bytes at the end of the file, creating it when missing.  A file
// of that name that is no plain file (a link, a pipe, ...), or that has
// other names too (hard links, so that the bytes would land in a file
// elsewhere as well), is never written through: TFileError, as on any
// other failure (the bytes may then be written in part).
void AppendToFile(const QString& path, std::string_view bytes);

// The number of names (hard links) the file has; 0 when it cannot be told.
std::uint64_t LinkCount(const QString& path);

// How reading a file line by line ended.
enum class TLinesRead {
    Read,     // to its end
    Missing,  // no plain file of that name (missing, a link, a folder, a pipe)
    TooLarge, // larger than the largest size given: not read, or not read on
    Stopped,  // the progress callback abandoned the reading
    Failed,   // a read failed
};

struct TLineReading {
    TLinesRead Status = TLinesRead::Missing;
    std::uint64_t Size = 0;      // the file's size when reading began
    std::uint64_t LongLines = 0; // lines skipped for their length
    bool Unterminated = false;   // the last line had no line end: not handed over
};

// Reads a plain file line by line in pieces of a mebibyte,
// in time and memory linear in its size: the memory held is one piece and
// one line, whatever the file's size.  Every line that ends with "\n" goes
// to onLine without that "\n" (a "\r" before it stays); a line longer than
// maxLine bytes is skipped without being held (LongLines); a last line
// without a line end was cut short and is not handed over (Unterminated).  A
// file larger than maxSize is not read (TooLarge), nor is one that grows
// beyond it while it is read.  After every piece onProgress, when given,
// learns the bytes read so far and the size; false from it abandons the
// reading (Stopped).
TLineReading ReadFileLines(const QString& path, std::uint64_t maxSize, std::size_t maxLine,
                           const std::function<void(std::string_view line)>& onLine,
                           const std::function<bool(std::uint64_t done, std::uint64_t size)>& onProgress = {});

// Gives a damaged file another name beside it, so that a fresh one can take
// its place and the old one is kept: the first of the names DamagedFileName
// (CopyLayout.h) gives that is free (nothing is replaced).  Returns the new path; throws TFileError.
QString SetAsideAsDamaged(const QString& path);

// The whole content of a plain file; nothing when it is missing, no plain
// file (a link, a pipe, ...) or cannot be read.
std::optional<std::string> ReadWholeFile(const QString& path);

// The same, when the file holds at most maxSize bytes; nothing for a
// larger one, which is not read.
std::optional<std::string> ReadWholeFile(const QString& path, std::size_t maxSize);

// Removes a regular file or a link (never what a link points to, never a
// folder); a missing one is fine.  Throws TFileError when it stays.
void RemoveFile(const QString& path);

// Whether the path names a regular file of its own (not a link).
bool FileExists(const QString& path);

// The names of the regular files (not links, not folders) in the folder,
// hidden ones too; empty when the folder cannot be read.
QStringList FileNamesIn(const QString& folder);

// The same files with their sizes in bytes, in one listing of the folder.
std::map<QString, std::uint64_t> FileSizesIn(const QString& folder);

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
