/*
 * Wraps a self-deleting temporary directory and adds whole-file helpers that throw when a file
 * cannot be opened or a write comes up short. The scoped user folders build on it: they save two
 * environment variables, then point them at two such folders until destruction.
 */
#include "support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <stdexcept>

namespace kelvo::test {

// FPath is read from FDir, so FDir must stay declared before it.
TTempFolder::TTempFolder()
    : FPath(FDir.path())
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

std::map<QString, std::string> TTempFolder::FilesUnder(const QString& folder)
{
    std::map<QString, std::string> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the folder given: /tmp/a/img/1.gif under /tmp/a becomes
        // "img/1.gif".
        files[QDir(folder).relativeFilePath(path)] = ReadBytes(path);
    }
    return files;
}

QString TTempFolder::File(const QString& relative) const
{
    return FPath + QLatin1Char('/') + relative;
}

std::string TTempFolder::ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    // The explicit size keeps zero bytes, at which a plain C string would end.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void TTempFolder::WriteBytes(const QString& path, const std::string& bytes)
{
    QFile file(path);
    // The parent folder must already exist.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

TScopedUserFolders::TScopedUserFolders()
    : FOldConfig(qgetenv("XDG_CONFIG_HOME"))
    , FOldData(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_CONFIG_HOME", FConfig.Path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", FData.Path().toLocal8Bit());
}

TScopedUserFolders::~TScopedUserFolders()
{
    qputenv("XDG_CONFIG_HOME", FOldConfig);
    qputenv("XDG_DATA_HOME", FOldData);
}

} // namespace kelvo::test
