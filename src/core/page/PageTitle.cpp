#include "page/PageTitle.h"

#include "page/LinkValues.h"

namespace kelvo {

std::string CleanTitle(std::string_view title)
{
    std::string clean;
    bool blank = false;
    bool cut = false;
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || c == ' ') {
            blank = !clean.empty();
            continue;
        }
        if (clean.size() + (blank ? 1 : 0) >= MaxTitleSize) {
            cut = true;
            break;
        }
        if (blank)
            clean += ' ';
        blank = false;
        clean += c;
    }
    if (cut) {
        // A character reference cut short would show as its bytes.
        const std::size_t amp = clean.rfind('&');
        if (amp != std::string::npos && clean.find(';', amp) == std::string::npos)
            clean.resize(amp);
        while (!clean.empty() && clean.back() == ' ')
            clean.pop_back();
    }
    return clean;
}

std::string PageTitle(std::string_view page)
{
    const TLinkValue title = FindTitleText(page);
    return CleanTitle(page.substr(title.Begin, title.End - title.Begin));
}

std::string_view ArticleTitle(std::string_view title)
{
    constexpr std::string_view Separator = " :: ";
    const std::size_t at = title.rfind(Separator);
    if (at == std::string_view::npos || at + Separator.size() == title.size())
        return title;
    return title.substr(at + Separator.size());
}

} // namespace kelvo
