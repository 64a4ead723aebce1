#include "search/SearchQuery.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "search/SearchUpdate.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

namespace kelvo {
namespace {

// The shortest stem that a query word is taken apart into.
constexpr std::size_t ShortestStem = 2;

// The index of the shard as its file holds it when that is exactly the
// folder's articles of it, else as the pages make it with the data's frame.
TWordIndex LoadShard(const QString& folder, TSearchUpdate& data, std::uint32_t key, const std::vector<TArticle>& held,
                     const std::vector<TArticle>& allHeld)
{
    if (const std::optional<std::string> bytes = data.VouchedFile(ShardFileName('w', key)))
        if (std::optional<TWordIndex> index = ParseWordIndex(key, *bytes); index
            && index->Articles.size() == held.size()
            && std::equal(held.begin(), held.end(), index->Articles.begin(),
                          [](TArticle a, const auto& item) { return a == item.first; }))
            return std::move(*index);
    const TFrame& frame = data.Frame(allHeld);
    TWordShard shard;
    for (const TArticle article : held)
        if (const std::optional<std::string> page = ReadWholeFile(PagePath(folder, article), MaxPageFileSize))
            shard.emplace(article, WordEntryOf(ArticleText(SearchPageText(*page), frame)));
    return WordIndexOf(shard);
}

// The places of the words from the first that begins with the text.
std::size_t FirstFrom(const TWordIndex& shard, std::string_view text)
{
    return static_cast<std::size_t>(
        std::lower_bound(shard.Words.begin(), shard.Words.end(), text,
                         [](const std::string& word, std::string_view t) { return std::string_view(word) < t; })
        - shard.Words.begin());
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

bool TWordMatcher::Matches(std::string_view word, std::size_t ending) const noexcept
{
    if (Stems.empty())
        return word.starts_with(Typed);
    return std::any_of(Stems.begin(), Stems.end(), [&](const std::string& stem) {
        return word.size() - ending == stem.size() && word.starts_with(stem);
    });
}

std::string_view TWordMatcher::Beginning() const noexcept
{
    // The first stem is a beginning of the others.
    return Stems.empty() ? std::string_view(Typed) : std::string_view(Stems.front());
}

std::vector<TWordMatcher> MatchersOf(const std::vector<std::string>& query, const std::vector<TWordIndex>& shards)
{
    std::vector<TWordMatcher> matchers;
    std::unordered_set<std::string> stems, endings;
    for (const std::string& q : query) {
        TWordMatcher matcher{q, {}};
        bool begins = false, isStem = false;
        for (const TWordIndex& shard : shards) {
            for (std::size_t i = FirstFrom(shard, q); i < shard.Words.size() && shard.Words[i].starts_with(q); ++i) {
                begins = true;
                isStem = isStem || shard.Words[i].size() - shard.Endings[i] == q.size();
                if (shard.Words[i] == q && matcher.Stems.empty())
                    matcher.Stems.push_back(q.substr(0, q.size() - shard.Endings[i]));
            }
        }
        if (!matcher.Stems.empty() && isStem && matcher.Stems.front() != q)
            matcher.Stems.push_back(q);
        if (!begins) {
            // Taken apart into a stem and an ending of the copy's words.
            if (stems.empty())
                for (const TWordIndex& shard : shards)
                    for (std::size_t i = 0; i < shard.Words.size(); ++i) {
                        const std::string& word = shard.Words[i];
                        stems.insert(word.substr(0, word.size() - shard.Endings[i]));
                        endings.insert(word.substr(word.size() - shard.Endings[i]));
                    }
            for (std::size_t size = q.size(); size >= ShortestStem; --size)
                if (stems.contains(q.substr(0, size)) && endings.contains(q.substr(size))) {
                    matcher.Stems.push_back(q.substr(0, size));
                    break;
                }
        }
        matchers.push_back(std::move(matcher));
    }
    return matchers;
}

std::vector<TSearchMatch> SearchFolder(const QString& folder, const std::vector<std::string>& query)
{
    std::vector<TSearchMatch> matches;
    if (query.empty())
        return matches;
    const std::vector<TArticle> allHeld = FolderArticles(folder);
    std::map<std::uint32_t, std::vector<TArticle>> held;
    for (const TArticle article : allHeld)
        held[WordShardKey(article)].push_back(article);
    TSearchUpdate data(folder);
    std::vector<TWordIndex> shards;
    shards.reserve(held.size());
    for (const auto& [key, articles] : held)
        shards.push_back(LoadShard(folder, data, key, articles, allHeld));
    const std::vector<TWordMatcher> matchers = MatchersOf(query, shards);

    for (const TWordIndex& shard : shards) {
        const std::size_t n = shard.Articles.size();
        std::vector<std::size_t> any(n), own(n), whole(n);
        for (const TWordMatcher& matcher : matchers) {
            std::vector<char> inAny(n), inOwn(n);
            for (std::size_t i = FirstFrom(shard, matcher.Beginning());
                 i < shard.Words.size() && shard.Words[i].starts_with(matcher.Beginning()); ++i) {
                if (!matcher.Matches(shard.Words[i], shard.Endings[i]))
                    continue;
                for (const std::uint32_t place : shard.Own[i])
                    inAny[place] = inOwn[place] = 1;
                for (const std::uint32_t place : shard.More[i])
                    inAny[place] = 1;
                if (shard.Words[i] == matcher.Typed) {
                    for (const std::uint32_t place : shard.Own[i])
                        ++whole[place];
                    for (const std::uint32_t place : shard.More[i])
                        ++whole[place];
                }
            }
            for (std::size_t p = 0; p < n; ++p) {
                any[p] += static_cast<std::size_t>(inAny[p]);
                own[p] += static_cast<std::size_t>(inOwn[p]);
            }
        }
        for (std::size_t p = 0; p < n; ++p) {
            if (any[p] != matchers.size())
                continue;
            const auto& [article, title] = shard.Articles[p];
            TSearchMatch match{article, title, own[p], 0, whole[p]};
            const std::vector<std::string> titleWords = SearchWords(title);
            for (const TWordMatcher& matcher : matchers)
                match.TitleWords += std::any_of(titleWords.begin(), titleWords.end(),
                                                [&](const std::string& word) {
                                                    const std::size_t at = FirstFrom(shard, word);
                                                    return at < shard.Words.size() && shard.Words[at] == word
                                                        && matcher.Matches(word, shard.Endings[at]);
                                                })
                    ? 1
                    : 0;
            matches.push_back(std::move(match));
        }
    }
    std::sort(matches.begin(), matches.end(), [](const TSearchMatch& a, const TSearchMatch& b) {
        if (a.OwnWords != b.OwnWords)
            return a.OwnWords > b.OwnWords;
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
