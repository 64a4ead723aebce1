#include "library/LibraryJournal.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"

#include <algorithm>

namespace kelvo {
namespace {

constexpr std::string_view LineEnd = "\r\n";

} // namespace

void TLibraryJournal::Note(const QString& folder, TArticle article)
{
    const QString path = LibraryNotePath(folder);
    const std::string line = ArticleName(article) + std::string(LineEnd);
    // A note with other names (hard links: a copy of the folder made with
    // links) would take the line in the other names' file too, which is
    // none of this copy's: the note becomes a file of its own, with its
    // lines and the new one.
    if (LinkCount(path) > 1) {
        if (const std::optional<std::string> text = ReadWholeFile(path, MaxSize)) {
            WriteWholeFile(path, *text + line);
            return;
        }
    }
    AppendToFile(path, line);
}

std::optional<std::vector<TArticle>> TLibraryJournal::Read(const QString& folder)
{
    const QString path = LibraryNotePath(folder);
    const std::optional<std::string> text = ReadWholeFile(path, MaxSize);
    std::vector<TArticle> articles;
    if (!text) {
        if (FileExists(path))
            return std::nullopt; // too large to say which pages
        return articles;
    }
    const std::string_view view = *text;
    for (std::size_t start = 0; start < view.size();) {
        const std::size_t end = view.find('\n', start);
        if (end == std::string_view::npos)
            break;
        std::string_view line = view.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (const std::optional<TArticle> article = ParseArticleName(line))
            articles.push_back(*article);
    }
    std::sort(articles.begin(), articles.end());
    articles.erase(std::unique(articles.begin(), articles.end()), articles.end());
    return articles;
}

void TLibraryJournal::Replace(const QString& folder, const std::vector<TArticle>& articles)
{
    const QString path = LibraryNotePath(folder);
    if (articles.empty()) {
        RemoveFile(path);
        return;
    }
    std::string text;
    for (const TArticle article : articles) {
        text += ArticleName(article);
        text += LineEnd;
    }
    WriteWholeFile(path, text);
}

} // namespace kelvo
