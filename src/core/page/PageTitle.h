// The title of a saved page, as the library's catalogue keeps it and its
// index shows it.
#pragma once

#include <string>
#include <string_view>

namespace kelvo {

// The longest title kept (bytes).
inline constexpr std::size_t MaxTitleSize = 300;

// The text of the page's TITLE element as written (character references
// stay), its blanks and line breaks collapsed to single blanks, trimmed,
// cut to MaxTitleSize bytes (before a character reference that would be
// cut).  Empty without a title.
std::string PageTitle(std::string_view page);

// A title made fit for the catalogue's one-line form: what PageTitle makes
// of it (a title read from a record is never trusted).
std::string CleanTitle(std::string_view title);

// The part of a title that names the article: the text after the last
// " :: " (the site's titles read "site :: section :: article"), or the whole
// title when that part is empty or the title has none.
std::string_view ArticleTitle(std::string_view title);

} // namespace kelvo
