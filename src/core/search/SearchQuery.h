// A search of the copy without a browser: the same matches, in the same
// order, as the index page's search finds in the search data.
#pragma once

#include "fs/CopyLayout.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct TSearchMatch {
    TArticle Article;
    std::string Title;          // Windows-1251
    std::size_t TitleWords = 0; // query words that a word of the title begins with
    std::size_t WholeWords = 0; // query words that are a word of the article
};

// The words of a query (Windows-1251) in their normal form, each once, in
// the order typed.
std::vector<std::string> QueryWords(std::string_view query);

// Whether every query word begins a word of the entry's sorted words.
bool MatchesAll(const std::vector<std::string>& sortedWords, const std::vector<std::string>& query);

// The articles of the folder that every query word begins a word of (in the
// title or the text), best first: more query words in the title, then more
// query words that are whole words, then the higher number, then the
// section's place.  A shard that is missing, damaged or stale is read from
// the pages instead, and nothing is written.  No words: no matches.
std::vector<TSearchMatch> SearchFolder(const QString& folder, const std::vector<std::string>& query);

} // namespace kelvo
