#include "widgets/WindowLook.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace kelvo {

QString WindowFontFamily()
{
    static const QString family = [] {
        QString tahoma = QStringLiteral("Tahoma");
        if (QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive))
            return tahoma;
        // The desktop's general font is its sans-serif face; ask the font
        // matcher for one when the desktop names none.
        QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        if (!general.isEmpty())
            return general;
        QFont sans;
        sans.setStyleHint(QFont::SansSerif);
        return QFontInfo(sans).family();
    }();
    return family;
}

QFont WindowFont(int pixelSize, bool bold)
{
    QFont font(WindowFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // The window's fixed sizes are made for Tahoma, a narrow face; a
    // desktop sans-serif is usually wider and would cut captions short, so
    // its condensed face is taken where it has one.
    if (font.family().compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) != 0)
        font.setStretch(QFont::SemiCondensed);
    return font;
}

} // namespace kelvo
