// The library's record of the folder: every article page the folder holds,
// with its title and the other articles it links to, and the site address
// that the folder's links to the site were written with.  It lets the step
// at the end of a run find, without reading the folder's pages, the pages
// whose links change when pages come or go, and write the index with every
// title.
//
// The record is the text file LibraryRecordName in the picture folder, beside the
// picture folder's record (its arrow keeps it apart from every picture's
// name), lines ended by CR LF:
//
//   site=http://kelvo.example
//   creo/12<TAB>creo/11 creo/13<TAB>Kelvo :: Креативы :: Про кота
//
// The articles in order (section, then number), each once.  Never trusted:
// a record larger than MaxSize is not read at all, and a line that is not
// in this form (an unknown section, a number out of range, too many links,
// no line end) is dropped, as is a second line for an article; titles are
// cleaned again.  Nothing in it can name a file outside the folder: an
// article is a section of the table and a number.  A page the record does
// not know is simply read again by the next step.
#pragma once

#include "library/Article.h"

#include <QString>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class TLibraryRecord {
public:
    // Bounds of what reading takes.
    static constexpr std::size_t MaxSize = 256u << 20;
    static constexpr std::size_t MaxTargets = 4096;

    struct TEntry {
        std::string Title;
        std::vector<TArticle> Targets; // sorted, each once
    };

    std::string SiteAddress; // empty: not known
    std::map<TArticle, TEntry> Articles;

    // The record of the folder's picture folder; empty when missing,
    // unreadable, a link or larger than MaxSize.
    static TLibraryRecord Read(const QString& folder);
    // Writes it in its canonical form when it differs from the file.
    // Throws TFileError.
    void Write(const QString& folder) const;

    static TLibraryRecord Parse(std::string_view text);
    std::string Text() const;
};

} // namespace kelvo
