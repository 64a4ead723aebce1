// The archive writer: the layout of the offline copy on disk.
//
//   <folder>/<section path>/<number>.html   a page, rewritten by RewriteLinks
//   <folder>/images/<file name>             a picture, byte for byte as received
//   <folder>/images/main.css, favicon.ico   the shipped stylesheet and icon
#pragma once

#include "archive/PictureNames.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class TFolderLock;
class TImageMap;
class TPictureFolderIndex;

// The longest picture reference taken: a longer one is neither entered nor
// fetched nor recorded, so that no page can make the picture folder's
// record grow by more than this per picture.  Far above any real address.
inline constexpr std::size_t MaxPictureReferenceLength = 4096;

// Writes the shipped stylesheet and icon into the picture folder (made when
// missing); false, without a message, when either cannot be written.
bool SaveResources(const QString& folder);

// Removes the partial files that a killed run left in the copy's folders
// (the folder itself, the picture folder and every section folder): only
// the run that holds the folder's lock may, as no other run writes there.
void RemoveLeftovers(const TFolderLock& lock);

// Drops from the list every reference already in the run's image map, enters
// the others and turns them into fetch addresses (the site base address + a
// path, or the absolute reference itself).  A reference ending in "/" names
// no file to save its picture as, and one longer than
// MaxPictureReferenceLength is no picture's: neither is entered nor fetched.
//
// Each new picture claims its file name for the run (see
// TImageMap::ClaimFile): a name that a different picture of the run holds
// already gets "_2", "_3", ... before its extension.  The entry's value is
// "../images/" + that name as a link (PictureLink).  A reference dropped
// because the map holds its name in other letter case, and each of
// spellings (references the scanner dropped as other spellings of one it
// listed), gets an entry of its own with that name's value, so that the
// rewrite, which respects letter case, points every spelling at the one
// file.  onProgress, when given, is called after every 1024 references.
//
// With the picture folder's index, names stay true across runs: a
// reference that the folder has met before claims the name it has there,
// a new one passes over every name the folder holds against it, and each
// claim is recorded in the index (see TPictureFolderIndex).
void RegisterPictures(std::vector<std::string>& list, const std::vector<std::string>& spellings,
                      const std::function<void()>& onProgress, TImageMap& map, std::string_view siteBaseAddress,
                      TPictureFolderIndex* folderIndex = nullptr);
void RegisterPictures(std::vector<std::string>& list, TImageMap& map, std::string_view siteBaseAddress);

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

// The one place that names the files of the copy: the path of a page, and
// of the picture fetched from address (the name it claimed in this run, or
// the local name of its file name when it claimed none).
QString PagePath(const QString& folder, int section, std::int64_t number);
QString PictureFolderPath(const QString& folder);
QString PicturePath(const QString& folder, std::string_view address, const TImageMap& map);
// The file name part of PicturePath; empty when the address names no file.
QString PictureName(std::string_view address, const TImageMap& map);
// The path from the site's root of a same-site reference or fetch address
// (the site base address taken off an absolute one); empty for any other.
std::string SitePath(std::string_view reference, std::string_view siteBaseAddress);

// Rewrites the page and writes it as <folder>/<section path>/<number>.html.
// Throws TFileError when the section folder or the file cannot be written.
void SavePage(std::string& page, int section, std::int32_t number, const QString& folder, const TImageMap& map,
              std::string_view siteBaseAddress);

// Writes the picture as PicturePath(folder, address, map).
// Throws TFileError when the picture folder or the file cannot be written, or
// when the address ends in "/".
void SavePicture(const std::string& picture, const QString& folder, const std::string& address, const TImageMap& map);

// The bytes of a shipped resource, found by name ("MAIN_CSS", "FAVICON_ICO").
std::string ResourceBytes(std::string_view name);

// Writes the image map as ImageCache.log beside the program file, or into
// the per-user data folder when the program is installed (its folder is a
// "bin" folder) or its folder cannot be written.  Silent.
void SaveImageCacheLog(const TImageMap& map);
// The same with the two folders given; the second is made when missing.
void SaveImageCacheLog(const TImageMap& map, const QString& programFolder, const QString& dataFolder);

} // namespace kelvo
