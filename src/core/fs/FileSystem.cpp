#include "fs/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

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

const QLatin1String PartialPrefix(".kelvo32-");
const QLatin1String PartialSuffix(".part");
constexpr int PartialTagLength = 16;

bool IsLink(const QFileInfo& info)
{
    return info.isSymLink() || info.isJunction();
}

// Removes the partial files in the folder: regular files of that name only,
// never a link or a folder.  A file that cannot be removed stays; it is in
// nobody's way.
void RemovePartialFiles(const QString& folder)
{
    QDirIterator it(folder, {PartialPrefix + QLatin1Char('*') + PartialSuffix},
                    QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (IsPartialFileName(info.fileName()) && info.isFile() && !IsLink(info))
            QFile::remove(info.filePath());
    }
}

// True only the first time it is asked about a folder in this process.
bool FirstPreparation(const QString& folder)
{
    static std::mutex mutex;
    static std::set<QString> prepared;
    const std::lock_guard lock(mutex);
    return prepared.insert(QFileInfo(folder).absoluteFilePath()).second;
}

} // namespace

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

void PrepareOutputFolder(const QString& path)
{
    CreateFolder(path);
    if (FirstPreparation(path))
        RemovePartialFiles(path);
}

bool IsPartialFileName(const QString& name)
{
    if (name.size() != PartialPrefix.size() + PartialTagLength + PartialSuffix.size() || !name.startsWith(PartialPrefix)
        || !name.endsWith(PartialSuffix))
        return false;
    const QStringView tag = QStringView(name).mid(PartialPrefix.size(), PartialTagLength);
    return std::all_of(tag.begin(), tag.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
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
        const QString tag = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), PartialTagLength, 16,
                                                     QLatin1Char('0'));
        auto file = std::make_unique<QFile>(target.absolutePath() + QLatin1Char('/') + PartialPrefix + tag
                                            + PartialSuffix);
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

void WriteWholeFile(const QString& path, std::string_view bytes)
{
    // The bytes go to a partial file that then takes the target's name in
    // one step, so the target is never seen half written: it is either the
    // earlier file or the new one.  (No sync to the disk: that would cost a
    // disk round trip per page for a protection against power loss that the
    // next run gives anyway.)
    std::unique_ptr<QFile> part = OpenPartFile(path);
    const auto size = static_cast<qint64>(bytes.size());
    const bool written = part->write(bytes.data(), size) == size && part->flush();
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

void AppendToFile(const QString& path, std::string_view bytes)
{
    if (IsLink(QFileInfo(path)))
        throw TFileError(path, QStringLiteral("the file is a link to another place"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw TFileError(path, file.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.flush())
        throw TFileError(path, file.errorString());
}

std::optional<std::string> ReadWholeFile(const QString& path)
{
    const QFileInfo info(path);
    if (IsLink(info) || !info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && !IsLink(info);
}

QStringList FileNamesIn(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isFile() && !IsLink(info))
            names.push_back(info.fileName());
    }
    return names;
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
