// The archive writer: the layout of the offline copy on disk.
//
//   <folder>/<section path>/<number>.html   a page, rewritten by RewriteLinks
//   <folder>/images/<file name>             a picture, byte for byte as received
//   <folder>/images/main.css, favicon.ico   the shipped stylesheet and icon
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// Writes the shipped stylesheet and icon into the picture folder (made when
// missing); false, without a message, when either cannot be written.
bool SaveResources(const QString& folder);

// Drops from the list every reference already in ImageMap, enters the others
// and turns them into fetch addresses (the site base address + a path, or the
// absolute reference itself).
void RegisterPictures(std::vector<std::string>& list);

// Points the page's picture references into the picture folder through
// ImageMap and the two fixed replacements.
void RewriteLinks(std::string& page);

// Rewrites the page and writes it as <folder>/<section path>/<number>.html.
// Throws TFileError when the section folder or the file cannot be written.
void SavePage(std::string& page, int section, std::int32_t number, const QString& folder);

// Writes the picture as <folder>/images/<local file name of the address>.
// Throws TFileError when the picture folder or the file cannot be written.
void SavePicture(const std::string& picture, const QString& folder, const std::string& address);

// The file name a picture reference is saved under: the reference's file
// name made safe for every file system, as Unicode (the bytes are
// Windows-1251).  The image map's value uses the same name.
QString LocalPictureName(std::string_view fileName);

// The bytes of a shipped resource, found by name ("MAIN_CSS", "FAVICON_ICO").
std::string ResourceBytes(std::string_view name);

// Writes ImageMap as ImageCache.log beside the program file, or into the
// per-user data folder when the program's folder cannot be written.  Silent.
void SaveImageCacheLog();

} // namespace kelvo
