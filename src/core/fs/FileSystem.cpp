#include "fs/FileSystem.h"

#include "fs/CopyLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace kelvo {

TFileError::TFileError(const QString& path, const QString& reason)
    : std::runtime_error((NativePath(path) + QStringLiteral(": ") + reason).toStdString())
    , FPath(path)
    , FReason(reason)
{
}

bool DirectoryExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isDir();
}

namespace {

bool IsLink(const QFileInfo& info)
{
    return info.isSymLink() || info.isJunction();
}

const QString NotAPlainFileReason = QStringLiteral("not a plain file (a link, a folder, a pipe or a device)");

// Opens a plain file of its own for reading, or for appending (created when
// missing), so that the open can never wait: a pipe or a device is opened
// without waiting for the other end and then refused, as is a link.  On
// failure the file stays closed and *reason says why.
bool OpenPlainFile(QFile& file, const QString& path, QIODevice::OpenMode mode, QString* reason,
                   std::uint64_t* otherNames = nullptr)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (IsLink(info) || (info.exists() && !info.isFile())) {
        *reason = NotAPlainFileReason;
        return false;
    }
    file.setFileName(path);
    if (!file.open(mode)) {
        *reason = file.errorString();
        return false;
    }
    if (otherNames)
        *otherNames = LinkCount(path) > 1 ? LinkCount(path) - 1 : 0;
    return true;
#else
    const bool append = mode.testFlag(QIODevice::Append);
    const int flags = (append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (descriptor < 0) {
        *reason = errno == ELOOP || errno == EISDIR || errno == ENXIO ? NotAPlainFileReason
                                                                      : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        *reason = NotAPlainFileReason;
        return false;
    }
    // A plain file never waits: its reads and writes go as ever.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    if (otherNames)
        *otherNames = opened.st_nlink > 1 ? static_cast<std::uint64_t>(opened.st_nlink - 1) : 0;
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        *reason = file.errorString();
        return false;
    }
    return true;
#endif
}

} // namespace

bool IsFolderOfItsOwn(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && !IsLink(info);
}

TPathKind PathKind(const QString& path)
{
    const QFileInfo info(path);
    if (IsLink(info))
        return TPathKind::Link;
    if (path.isEmpty() || !info.exists())
        return TPathKind::Missing;
    if (info.isDir())
        return TPathKind::Folder;
    return info.isFile() ? TPathKind::PlainFile : TPathKind::Other;
}

void CreateFolder(const QString& path)
{
    const QFileInfo info(path);
    if (IsLink(info))
        throw TFileError(path, QStringLiteral("the folder is a link to another place"));
    if (!path.isEmpty() && info.isDir())
        return;
    if (!QDir().mkdir(path))
        throw TFileError(path, QStringLiteral("cannot create the folder"));
}

TFolderLock::TFolderLock(QString folder, std::intptr_t handle)
    : FFolder(std::move(folder))
    , FHandle(handle)
{
}

#ifdef Q_OS_WIN

std::unique_ptr<TFolderLock> TFolderLock::Acquire(const QString& folder, TFailure* failure)
{
    // A handle that shares nothing: no second one can be opened while it
    // lives, and the system closes it, deleting the file, when the process
    // ends in any way.
    const std::wstring path = QDir::toNativeSeparators(JoinPath(folder, LockFileName)).toStdWString();
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (failure)
            *failure = GetLastError() == ERROR_SHARING_VIOLATION ? TFailure::InUse : TFailure::CannotWrite;
        return nullptr;
    }
    return std::unique_ptr<TFolderLock>(new TFolderLock(folder, reinterpret_cast<std::intptr_t>(handle)));
}

TFolderLock::~TFolderLock()
{
    CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}

#else

std::unique_ptr<TFolderLock> TFolderLock::Acquire(const QString& folder, TFailure* failure)
{
    // flock on a descriptor opened for reading only (so that the lock never
    // keeps the file system from turning read-only): the system drops it
    // when the process ends in any way, so a lock file found in the folder
    // is taken over when its lock is free.  The file is removed while its
    // lock is held; a claim that locked a file just removed finds that the
    // name no longer leads to it, and tries again with the new one.
    const QByteArray path = QFile::encodeName(JoinPath(folder, LockFileName));
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Never waited on: a pipe of that name is opened without waiting for
        // a writer, and refused with whatever else is no plain file.
        const int descriptor = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (descriptor < 0) {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
                if (failure)
                    *failure = TFailure::NotAFile;
                return nullptr;
            }
            break;
        }
        struct stat opened = {};
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(descriptor);
            if (failure)
                *failure = TFailure::NotAFile;
            return nullptr;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(descriptor);
            if (failure)
                *failure = TFailure::InUse;
            return nullptr;
        }
        // (A file system without flock fails it otherwise: the folder is
        // then taken without the platform's lock, as there is none to have.)
        struct stat held = {};
        struct stat named = {};
        if (::fstat(descriptor, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return std::unique_ptr<TFolderLock>(new TFolderLock(folder, descriptor));
        ::close(descriptor);
    }
    if (failure)
        *failure = TFailure::CannotWrite;
    return nullptr;
}

TFolderLock::~TFolderLock()
{
    // Removed before its lock goes, so that nobody holds the lock of a file
    // that is about to go; and only while the name still leads to the file
    // held: a lock file removed by hand may have been made anew by another
    // run, whose lock is not this one's to remove.
    const QByteArray path = QFile::encodeName(JoinPath(FFolder, LockFileName));
    struct stat held = {};
    struct stat named = {};
    if (::fstat(static_cast<int>(FHandle), &held) == 0 && ::lstat(path.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        ::unlink(path.constData());
    ::close(static_cast<int>(FHandle));
}

#endif

void TFolderLock::RemovePartialFiles(const QString& folder) const
{
    QDirIterator it(folder, {PartialFileWildcard()}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // A file that cannot be removed stays; it is in nobody's way.
        if (IsPartialFileName(info.fileName()) && info.isFile() && !IsLink(info))
            QFile::remove(info.filePath());
    }
}

namespace {

std::filesystem::path FileSystemPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray local = QFile::encodeName(path);
    return std::filesystem::path(std::string(local.constData(), static_cast<std::size_t>(local.size())));
#endif
}

// Opens a new partial file with an unused name beside the target (see
// IsPartialFileName): its name does not grow with the target's, and the
// folder's leftovers are recognised by it.  The file is created exclusively,
// so an existing file or link of that name is never opened or followed.  It
// gets the permissions of any new file (the umask applies), unlike a private
// temporary file.
std::unique_ptr<QFile> OpenPartFile(const QString& path)
{
    const QFileInfo target(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto file = std::make_unique<QFile>(
            JoinPath(target.absolutePath(), PartialFileName(QRandomGenerator::global()->generate64())));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!file->exists() && !QFileInfo(file->fileName()).isSymLink()) // taken names are tried again
            throw TFileError(path, file->errorString());
    }
    throw TFileError(path, QStringLiteral("cannot find a free name for the partial file"));
}

} // namespace

void CreateFolders(const QString& path)
{
    if (DirectoryExists(path))
        return;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        throw TFileError(path, QStringLiteral("a file of that name is in the way"));
    if (const QString parent = info.absolutePath(); parent != info.absoluteFilePath())
        CreateFolders(parent);
    std::error_code error;
    std::filesystem::create_directory(FileSystemPath(path), error);
    if (error && !DirectoryExists(path))
        throw TFileError(path, QString::fromLocal8Bit(error.message()));
}

void WriteWholeFileInPieces(const QString& path, const std::function<std::string_view()>& nextPiece)
{
    // The bytes go to a partial file that then takes the target's name in
    // one step, so the target is never seen half written: it is either the
    // earlier file or the new one.  (No sync to the disk: that would cost a
    // disk round trip per page for a protection against power loss that the
    // next run gives anyway.)
    std::unique_ptr<QFile> part = OpenPartFile(path);
    bool written = true;
    try {
        for (std::string_view piece = nextPiece(); written && !piece.empty(); piece = nextPiece()) {
            const auto size = static_cast<qint64>(piece.size());
            written = part->write(piece.data(), size) == size;
        }
    } catch (...) {
        part->close();
        part->remove();
        throw;
    }
    written = written && part->flush();
    const QString reason = part->errorString();
    part->close();
    if (!written) {
        part->remove();
        throw TFileError(path, reason);
    }
    std::error_code error;
    std::filesystem::rename(FileSystemPath(part->fileName()), FileSystemPath(path), error);
    if (error) {
        part->remove();
        throw TFileError(path, QString::fromStdString(error.message()));
    }
}

TPartialFile::TPartialFile(const QString& target)
    : FTarget(target)
{
    if (QFileInfo(target).isDir())
        throw TFileError(target, QStringLiteral("a folder of that name is in the way"));
    std::unique_ptr<QFile> part = OpenPartFile(target);
    FPath = part->fileName();
}

TPartialFile::~TPartialFile()
{
    if (!FCommitted)
        QFile::remove(FPath);
}

void TPartialFile::Commit()
{
    std::error_code error;
    std::filesystem::rename(FileSystemPath(FPath), FileSystemPath(FTarget), error);
    if (error)
        throw TFileError(FTarget, QString::fromStdString(error.message()));
    FCommitted = true;
}

void WriteWholeFile(const QString& path, std::string_view bytes)
{
    bool given = false;
    WriteWholeFileInPieces(path, [&]() -> std::string_view {
        if (given)
            return {};
        given = true;
        return bytes;
    });
}

std::uint64_t LinkCount(const QString& path)
{
    std::error_code error;
    const std::uintmax_t count = std::filesystem::hard_link_count(FileSystemPath(path), error);
    return error ? 0 : static_cast<std::uint64_t>(count);
}

void AppendToFile(const QString& path, std::string_view bytes)
{
    QFile file;
    QString reason;
    std::uint64_t otherNames = 0;
    if (!OpenPlainFile(file, path, QIODevice::WriteOnly | QIODevice::Append, &reason, &otherNames))
        throw TFileError(path, reason);
    if (otherNames > 0)
        throw TFileError(path, QStringLiteral("the file has other names (hard links) as well"));
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.flush())
        throw TFileError(path, file.errorString());
}

TLineReading ReadFileLines(const QString& path, std::uint64_t maxSize, std::size_t maxLine,
                           const std::function<void(std::string_view line)>& onLine,
                           const std::function<bool(std::uint64_t done, std::uint64_t size)>& onProgress)
{
    constexpr qint64 PieceSize = 1 << 20;
    TLineReading reading;
    const QFileInfo info(path);
    if (IsLink(info) || !info.isFile())
        return reading;
    QFile file;
    QString reason;
    if (!OpenPlainFile(file, path, QIODevice::ReadOnly, &reason)) {
        reading.Status = TLinesRead::Failed;
        return reading;
    }
    reading.Size = static_cast<std::uint64_t>(std::max<qint64>(file.size(), 0));
    if (reading.Size > maxSize) {
        reading.Status = TLinesRead::TooLarge;
        return reading;
    }

    std::vector<char> piece(static_cast<std::size_t>(PieceSize));
    std::string line;      // the start of a line that goes on in the next piece
    bool skipping = false; // within a line longer than maxLine
    std::uint64_t done = 0;
    for (;;) {
        const qint64 count = file.read(piece.data(), PieceSize);
        if (count < 0) {
            reading.Status = TLinesRead::Failed;
            return reading;
        }
        if (count == 0)
            break;
        done += static_cast<std::uint64_t>(count);
        if (done > maxSize) { // it grew while it was read
            reading.Status = TLinesRead::TooLarge;
            return reading;
        }
        std::string_view rest(piece.data(), static_cast<std::size_t>(count));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view part = rest.substr(0, end);
            if (!skipping && line.size() + part.size() > maxLine) {
                skipping = true;
                line.clear();
            }
            if (end == std::string_view::npos) {
                if (!skipping)
                    line.append(part);
                break;
            }
            rest.remove_prefix(end + 1);
            if (skipping) {
                ++reading.LongLines;
                skipping = false;
            } else if (line.empty()) {
                onLine(part); // the whole line lies in this piece
            } else {
                line.append(part);
                onLine(line);
                line.clear();
            }
        }
        if (onProgress && !onProgress(done, reading.Size)) {
            reading.Status = TLinesRead::Stopped;
            return reading;
        }
    }
    reading.Unterminated = skipping || !line.empty();
    reading.Status = TLinesRead::Read;
    return reading;
}

QString SetAsideAsDamaged(const QString& path)
{
    const QFileInfo info(path);
    for (int number = 1; number <= 100; ++number) {
        QString aside = JoinPath(info.path(), DamagedFileName(info.fileName(), number));
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        // QFile::rename never replaces a file of the new name.
        if (QFile::rename(path, aside))
            return aside;
        if (!QFileInfo::exists(aside))
            throw TFileError(path, QStringLiteral("cannot give the file another name"));
    }
    throw TFileError(path, QStringLiteral("cannot find a free name to set the file aside"));
}

std::optional<std::string> ReadWholeFile(const QString& path)
{
    const QFileInfo info(path);
    if (IsLink(info) || !info.isFile())
        return std::nullopt;
    QFile file;
    QString reason;
    if (!OpenPlainFile(file, path, QIODevice::ReadOnly, &reason))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> ReadWholeFile(const QString& path, std::size_t maxSize)
{
    const QFileInfo info(path);
    if (IsLink(info) || !info.isFile() || static_cast<std::uint64_t>(info.size()) > maxSize)
        return std::nullopt;
    QFile file;
    QString reason;
    if (!OpenPlainFile(file, path, QIODevice::ReadOnly, &reason))
        return std::nullopt;
    // The file may have grown since it was looked at: never more than the bound.
    const QByteArray bytes = file.read(static_cast<qint64>(maxSize) + 1);
    if (file.error() != QFileDevice::NoError || static_cast<std::size_t>(bytes.size()) > maxSize)
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void RemoveFile(const QString& path)
{
    const QFileInfo info(path);
    if (!IsLink(info) && !info.exists())
        return;
    if (!IsLink(info) && !info.isFile())
        throw TFileError(path, QStringLiteral("not a file"));
    std::error_code error;
    std::filesystem::remove(FileSystemPath(path), error);
    if (error)
        throw TFileError(path, QString::fromStdString(error.message()));
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && !IsLink(info);
}

namespace {

// Calls visit(entry, name) for each regular file of the folder that is no
// link.  The entries' types come with the listing where the file system
// gives them, so a folder of many files is listed without a look at each.
template <typename Visit>
void VisitPlainFiles(const QString& folder, Visit visit)
{
    std::error_code error;
    std::filesystem::directory_iterator it(FileSystemPath(folder), error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_symlink(typeError) || typeError || !it->is_regular_file(typeError) || typeError)
            continue;
        const std::filesystem::path name = it->path().filename();
#ifdef Q_OS_WIN
        visit(*it, QString::fromStdWString(name.native()));
#else
        visit(*it, QFile::decodeName(QByteArray(name.native().data(), static_cast<qsizetype>(name.native().size()))));
#endif
    }
}

} // namespace

QStringList FileNamesIn(const QString& folder)
{
    QStringList names;
    VisitPlainFiles(
        folder, [&names](const std::filesystem::directory_entry&, QString name) { names.push_back(std::move(name)); });
    return names;
}

std::map<QString, std::uint64_t> FileSizesIn(const QString& folder)
{
    std::map<QString, std::uint64_t> sizes;
    VisitPlainFiles(folder, [&sizes](const std::filesystem::directory_entry& entry, QString name) {
        std::error_code error;
        const std::uintmax_t size = entry.file_size(error);
        if (!error)
            sizes.emplace(std::move(name), size);
    });
    return sizes;
}

QString JoinPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
#endif
    return QDir::currentPath();
}

QString UserDataFolder()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kelvo32");
#else
    const QString fromEnvironment = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        ? fromEnvironment
        : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/kelvo32");
#endif
}

} // namespace kelvo
