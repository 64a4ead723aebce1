#include "cli/FolderChoice.h"

#include "fs/FileSystem.h"

#include <QFileInfo>

namespace kelvo::cli {
namespace {

QString Quoted(const QString& path)
{
    return QStringLiteral("«") + NativePath(path) + QStringLiteral("»");
}

// The nearest of the path and the folders above it that exists.
QString NearestExisting(const QString& path)
{
    QFileInfo info(path);
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

TFolderChoice ChooseFolder(const std::optional<QString>& option, const QString& stored, TFolderUse use)
{
    const QString purpose = use == TFolderUse::Copy ? QStringLiteral("куда сливать")
        : use == TFolderUse::Update                 ? QStringLiteral("какую копию связывать")
                                                    : QStringLiteral("где искать");
    TFolderChoice choice;
    choice.Folder = option.value_or(stored);
    if (choice.Folder.isEmpty()) {
        choice.Error = QStringLiteral("не задан каталог, %1: укажи его ключом --dir КАТАЛОГ").arg(purpose);
        return choice;
    }
    if (DirectoryExists(choice.Folder))
        return choice;

    const QString origin = option ? QString() : QStringLiteral(" (из последних полей окна)");
    const QString nearest = NearestExisting(choice.Folder);
    if (nearest == QFileInfo(choice.Folder).absoluteFilePath()) {
        choice.Error = Quoted(choice.Folder) + origin
            + QStringLiteral(" — это файл, а не каталог; укажи каталог ключом --dir");
    } else if (option && use == TFolderUse::Copy) {
        // A folder given is made with its parents, unless a file stands in the way.
        if (!DirectoryExists(nearest))
            choice.Error = QStringLiteral("не могу создать каталог ") + Quoted(choice.Folder) + QStringLiteral(": ")
                + Quoted(nearest) + QStringLiteral(" — это файл, а не каталог");
    } else if (use == TFolderUse::Copy) {
        choice.Error = QStringLiteral("нет каталога ") + Quoted(choice.Folder) + origin
            + QStringLiteral("; укажи каталог ключом --dir (его создадут, если нет)");
    } else {
        choice.Error = QStringLiteral("нет каталога ") + Quoted(choice.Folder) + origin
            + QStringLiteral("; укажи ключом --dir каталог, в котором лежит копия");
    }
    return choice;
}

} // namespace kelvo::cli
