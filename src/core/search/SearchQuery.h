// A search of the copy without a browser: the same matches, in the same
// order, as the index page's search finds in the search data.
//
// A query word that is a word of the copy stands for every form of it the
// copy holds: the words of the same stem (WordStem.h), "тёщу" for "тёща",
// "тёщи", "тёщей", and the words whose stem is the word itself (the
// stemmer cuts "баян" to "бая" but "баяном" to "баян").  A word the copy
// does not hold stands for the words that begin with it ("котл":
// "котлета", "котлету"), as while one types; and when no word begins with
// it either, for the forms of the longest stem of the copy that it begins
// with where the rest of it is an ending of the copy's words ("тёщу" in a
// copy of "тёща" and "тёщи" alone).
#pragma once

#include "fs/CopyLayout.h"
#include "search/SearchShards.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct TSearchMatch {
    TArticle Article;
    std::string Title;          // Windows-1251
    std::size_t OwnWords = 0;   // query words in the title or the article's own text
    std::size_t TitleWords = 0; // query words in the title
    std::size_t WholeWords = 0; // query words that stand in the article as typed
};

// The words of a query (Windows-1251) in their normal form, each once, in
// the order typed.
std::vector<std::string> QueryWords(std::string_view query);

// What a query word stands for in a copy whose word shards are given.
struct TWordMatcher {
    std::string Typed;              // in its normal form
    std::vector<std::string> Stems; // of the words it stands for; none: the words it begins
    bool Matches(std::string_view word, std::size_t ending) const noexcept;
    // What every word it stands for begins with.
    std::string_view Beginning() const noexcept;
};
std::vector<TWordMatcher> MatchersOf(const std::vector<std::string>& query, const std::vector<TWordIndex>& shards);

// The articles of the folder that every query word stands in (in the
// title or the text), best first: more query words in the title or the
// article's own text, then more in the title, then more as typed, then
// the higher number, then the section's place.  A shard that is missing,
// damaged or stale is read from the pages instead, and nothing is written.
// No words: no matches.
std::vector<TSearchMatch> SearchFolder(const QString& folder, const std::vector<std::string>& query);

} // namespace kelvo
