#include "fs/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <filesystem>
#include <memory>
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

void CreateFolder(const QString& path)
{
    if (DirectoryExists(path))
        return;
    if (!QDir().mkdir(path))
        throw TFileError(path, QStringLiteral("cannot create the folder"));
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

// Opens a new file with an unused name beside the target: "." + name + "." +
// a random tag + ".part".  It gets the permissions of any new file (the
// umask applies), unlike a private temporary file.
std::unique_ptr<QFile> OpenPartFile(const QString& path)
{
    const QFileInfo target(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString tag = QString::number(QRandomGenerator::global()->generate64(), 36);
        auto file = std::make_unique<QFile>(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                            + QLatin1Char('.') + tag + QStringLiteral(".part"));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        if (!file->exists())
            throw TFileError(path, file->errorString());
    }
    throw TFileError(path, QStringLiteral("cannot find a free name for the partial file"));
}

} // namespace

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
