// What the search reads of a saved page, and the words it matches.
//
// A page's text is what a browser shows of its body: the markup, comments,
// scripts, styles and the title element are not text; character references
// are decoded; blanks and line breaks collapse to single blanks.  Words are
// the runs of letters (Latin and every Cyrillic letter of Windows-1251) and
// digits of a text, in their normal form: lower case, with "ё" as "е", cut
// to MaxSearchWordSize letters.  A query word matches every word that
// begins with it.
//
// Everything here is Windows-1251 bytes.  The search script in the browser
// makes the same normal form of the same letters (search.js: Normal, Words).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// The longest word kept, and the most text kept of one page (bytes).
inline constexpr std::size_t MaxSearchWordSize = 64;
inline constexpr std::size_t MaxSearchTextSize = 256u << 10;

struct TSearchPage {
    std::string Title; // the part of the page's title that names the article, decoded
    std::string Text;  // the body's text, decoded, blanks collapsed, at most MaxSearchTextSize
};

TSearchPage SearchPageText(std::string_view page);

// Whether the byte is a letter or a digit of a word.
bool IsSearchLetter(char c) noexcept;

// A byte's normal form: a letter's small form, "е" for "ё"; other bytes as
// they are.
char NormalSearchLetter(char c) noexcept;

// The text with every letter in its normal form; every other byte as it
// was (so positions stay).
std::string NormalSearchText(std::string_view text);

// The words of a text in their normal form, in text order, repeats kept.
std::vector<std::string> SearchWords(std::string_view text);

// The words of the texts in their normal form, each once, sorted bytewise.
std::vector<std::string> DistinctSearchWords(std::initializer_list<std::string_view> texts);

// Whether the bytes are a text as SearchPageText makes it: no byte below
// 32, DEL or 0x98, no blank at either end or next to another.
bool IsSearchText(std::string_view text) noexcept;

// A title as the search keeps it: no byte below 32, DEL or 0x98, blanks
// collapsed, trimmed, at most MaxTitleSize bytes.
std::string CleanSearchTitle(std::string_view title);

} // namespace kelvo
