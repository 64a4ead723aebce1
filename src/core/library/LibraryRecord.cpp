#include "library/LibraryRecord.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "page/PageTitle.h"
#include "site/SiteAddress.h"

#include <algorithm>

namespace kelvo {
namespace {

constexpr std::string_view SitePrefix = "site=";
constexpr std::string_view LineEnd = "\r\n";

// One bad name or a name beyond MaxTargets rejects the whole list, and Parse then drops the line.
// The limit counts names before duplicates are removed. An empty field is a valid list of no
// links.
std::optional<std::vector<TArticle>> ParseTargets(std::string_view text)
{
    std::vector<TArticle> targets;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::optional<TArticle> target = ParseArticleName(text.substr(at, end - at));
        if (!target || targets.size() == TLibraryRecord::MaxTargets)
            return std::nullopt;
        targets.push_back(*target);
        at = end + 1;
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    return targets;
}

} // namespace

TLibraryRecord TLibraryRecord::Parse(std::string_view text)
{
    TLibraryRecord record;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // a last line without its line end was cut short
        std::string_view line = text.substr(start, end - start);
        // Must be taken before start moves on to the next line.
        const bool first = start == 0;
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // Only the very first line can give the site address. If the address fails its check, the
        // line is still used up and SiteAddress stays empty.
        if (first && line.starts_with(SitePrefix)) {
            const TSiteAddressCheck site = CheckSiteBaseAddress(line.substr(SitePrefix.size()));
            if (site.Ok())
                record.SiteAddress = site.Address;
            continue;
        }
        const std::size_t tab = line.find('\t');
        // A missing first tab is passed on as npos, since npos + 1 wraps to 0 and would search the
        // line from its start again.
        const std::size_t secondTab = tab == std::string_view::npos ? tab : line.find('\t', tab + 1);
        if (secondTab == std::string_view::npos)
            continue;
        const std::optional<TArticle> article = ParseArticleName(line.substr(0, tab));
        std::optional<std::vector<TArticle>> targets = ParseTargets(line.substr(tab + 1, secondTab - tab - 1));
        // The first good line for an article wins; later ones are skipped.
        if (!article || !targets || record.Articles.contains(*article))
            continue;
        // An article's link to itself is not kept, as Targets lists other articles.
        std::erase(*targets, *article);
        // Everything after the second tab belongs to the title, further tabs included, until
        // CleanTitle has worked on it.
        record.Articles.emplace(*article, TEntry{CleanTitle(line.substr(secondTab + 1)), std::move(*targets)});
    }
    return record;
}

std::string TLibraryRecord::Text() const
{
    std::string text;
    if (!SiteAddress.empty()) {
        text += SitePrefix;
        text += SiteAddress;
        text += LineEnd;
    }
    for (const auto& [article, entry] : Articles) {
        text += ArticleName(article);
        text += '\t';
        for (std::size_t i = 0; i < entry.Targets.size(); ++i) {
            if (i > 0)
                text += ' ';
            text += ArticleName(entry.Targets[i]);
        }
        text += '\t';
        text += entry.Title;
        text += LineEnd;
    }
    return text;
}

TLibraryRecord TLibraryRecord::Read(const QString& folder)
{
    const std::optional<std::string> text = ReadWholeFile(LibraryRecordPath(folder), MaxSize);
    return text ? Parse(*text) : TLibraryRecord();
}

void TLibraryRecord::Write(const QString& folder) const
{
    const std::string text = Text();
    const QString path = LibraryRecordPath(folder);
    if (const std::optional<std::string> present = ReadWholeFile(path, MaxSize); present && *present == text)
        return;
    WriteWholeFile(path, text);
}

} // namespace kelvo
