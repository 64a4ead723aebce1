#include "library/ArticleLinks.h"

#include "fs/CopyLayout.h"
#include "page/LinkValues.h"
#include "text/Cp1251.h"

#include <algorithm>

namespace kelvo {
namespace {

bool IsUrlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the link begins with a scheme ("http:", "mailto:").
bool HasScheme(std::string_view link)
{
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(link[0]))
        return false;
    // A "/" before the colon fails this test, so "a/b:c" counts as a relative path and not as a
    // scheme.
    return std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiLower(text[i]) != AsciiLower(prefix[i]))
            return false;
    return true;
}

// A path from the root with its "." and ".." segments resolved; a ".."
// above the root stays at the root.
std::string WithoutDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    bool trailingSlash = false;
    std::size_t at = 1; // past the leading "/"
    // With "<=" a path that ends in "/" yields one more, empty segment, which keeps its final
    // slash: "/creo/" stays "/creo/". A last "." or ".." leaves no segment, so trailingSlash
    // stands in for it: "/creo/../a/." becomes "/a/".
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(at, end - at);
        const bool last = end == path.size();
        if (segment == ".") {
            trailingSlash = last;
        } else if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            trailingSlash = last;
        } else {
            segments.push_back(segment);
            trailingSlash = false;
        }
        at = end + 1;
    }
    std::string result;
    for (const std::string_view segment : segments) {
        result += '/';
        result += segment;
    }
    if (trailingSlash || result.empty())
        result += '/';
    return result;
}

// The path from the site's root that the link names, or nothing.
std::optional<std::string> SitePathOf(std::string_view link, TArticle page, std::span<const std::string> sites)
{
    // Tested before the single slash, since "//" begins a host name and would otherwise be taken
    // for a path on this site.
    if (link.starts_with("//"))
        return std::nullopt;
    if (link.starts_with('/'))
        return WithoutDotSegments(link);
    if (HasScheme(link)) {
        for (const std::string& site : sites) {
            // The address is compared without regard to case, but the path after it keeps its case
            // for the section lookup. What follows must be empty or begin with "/", so a longer
            // host name that merely starts with the same text does not match. Addresses are
            // therefore expected without a final slash.
            if (site.empty() || !StartsWithNoCase(link, site))
                continue;
            const std::string_view rest = link.substr(site.size());
            if (rest.empty())
                return std::string("/");
            if (rest.starts_with('/'))
                return WithoutDotSegments(rest);
        }
        return std::nullopt;
    }
    // A relative link starts from the page's own section: on a page of creo, "12.html" becomes
    // "/creo/12.html" and "../index.html" becomes "/index.html".
    return WithoutDotSegments('/' + SectionPathText(page.Section) + '/' + std::string(link));
}

TLinkTarget PlaceOfPath(std::string_view path)
{
    TLinkTarget target;
    if (path == "/" || (path.starts_with('/') && path.substr(1) == IndexPageName)) {
        target.Kind = TLinkKind::Home;
        return target;
    }
    const std::size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos)
        return target;
    const int section = SectionOfPath(path.substr(1, slash - 1));
    const std::string_view rest = path.substr(slash + 1);
    if (section < 0 || rest.find('/') != std::string_view::npos)
        return target;
    if (rest.empty() || rest == IndexPageName) {
        target.Kind = TLinkKind::Section;
        target.Article.Section = section;
        return target;
    }
    if (const std::optional<std::uint32_t> number = PageFileNumber(rest)) {
        target.Kind = TLinkKind::Article;
        target.Article = TArticle{section, *number};
    }
    return target;
}

// The site address as it may stand inside any attribute value: the bytes
// that would end or break one percent-encoded.
std::string LinkSafe(std::string_view address)
{
    std::string safe;
    for (const char c : address) {
        // "&" (0x26) becomes "%26". A "%" passes unchanged, so an address that is already encoded
        // is not encoded twice.
        if (c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == '`') {
            static constexpr char Hex[] = "0123456789ABCDEF";
            safe += '%';
            safe += Hex[static_cast<unsigned char>(c) >> 4];
            safe += Hex[static_cast<unsigned char>(c) & 15];
        } else {
            safe += c;
        }
    }
    return safe;
}

} // namespace

TLinkTarget LinkTarget(std::string_view link, TArticle page, std::span<const std::string> sites)
{
    std::string_view fragment;
    // The fragment goes first, so a "?" inside it does not count as a query. It keeps its "#" and
    // can be appended as it is. A bare "#note" leaves an empty link, which is not repointed.
    if (const std::size_t hash = link.find('#'); hash != std::string_view::npos) {
        fragment = link.substr(hash);
        link = link.substr(0, hash);
    }
    if (link.empty() || link.find('?') != std::string_view::npos)
        return {};
    const std::optional<std::string> path = SitePathOf(link, page, sites);
    if (!path)
        return {};
    TLinkTarget target = PlaceOfPath(*path);
    if (target.Kind != TLinkKind::Other)
        target.Fragment = fragment;
    return target;
}

std::string LocalArticleLink(TArticle article)
{
    return LinkFromSectionFolder(PageRelativePath(article));
}

std::string SiteArticleLink(TArticle article, std::string_view siteAddress)
{
    return LinkSafe(siteAddress) + '/' + PageRelativePath(article);
}

std::string LocalSectionLink(int section)
{
    return LinkFromSectionFolder(SectionIndexRelativePath(section));
}

std::string SiteSectionLink(int section, std::string_view siteAddress)
{
    return LinkSafe(siteAddress) + '/' + SectionPathText(section) + '/';
}

TPointedPage PointArticleLinks(std::string_view page, TArticle self, const TFolderHoldings& held, const TLinkSite& site)
{
    std::vector<std::string> sites;
    sites.reserve(1 + site.EarlierAddresses.size());
    sites.push_back(site.Address);
    sites.insert(sites.end(), site.EarlierAddresses.begin(), site.EarlierAddresses.end());

    TPointedPage pointed;
    std::size_t copied = 0; // page[0, copied) is in pointed.Page
    for (const TLinkValue& value : FindLinkValues(page)) {
        std::size_t begin = value.Begin;
        std::size_t end = value.End;
        while (begin < end && IsUrlBlank(page[begin]))
            ++begin;
        while (end > begin && IsUrlBlank(page[end - 1]))
            --end;
        const std::string_view link = page.substr(begin, end - begin);
        const TLinkTarget target = LinkTarget(link, self, sites);
        std::string pointedLink;
        switch (target.Kind) {
        case TLinkKind::Other:
            continue;
        case TLinkKind::Article:
            if (target.Article != self)
                pointed.Targets.push_back(target.Article);
            pointedLink = held.Article(target.Article) ? LocalArticleLink(target.Article)
                                                       : SiteArticleLink(target.Article, site.Address);
            break;
        case TLinkKind::Section:
            pointedLink = held.Section(target.Article.Section) ? LocalSectionLink(target.Article.Section)
                                                               : SiteSectionLink(target.Article.Section, site.Address);
            break;
        case TLinkKind::Home:
            pointedLink = LinkFromSectionFolder(IndexPageName);
            break;
        }
        pointedLink += target.Fragment;
        if (pointedLink == link)
            continue;
        if (!pointed.Changed)
            pointed.Page.reserve(page.size() + page.size() / 16);
        pointed.Page.append(page.substr(copied, begin - copied));
        pointed.Page += pointedLink;
        copied = end;
        pointed.Changed = true;
    }
    if (pointed.Changed)
        pointed.Page.append(page.substr(copied));
    std::sort(pointed.Targets.begin(), pointed.Targets.end());
    pointed.Targets.erase(std::unique(pointed.Targets.begin(), pointed.Targets.end()), pointed.Targets.end());
    return pointed;
}

} // namespace kelvo
