// The index of the copy, written from the library's record: index.html at
// the folder's root (the sections with their titles and how many articles
// the copy holds of each, and the most recent articles) and
// <section path>/index.html in every section folder that holds an article
// (every article of the section in the copy by number, its number and
// title a link).  Both have the search box (search.js; a section's index
// finds the articles of its section) and use the
// shipped stylesheet, so that they look like the site, and display from
// the file system; like the site's pages they are Windows-1251.
#pragma once

#include "library/LibraryRecord.h"

#include <string>

namespace kelvo {

// How many of the most recent articles (the highest numbers) the root lists.
inline constexpr std::size_t RecentArticleCount = 50;

std::string RootIndexPage(const TLibraryRecord& record);
std::string SectionIndexPage(const TLibraryRecord& record, int section);

} // namespace kelvo
