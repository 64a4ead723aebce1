// The archive writer: the pages and the shipped files of the offline copy
// (its names and paths are those of fs/CopyLayout.h).
//
//   <folder>/<section path>/<number>.html   a page, rewritten by RewriteLinks
//   <folder>/images/<file name>             a picture (see TPictureFolder)
//   <folder>/images/main.css, favicon.ico   the shipped stylesheet and icon
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo {

class TFolderLock;
class TImageMap;

// Writes the shipped stylesheet and icon into the picture folder (made when
// missing); false, without a message, when either cannot be written.
bool SaveResources(const QString& folder);

// Removes the partial files that a killed run left in the copy's folders
// (FoldersOfTheCopy: the folder itself, and the picture, search and
// section folders that are folders of their own, never one reached through
// a link): only the run that holds the folder's lock may, as no other run
// writes there.
void RemoveLeftovers(const TFolderLock& lock);

// Points the page's picture references into the picture folder through
// the image map and the two fixed replacements.
void RewriteLinks(std::string& page, const TImageMap& map, std::string_view siteBaseAddress);

// The rewrite itself, in one pass from left to right.  At each position the
// first of these that applies: the longest map name beginning there becomes
// its value; the site base address followed by a map name becomes, as a
// whole, that name's value; "/wog/styles" becomes "../images"; the site base
// address followed by "/wog/img" becomes "../images".  Otherwise the byte is
// copied.  Replaced text is never searched again.
std::string RewrittenLinks(std::string_view page, const TImageMap& map, std::string_view siteBaseAddress);

// The path from the site's root of a same-site reference or fetch address
// (the site base address taken off an absolute one); empty for any other.
std::string SitePath(std::string_view reference, std::string_view siteBaseAddress);

// Rewrites the page and writes it as <folder>/<section path>/<number>.html.
// Throws TFileError when the section folder or the file cannot be written.
void SavePage(std::string& page, int section, std::int32_t number, const QString& folder, const TImageMap& map,
              std::string_view siteBaseAddress);

// The bytes of a shipped resource, found by name ("MAIN_CSS", "FAVICON_ICO").
std::string ResourceBytes(std::string_view name);

// Writes the image map as ImageCache.log beside the program file, or into
// the per-user data folder when the program is installed (its folder is a
// "bin" folder) or its folder cannot be written.  Silent.
void SaveImageCacheLog(const TImageMap& map);
// The same with the two folders given; the second is made when missing.
void SaveImageCacheLog(const TImageMap& map, const QString& programFolder, const QString& dataFolder);

} // namespace kelvo
