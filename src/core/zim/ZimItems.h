// The entries of a ZIM file as libzim takes them: a page held in memory
// until libzim has packed it, with the text its full-text index gets, and a
// file of the copy that libzim reads when it packs it.
#pragma once

#include <zim/writer/item.h>

#include <QString>

#include <memory>
#include <string>
#include <string_view>

namespace kelvo {

// What the full-text index takes of a page: its title and its text
// (UTF-8), without its markup.
struct TZimIndexText {
    std::string Title;
    std::string Text;
};

struct TZimPageEntry {
    std::string Path;                           // from the folder's root, UTF-8
    std::string Title;                          // UTF-8; empty: the reader shows the path
    std::string Html;                           // UTF-8
    bool Front = false;                         // an article: listed, suggested and drawn at random by the reader
    std::shared_ptr<const TZimIndexText> Index; // null: not in the full-text index
};

std::shared_ptr<zim::writer::Item> ZimPageItem(TZimPageEntry entry);

// The file of the copy at the path (from the folder's root), read by
// libzim when it packs it.
std::shared_ptr<zim::writer::Item> ZimFileItem(const std::string& path, const QString& file);

// The content type a reader is given for a file of the copy, by the
// extension of its name (letter case aside); "application/octet-stream"
// for one it does not know.
std::string ZimMimeType(std::string_view path);

} // namespace kelvo
