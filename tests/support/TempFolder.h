// Temporary folders for tests, removed with the object.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace kelvo::test {

// Whether a path in a copy names a saved article page, <section>/<number>.html
// (not an index page of the copy).
inline bool IsArticlePath(const QString& path)
{
    return path.endsWith(QLatin1String(".html")) && !path.endsWith(QLatin1String("index.html"));
}

class TTempFolder {
public:
    TTempFolder();
    const QString& Path() const { return FPath; }
    // Path() + "/" + relative
    QString File(const QString& relative) const;

    // Whole-file helpers for checking what the program wrote.
    static std::string ReadBytes(const QString& path);
    static void WriteBytes(const QString& path, const std::string& bytes);
    // Every file under the folder, hidden ones too: relative path -> bytes.
    static std::map<QString, std::string> FilesUnder(const QString& folder);

private:
    QTemporaryDir FDir;
    QString FPath;
};

// Points the per-user store ($XDG_CONFIG_HOME) and the data folder
// ($XDG_DATA_HOME) at fresh empty folders for the life of the object, and
// puts the earlier values back afterwards.
class TScopedUserFolders {
public:
    TScopedUserFolders();
    ~TScopedUserFolders();
    TScopedUserFolders(const TScopedUserFolders&) = delete;
    TScopedUserFolders& operator=(const TScopedUserFolders&) = delete;

    QString ConfigFolder() const { return FConfig.Path(); }
    QString DataFolder() const { return FData.Path(); }
    QString IniPath() const { return FConfig.Path() + QStringLiteral("/kelvo32.ini"); }

private:
    TTempFolder FConfig;
    TTempFolder FData;
    QByteArray FOldConfig;
    QByteArray FOldData;
};

} // namespace kelvo::test
