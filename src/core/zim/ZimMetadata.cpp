#include "zim/ZimMetadata.h"

#include "text/Cp1251.h"

#include <QString>

namespace kelvo {
namespace {

// The site's host (and port) as its address names it.
std::string SiteHost(std::string_view address)
{
    if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos)
        address.remove_prefix(scheme + 3);
    return std::string(address.substr(0, address.find('/')));
}

// At most so many characters of the text.
std::string Cut(const QString& text, qsizetype characters)
{
    return text.left(characters).toStdString();
}

} // namespace

std::vector<std::pair<std::string, std::string>> ZimMetadata(const TZimFacts& facts)
{
    const std::string host = SiteHost(facts.SiteAddress);
    const QString site = QString::fromStdString(host);
    // A name of lower-case letters, digits, "." and "-", then the language
    // and the selection as the readers' catalogues spell them.
    std::string name;
    for (const char c : AsciiLowerCase(host))
        name += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ? c : '-';
    return {
        {"Title", Cut(QStringLiteral("Слитое с ") + site, 30)},
        {"Description",
         Cut(QStringLiteral("%1 статей сайта %2 с картинками и поиском").arg(facts.Articles).arg(site), 80)},
        {"Language", std::string(ZimLanguage)},
        {"Creator", host},
        {"Publisher", "Kelvo offline"},
        {"Date", facts.Date.toString(Qt::ISODate).toStdString()},
        {"Name", name + "_ru_all"},
        {"Tags",
         std::string("kelvo;_category:other;_ftindex:yes;_pictures:") + (facts.Pictures ? "yes" : "no")
             + ";_videos:no"},
        {"Source", facts.SiteAddress},
        {"Scraper", facts.Scraper},
    };
}

} // namespace kelvo
