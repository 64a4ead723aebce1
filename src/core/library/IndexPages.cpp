#include "library/IndexPages.h"

#include "fs/CopyLayout.h"
#include "page/PageTitle.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <array>

namespace kelvo {
namespace {

// Articles of a long section are shown in groups of this many numbers,
// with a row of links to the groups at the top.
constexpr std::uint32_t GroupSize = 1000;
constexpr std::size_t GroupsFrom = 200; // articles in a section before groups are worth it

// Non-ASCII literals have to pass through here before they join a page: raw UTF-8 bytes would show
// as garbled letters under the charset that Head declares.
std::string Cp1251(const char* utf8)
{
    return ToCp1251(QString::fromUtf8(utf8));
}

std::string SectionTitle(int section)
{
    const std::string_view title = SectionTitles.at(static_cast<std::size_t>(section));
    return ToCp1251(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
}

// A title as text of the index: markup characters made references; the
// references it holds stay (titles are written as the site wrote them).
std::string Escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // An ampersand also comes this way unchanged. Escaping it would turn a title's
            // "&laquo;" into "&amp;laquo;", and the reader would see the code instead of the
            // quotation mark.
            escaped += c;
        }
    }
    return escaped;
}

// The site address as an attribute value.
std::string AttributeText(std::string_view address)
{
    // Each character that could end the quoted value or begin a reference becomes one underscore,
    // so the address cannot break out of its HREF.
    std::string text;
    for (const char c : address)
        text += (c == '"' || c == '<' || c == '>' || c == '&' || c == '\'') ? '_' : c;
    return text;
}

// The head of an index page; toImages: the link to the picture folder from
// the page's folder.
std::string Head(const std::string& title, const std::string& toImages)
{
    std::string head = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
                       "<HTML>\r\n<HEAD>\r\n<meta charset=windows-1251>\r\n"
                       "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\r\n"
                       "<TITLE>"
        + title + "</TITLE>\r\n";
    head += "<link rel=stylesheet href=\"" + toImages + '/' + std::string(StylesheetFileName) + "\">\r\n";
    head += "<link rel=\"shortcut icon\" href=\"" + toImages + '/' + std::string(IconFileName) + "\">\r\n";
    head += "<style>\r\n"
            ".index td { padding: 2px 8px 2px 0; }\r\n"
            ".list { line-height: 160%; }\r\n"
            ".list .n { display: inline-block; min-width: 80px; }\r\n"
            ".groups a { margin-right: 8px; }\r\n"
            "#q { width: 420px; max-width: 90%; font-size: 14px; padding: 3px; }\r\n"
            ".hit { margin: 8px 0; }\r\n"
            ".passage { font-size: 11px; color: #333333; }\r\n"
            "mark { background: #FFE08A; color: inherit; }\r\n"
            ".notice { color: #B00000; }\r\n"
            "button.more { margin: 8px 0; font-size: 13px; }\r\n"
            "</style>\r\n"
            "</HEAD>\r\n<BODY>\r\n";
    return head;
}

std::string Banner(const std::string& text)
{
    return "<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=0 CELLSPACING=0>\r\n<TR><TD class=head>" + text
        + "</TD></TR>\r\n</TABLE>\r\n<TABLE WIDTH=\"100%\" BORDER=0 CELLPADDING=0 CELLSPACING=0>\r\n<TR><TD "
          "class=content>\r\n";
}

constexpr std::string_view Foot = "</TD></TR>\r\n</TABLE>\r\n</BODY>\r\n</HTML>\r\n";

// The search of an index page: its box, where its results go, and its
// script.
constexpr std::string_view SearchBoxStart
    = "<FORM onsubmit=\"return false\"><INPUT id=q type=search autocomplete=off placeholder=\"";
constexpr std::string_view SearchBoxEnd = "<DIV id=results></DIV>\r\n";
std::string SearchScriptElement(const std::string& link)
{
    return "<script src=\"" + link + "\"></script>\r\n";
}

// Escaping comes last, so that ArticleTitle works on the title as the record holds it.
std::string ShownTitle(const std::string& title)
{
    return Escaped(ArticleTitle(title));
}

// The search box and the place of its results; a section's index finds
// the articles of that section (search.js).
std::string SearchBox(const std::string& placeholder, std::string_view section)
{
    std::string box = std::string(SearchBoxStart) + placeholder + '"';
    if (!section.empty())
        box += " data-section=\"" + std::string(section) + '"';
    return box + "></FORM>\r\n" + std::string(SearchBoxEnd);
}

} // namespace

std::string RootIndexPage(const TLibraryRecord& record)
{
    std::array<std::size_t, SectionCount> counts{};
    for (const auto& [article, entry] : record.Articles)
        ++counts[static_cast<std::size_t>(article.Section)];

    std::string page = Head(Cp1251("Kelvo offline :: Слитое с сайта"), std::string(PictureFolderName));
    page += Banner(Cp1251("Слитое с сайта: ") + std::to_string(record.Articles.size()) + Cp1251(" шт."));
    // The search (SearchScriptLink, with the data beside it).
    page += SearchBox(Cp1251("Найти в копии: слова или их начала"), {});
    page += "<H2>" + Cp1251("Разделы") + "</H2>\r\n<TABLE class=index>\r\n";
    for (int section = 0; section < SectionCount; ++section) {
        const std::size_t count = counts[static_cast<std::size_t>(section)];
        // A section the copy holds nothing of has no index of its own.
        page += count > 0
            ? "<TR><TD><A HREF=\"" + SectionIndexRelativePath(section) + "\">" + SectionTitle(section) + "</A></TD><TD>"
            : "<TR><TD class=grey>" + SectionTitle(section) + "</TD><TD class=grey>";
        page += std::to_string(count) + Cp1251(" шт.") + "</TD></TR>\r\n";
    }
    page += "</TABLE>\r\n";

    page += "<H2>" + Cp1251("Свежак") + "</H2>\r\n";
    if (record.Articles.empty())
        page += "<P>" + Cp1251("Пока ничего не слито.") + "</P>\r\n";
    // The highest numbers first, across the sections.
    std::vector<std::pair<std::uint32_t, const TArticle*>> recent;
    recent.reserve(record.Articles.size());
    for (const auto& [article, entry] : record.Articles)
        recent.emplace_back(article.Number, &article);
    const std::size_t shown = std::min(recent.size(), RecentArticleCount);
    std::partial_sort(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(shown), recent.end(),
                      [](const auto& a, const auto& b) {
                          return a.first != b.first ? a.first > b.first : a.second->Section < b.second->Section;
                      });
    page += "<TABLE class=index>\r\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const TArticle& article = *recent[i].second;
        const std::string link = "<A HREF=\"" + PageRelativePath(article) + "\">";
        const std::string title = ShownTitle(record.Articles.at(article).Title);
        page.append("<TR><TD>")
            .append(link)
            .append(std::to_string(article.Number))
            .append("</A></TD><TD class=grey>")
            .append(SectionTitle(article.Section))
            .append("</TD><TD>");
        if (!title.empty())
            page.append(link).append(title).append("</A>");
        page.append("</TD></TR>\r\n");
    }
    page += "</TABLE>\r\n";
    page += SearchScriptElement(SearchScriptLink());
    page += Foot;
    return page;
}

std::string WithoutFolderSearch(std::string_view indexPage)
{
    std::string page(indexPage);
    const std::size_t box = page.find(SearchBoxStart);
    const std::size_t results = box == std::string::npos ? box : page.find(SearchBoxEnd, box);
    if (results != std::string::npos)
        page.replace(box, results + SearchBoxEnd.size() - box,
                     "<P class=grey>" + Cp1251("Искать в копии — в строке поиска читалки.") + "</P>\r\n");
    for (const std::string& script :
         {SearchScriptElement(SearchScriptLink()), SearchScriptElement(LinkFromSectionFolder(SearchScriptLink()))})
        if (const std::size_t at = page.find(script); at != std::string::npos)
            page.erase(at, script.size());
    return page;
}

std::string SectionIndexPage(const TLibraryRecord& record, int section)
{
    const auto first = record.Articles.lower_bound(TArticle{section, 0});
    const auto last = record.Articles.lower_bound(TArticle{section + 1, 0});
    const auto count = static_cast<std::size_t>(std::distance(first, last));
    const std::string title = SectionTitle(section);

    std::string page = Head("Kelvo offline :: " + title, std::string(PictureFolderLink));
    page.reserve(page.size() + count * 80);
    page += Banner(title + ": " + std::to_string(count) + Cp1251(" шт."));
    page += "<P><A HREF=\"" + LinkFromSectionFolder(IndexPageName) + "\">&laquo; " + Cp1251("Все разделы") + "</A>";
    if (!record.SiteAddress.empty())
        page += " &nbsp; <A HREF=\"" + AttributeText(record.SiteAddress) + '/' + SectionPathText(section) + "/\">"
            + Cp1251("Раздел на сайте") + "</A>";
    page += "</P>\r\n";
    page += SearchBox(Cp1251("Найти в разделе: слова или их начала"), SectionPathText(section));

    const bool groups = count >= GroupsFrom;
    if (groups) {
        page += "<P class=groups>";
        std::uint32_t group = UINT32_MAX;
        for (auto it = first; it != last; ++it) {
            if (it->first.Number / GroupSize == group)
                continue;
            group = it->first.Number / GroupSize;
            page += "<A HREF=\"#n" + std::to_string(group) + "\">" + std::to_string(group * GroupSize) + "&ndash;"
                + std::to_string(group * GroupSize + GroupSize - 1) + "</A> ";
        }
        page += "</P>\r\n";
    }
    page += "<DIV class=list>\r\n";
    std::uint32_t group = UINT32_MAX;
    for (auto it = first; it != last; ++it) {
        const std::string number = std::to_string(it->first.Number);
        if (groups && it->first.Number / GroupSize != group) {
            group = it->first.Number / GroupSize;
            page += "<H3 id=n" + std::to_string(group) + ">" + std::to_string(group * GroupSize) + "&ndash;"
                + std::to_string(group * GroupSize + GroupSize - 1) + "</H3>\r\n";
        }
        // The number and the title, one link.
        page.append("<A HREF=\"")
            .append(PageFileName(it->first.Number))
            .append("\"><SPAN class=n>")
            .append(number)
            .append("</SPAN>")
            .append(ShownTitle(it->second.Title))
            .append("</A><BR>\r\n");
    }
    page += "</DIV>\r\n";
    page += SearchScriptElement(LinkFromSectionFolder(SearchScriptLink()));
    page += Foot;
    return page;
}

} // namespace kelvo
