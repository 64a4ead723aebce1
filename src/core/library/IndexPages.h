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

// An index page (the root's or a section's) for a reader that searches by
// itself (a ZIM file's): the search box, its results and its script (which
// read the data in the folder "search") give way to a line that sends the
// reader to its own search.  A page without them comes back as it was.
std::string WithoutFolderSearch(std::string_view indexPage);

} // namespace kelvo
