// Picture file names: how a picture reference becomes the name of its file
// in the picture folder (decoded, made safe on every file system the
// program writes to, shortened, numbered), and the link that the saved
// pages carry to that file.
#pragma once

#include "fs/CopyLayout.h"

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

// The longest picture reference taken: a longer one is neither entered nor
// fetched nor recorded, so that no page can make the picture folder's
// record grow by more than this per picture.  Far above any real address.
inline constexpr std::size_t MaxPictureReferenceLength = 4096;

// The file name a picture reference is saved under, as Windows-1251 bytes
// (the image map's value links to it, so the saved page names that file):
// the reference's file name with its percent escapes decoded (a browser
// decodes them too), made safe on Windows and Linux alike.  Every path
// separator and every character that either system forbids (backslash, "/",
// ":", "*", "?", double quote, "<", ">", "|", bytes below 32) becomes "_", as
// do trailing dots and blanks (which Windows would drop, and which make "."
// and ".." name the folder or its parent); a Windows device name (CON, NUL,
// COM1 ...) as the base name gets a "_" in front.  A name longer than 255
// bytes in UTF-8 is cut to that before its extension.  Empty stays empty.
std::string SafePictureFileName(std::string_view fileName);

// Whether the name is one that SafePictureFileName gives (not empty, safe
// as it is, already decoded).
bool IsSafePictureFileName(std::string_view name);

// The file name that an image map value links to: the name for
// "../images/" + PictureLink(name), when name is a safe picture file name;
// otherwise empty (another folder, a path, a link not in that form).
std::string PictureFileOfLink(std::string_view value);

// fileName with "_" + number before its extension (x.gif, 2: x_2.gif), cut
// before the suffix as needed to stay within the longest file name.
std::string NumberedPictureFileName(std::string_view fileName, int number);

// The image map's value for a picture saved as fileName: "../images/" and
// the name, with what a link must carry percent-encoded so that a browser
// resolves it to that file (blanks, controls, "%", "#", "?", "&", quotes,
// ...).  Bytes from 128 on stay as they are.
std::string PictureLink(std::string_view fileName);

// The same name as Unicode, the form a file is named with on disk.
QString LocalPictureName(std::string_view fileName);

} // namespace kelvo
