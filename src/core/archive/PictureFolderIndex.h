// The picture folder's own record of which picture each of its files holds,
// so that one folder can take many runs: a reference met by an earlier run
// keeps its local name, and a new picture never takes a name that an earlier
// picture holds.
//
// The record is the text file IndexFileName in the picture folder, one line
// per file in the form of ImageCache.log: reference + "=" + "../images/" +
// the link to the file (PictureLink), each line ended by CR LF.  The
// reference is the picture's path from the site's root (an absolute
// same-site reference is recorded without the site base address, so a
// record outlives a change of host or port).  A line with an empty
// reference is a file that an older version saved without a record: it is
// held by the first picture that claims its name.  The value is the last
// "=../images/" of a line on, so a reference may hold "=" itself.
//
// A line is valid when its reference begins with "/" and its value links to
// a safe picture file name (no path, no "..", not one of the folder's own
// files); letter case is ignored in references and names alike.  Reading
// keeps every valid line and drops the others (damaged, foreign, a path
// outside the folder); of two lines for one reference or one name the first
// wins, except that a line with a reference takes the name of an older
// version's file.
//
// Writing: the lines made during a run are appended in one piece before the
// page that names their files is saved (Flush), so that no saved page ever
// names a file the record does not hold; a line cut short by a crash has no
// line end and is dropped on reading.  At the start and the end of a run the
// whole record is written in its canonical form (sorted by file name)
// through WriteWholeFile.
#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvo {

class TPictureFolderIndex {
public:
    // The record's file name.  Its arrow lies outside the site's code page,
    // so no picture's local name can ever be this name.
    static const QString IndexFileName;

    struct TEntry {
        std::string Reference; // the path from the site's root; empty: an older version's file
        std::string File;      // the local file name (Windows-1251 bytes)
    };

    // Reads the record of the picture folder (which must exist) and lists
    // the folder's files, then writes the record in its canonical form when
    // it was not (missing, damaged, foreign or unsorted).  Without a record,
    // every picture file present is entered as an older version's file.
    // Throws TFileError when the record cannot be written.
    void Open(const QString& pictureFolder);

    // The file recorded for the reference (a path from the site's root),
    // letter case ignored, or null.
    const std::string* FileOf(std::string_view reference) const;

    // Whether the name is held against the picture of this reference: by
    // another reference's line, by one of the folder's own files (the record,
    // the stylesheet, the icon), or by a file present that the record does
    // not know.  A line without reference holds its name for nobody.
    bool HeldAgainst(std::string_view name, std::string_view reference) const;

    // Records that the reference's picture is saved as name; a reference
    // recorded already keeps its line, and a reference that cannot stand in
    // a line (not a path, a line break in it) is not recorded.
    void Record(std::string_view reference, const std::string& name);

    // Appends the lines recorded since the last Flush to the record.
    // Throws TFileError.
    void Flush();

    // Writes the whole record in its canonical form.  Throws TFileError.
    void Save();

    const std::vector<TEntry>& Entries() const { return FEntries; }
    const QString& PictureFolder() const { return FFolder; }

    // The record's text for the entries: canonical order, CR LF line ends.
    static std::string Text(std::vector<TEntry> entries);
    // The entries of a record's text as reading takes them.
    static std::vector<TEntry> Parse(std::string_view text);
    // One line without its line end.
    static std::string Line(const TEntry& entry);

private:
    // Enters an entry unless its reference or name is present; false then.
    bool Enter(TEntry entry);

    QString FFolder;
    std::vector<TEntry> FEntries;
    // Lower-cased reference and name -> position in FEntries.
    std::unordered_map<std::string, std::size_t> FByReference;
    std::unordered_map<std::string, std::size_t> FByName;
    // Lower-cased names of the files present that the record does not know.
    std::unordered_set<std::string> FForeign;
    std::string FPending; // lines not yet appended
};

} // namespace kelvo
