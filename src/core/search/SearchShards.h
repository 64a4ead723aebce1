// The search data of the copy: script files in the search folder that the
// index page's search (search.js, shipped inside the program) loads with
// <script src>, since a page opened from the file system may not read
// files any other way.  Each file calls one function of the global
// kelvoSearch with string arguments, so that loading it runs nothing else.
//
//   search/search.js      the search itself
//   search/catalogue.js   kelvoSearch.catalogue(<word shards>,<text shards>,
//                         [["creo","..."],...]): the shards there should be
//                         and the sections
//   search/w<k>.js        a word shard: the articles numbered k*512 ..
//                         k*512+511 (every section), their titles, and
//                         every word of their texts without the site's
//                         frame (SearchFrame.h) with its ending and the
//                         articles it stands in; the whole search loads
//                         these
//   search/t<k>.js        a text shard: the texts of the articles numbered
//                         k*32 .. k*32+31 (SearchedText), zlib-compressed,
//                         in base64; a list of matches loads those it shows
//                         passages of
//
// Word shard: kelvoSearch.words(k,"<articles>","<words>","<endings>","<postings>");
//   articles  "section<TAB>number<TAB>title" joined by "\n", sorted
//   words     the normal forms (SearchText.h), sorted bytewise, joined by " "
//   endings   one digit per word (PostingDigits): the letters of its ending
//             (WordStem.h)
//   postings  one per word, joined by " ": the articles (their places in
//             the list) whose title or own text holds the word, then, after
//             a ",", those where only the rest of their text does (left out
//             with its comma when there are none; either list may be empty,
//             not both).  A list is either places of Width(n) digits each,
//             or "*" and a bit set of ceil(n/6) digits (digit j holds
//             places 6j..6j+5, lowest bit first); digits from PostingDigits
// Text shard: kelvoSearch.texts(k,"<texts>");
//   texts     "section<TAB>number<TAB>bytes<TAB>base64" joined by "\n"
// Catalogue: each list of shards is [[k,articles,"check"],...]: every shard
//   of the folder's articles, how many articles of the folder it holds, and
//   the ShardCheck of its file as written (empty when it could not be
//   written), so that the page knows a file that is missing, cut short,
//   stale or damaged, and says that its search is incomplete.
//
// The files are Windows-1251 like the pages.  A file read back is never
// trusted: Parse* refuse anything that is not exactly in this form (an
// article outside the shard, a word not in normal form, a place out of
// range, text that does not unpack, ...), and the caller makes it anew.
#pragma once

#include "fs/CopyLayout.h"
#include "search/SearchFrame.h"
#include "search/SearchText.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

inline constexpr unsigned WordShardShift = 9;
inline constexpr unsigned TextShardShift = 5;
inline constexpr std::size_t MaxShardFileSize = 128u << 20;
// The zlib level a text is packed with: on the demo site's texts levels 1
// to 3 take about 60 % of level 9's time, level 3 packs 2 % smaller than 1
// and 5 % larger than 9 (bench_pack has the figures of every level).
inline constexpr int TextPackLevel = 3;
inline constexpr std::string_view PostingDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

struct TWordEntry {
    std::string Title;
    std::vector<std::string> Words; // of the title and the article's own text: sorted, each once
    std::vector<std::string> More;  // of the rest of its text and not in Words: sorted, each once
    bool operator==(const TWordEntry&) const = default;
};
using TWordShard = std::map<TArticle, TWordEntry>;

// A word shard as the search reads it: the articles in order with their
// titles, the words sorted with the sizes of their endings, and for each
// word the places of the articles whose own text (or title) holds it and of
// those where only the rest does.
struct TWordIndex {
    std::vector<std::pair<TArticle, std::string>> Articles;
    std::vector<std::string> Words;
    std::vector<std::uint8_t> Endings;
    std::vector<std::vector<std::uint32_t>> Own;
    std::vector<std::vector<std::uint32_t>> More;
    bool operator==(const TWordIndex&) const = default;
};

struct TTextEntry {
    std::uint32_t Size = 0; // of the text
    std::string Packed;     // base64 of its zlib stream
    bool operator==(const TTextEntry&) const = default;
};
using TTextShard = std::map<TArticle, TTextEntry>;

TWordEntry WordEntryOf(const TArticleText& text);
// The text packed at the level (zlib's 1 to 9).
TTextEntry TextEntryOf(std::string_view text, int level = TextPackLevel);
// The text again; nothing when the entry does not unpack to a text of its size.
std::optional<std::string> UnpackText(const TTextEntry& entry);

inline std::uint32_t WordShardKey(TArticle article)
{
    return article.Number >> WordShardShift;
}
inline std::uint32_t TextShardKey(TArticle article)
{
    return article.Number >> TextShardShift;
}

// The digits of one place in a posting list of n articles.
std::size_t PostingWidth(std::size_t articles);

// The index of a shard, its words' endings from the stemmer.
TWordIndex WordIndexOf(const TWordShard& shard);

std::string WordShardScript(std::uint32_t key, const TWordShard& shard);
std::optional<TWordIndex> ParseWordIndex(std::uint32_t key, std::string_view script);
std::optional<TWordShard> ParseWordShard(std::uint32_t key, std::string_view script);
std::string TextShardScript(std::uint32_t key, const TTextShard& shard);
std::optional<TTextShard> ParseTextShard(std::uint32_t key, std::string_view script);
// A check of a shard file as the page receives it: FNV-1a (32 bits) over
// the UTF-16 code units of its string literals' values, one 0 after each.
std::uint32_t ShardCheck(std::string_view script);

struct TCatalogueEntry {
    std::uint32_t Key = 0;
    std::size_t Articles = 0;           // of the folder, in the shard
    std::optional<std::uint32_t> Check; // of its file; nothing when it was not written
};
std::string CatalogueScript(const std::vector<TCatalogueEntry>& wordShards,
                            const std::vector<TCatalogueEntry>& textShards);

} // namespace kelvo
