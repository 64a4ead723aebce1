#include "widgets/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace kelvo {

bool UseRussianQtTexts(QCoreApplication& application)
{
    // Qt's own widgets' texts (Debian: qt6-translations-l10n), else the
    // whole catalogue that a deployment gathers into qt_ru.
    const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
    for (const QString& folder : folders)
        for (const QString& name : {QStringLiteral("qtbase_ru"), QStringLiteral("qt_ru")}) {
            auto translator = std::make_unique<QTranslator>();
            if (translator->load(name, folder) && QCoreApplication::installTranslator(translator.get())) {
                translator.release()->setParent(&application); // the application owns it
                return true;
            }
        }
    return false;
}

} // namespace kelvo
