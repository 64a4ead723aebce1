#include "fs/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

void WriteWholeFile(const QString& path, std::string_view bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TFileError(path, file.errorString());
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw TFileError(path, reason);
    }
    if (!file.commit())
        throw TFileError(path, file.errorString());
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
