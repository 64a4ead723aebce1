#include "search/SearchQuery.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "search/SearchShards.h"
#include "search/SearchUpdate.h"

#include <algorithm>
#include <map>

namespace kelvo {
namespace {

bool BeginsAWord(const std::vector<std::string>& sortedWords, const std::string& prefix)
{
    const auto at = std::lower_bound(sortedWords.begin(), sortedWords.end(), prefix);
    return at != sortedWords.end() && at->starts_with(prefix);
}

// The shard as its file holds it when that is exactly the folder's
// articles of it, else as the pages make it.
TWordShard LoadShard(const QString& folder, const TSearchUpdate& data, std::uint32_t key,
                     const std::vector<TArticle>& held)
{
    if (const std::optional<std::string> bytes = data.VouchedFile(ShardFileName('w', key)))
        if (std::optional<TWordShard> shard = ParseWordShard(key, *bytes); shard && shard->size() == held.size()
            && std::equal(held.begin(), held.end(), shard->begin(),
                          [](TArticle a, const auto& item) { return a == item.first; }))
            return std::move(*shard);
    TWordShard shard;
    for (const TArticle article : held)
        if (const std::optional<std::string> page = ReadWholeFile(PagePath(folder, article), MaxPageFileSize))
            shard.emplace(article, WordEntryOf(SearchPageText(*page)));
    return shard;
}

} // namespace

std::vector<std::string> QueryWords(std::string_view query)
{
    std::vector<std::string> words;
    for (std::string& word : SearchWords(query))
        if (std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(std::move(word));
    return words;
}

bool MatchesAll(const std::vector<std::string>& sortedWords, const std::vector<std::string>& query)
{
    return std::all_of(query.begin(), query.end(),
                       [&](const std::string& word) { return BeginsAWord(sortedWords, word); });
}

std::vector<TSearchMatch> SearchFolder(const QString& folder, const std::vector<std::string>& query)
{
    std::vector<TSearchMatch> matches;
    if (query.empty())
        return matches;
    std::map<std::uint32_t, std::vector<TArticle>> shards;
    for (const TArticle article : FolderArticles(folder))
        shards[WordShardKey(article)].push_back(article);
    const TSearchUpdate data(folder);
    for (const auto& [key, held] : shards) {
        for (auto& [article, entry] : LoadShard(folder, data, key, held)) {
            if (!MatchesAll(entry.Words, query))
                continue;
            std::vector<std::string> titleWords = SearchWords(entry.Title);
            std::sort(titleWords.begin(), titleWords.end());
            TSearchMatch match{article, std::move(entry.Title), 0, 0};
            for (const std::string& word : query) {
                match.TitleWords += BeginsAWord(titleWords, word) ? 1 : 0;
                match.WholeWords += std::binary_search(entry.Words.begin(), entry.Words.end(), word) ? 1 : 0;
            }
            matches.push_back(std::move(match));
        }
    }
    std::sort(matches.begin(), matches.end(), [](const TSearchMatch& a, const TSearchMatch& b) {
        if (a.TitleWords != b.TitleWords)
            return a.TitleWords > b.TitleWords;
        if (a.WholeWords != b.WholeWords)
            return a.WholeWords > b.WholeWords;
        if (a.Article.Number != b.Article.Number)
            return a.Article.Number > b.Article.Number;
        return a.Article.Section < b.Article.Section;
    });
    return matches;
}

} // namespace kelvo
