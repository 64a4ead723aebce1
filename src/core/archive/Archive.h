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

class TImageMap;

// Writes the shipped stylesheet and icon into the picture folder (made when
// missing); false, without a message, when either cannot be written.
bool SaveResources(const QString& folder);

// Drops from the list every reference already in ImageMap, enters the others
// and turns them into fetch addresses (the site base address + a path, or the
// absolute reference itself).  A reference ending in "/" names no file to
// save its picture as: it is neither entered nor fetched.
void RegisterPictures(std::vector<std::string>& list);

// Points the page's picture references into the picture folder through
// ImageMap and the two fixed replacements.
void RewriteLinks(std::string& page);

// The rewrite itself, in one pass from left to right.  At each position the
// first of these that applies: the longest map name beginning there becomes
// its value; the site base address followed by a map name becomes, as a
// whole, that name's value; "/wog/styles" becomes "../images"; the site base
// address followed by "/wog/img" becomes "../images".  Otherwise the byte is
// copied.  Replaced text is never searched again.
std::string RewrittenLinks(std::string_view page, const TImageMap& map, std::string_view siteBaseAddress);

// Rewrites the page and writes it as <folder>/<section path>/<number>.html.
// Throws TFileError when the section folder or the file cannot be written.
void SavePage(std::string& page, int section, std::int32_t number, const QString& folder);

// Writes the picture as <folder>/images/<local file name of the address>.
// Throws TFileError when the picture folder or the file cannot be written, or
// when the address ends in "/".
void SavePicture(const std::string& picture, const QString& folder, const std::string& address);

// The file name a picture reference is saved under, as Windows-1251 bytes
// (the image map's value uses them, so the saved page names that file): the
// reference's file name made safe on Windows and Linux alike.  Every path
// separator and every character that either system forbids (backslash, "/",
// ":", "*", "?", double quote, "<", ">", "|", bytes below 32) becomes "_", as
// do trailing dots and blanks (which Windows would drop, and which make "."
// and ".." name the folder or its parent); a Windows device name (CON, NUL,
// COM1 ...) as the base name gets a "_" in front.  Empty stays empty.
std::string SafePictureFileName(std::string_view fileName);

// The same name as Unicode, the form a file is named with on disk.
QString LocalPictureName(std::string_view fileName);

// The bytes of a shipped resource, found by name ("MAIN_CSS", "FAVICON_ICO").
std::string ResourceBytes(std::string_view name);

// Writes ImageMap as ImageCache.log beside the program file, or into the
// per-user data folder when the program is installed (its folder is a "bin"
// folder) or its folder cannot be written.  Silent.
void SaveImageCacheLog();
// The same with the two folders given; the second is made when missing.
void SaveImageCacheLog(const QString& programFolder, const QString& dataFolder);

} // namespace kelvo
