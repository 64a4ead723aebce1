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

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// The longest word kept, and the most text kept of one page (bytes).
inline constexpr std::size_t MaxSearchWordSize = 64;
inline constexpr std::size_t MaxSearchTextSize = 256u << 10;

// A unit of a page's text: a block of it (the text between two elements
// that are not in a line, such as paragraphs, table cells, list items), or
// within a block the text of a link and the text between its links.  Units
// are what a copy's pages repeat when they repeat the site's frame.
struct TTextUnit {
    std::uint32_t Begin = 0; // in the page's text
    std::uint32_t End = 0;
    std::uint64_t Hash = 0; // of its words (UnitHashOf)
};

struct TSearchPage {
    std::string Title;            // the part of the page's title that names the article, decoded
    std::string Text;             // the body's text, decoded, blanks collapsed, at most MaxSearchTextSize
    std::vector<TTextUnit> Units; // those of Text with a word in them, in order
};

TSearchPage SearchPageText(std::string_view page);

// The hash of a text's words in their normal form (FNV-1a, 64 bits), as a
// unit has it: the same for texts of the same words, whatever stands
// between them.
inline constexpr std::uint64_t UnitHashStart = 0xcbf29ce484222325u;
inline constexpr std::uint64_t UnitHashPrime = 0x100000001b3u;
std::uint64_t UnitHashOf(std::string_view text);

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
