// The picture folder's own record of which picture each of its files holds,
// so that one folder can take many runs: a reference met by an earlier run
// keeps its local name, and a new picture never takes a name that an earlier
// picture holds.
//
// The record is the text file PictureRecordName in the picture folder, one line
// per file in the form of ImageCache.log: reference + "=" + "../images/" +
// the link to the file (PictureLink), each line ended by CR LF.  The
// reference is the picture's path from the site's root (an absolute
// same-site reference is recorded without the site base address, so a
// record outlives a change of host or port).  A line with an empty
// reference is a file that an older version saved without a record: it is
// held by the first picture that claims its name.  The value is the last
// "=../images/" of a line on, so a reference may hold "=" itself.
//
// A line is valid when its reference begins with "/" and is at most
// MaxPictureReferenceLength bytes long, and its value links to a safe
// picture file name (no path, no "..", not one of the folder's own files,
// not a partial file's name); letter case is ignored in references and
// names alike.  Reading keeps every valid line and drops the others
// (damaged, foreign, a path outside the folder); of two lines for one
// reference or one name the first wins, except that a line with a reference
// takes the name of an older version's file.
//
// Reading is bounded, whatever a site or a damaged disk made of the record:
// it takes time and memory linear in the record's size (the memory held is
// less than twice the record's size), reports its progress, which may stop
// it, and a record larger than MaxRecordSize is damaged: it is set aside
// under another name and the folder is taken as one without a record.
//
// Writing: the lines made during a run are appended in one piece before the
// page that names their files is saved (Flush), so that no saved page ever
// names a file the record does not hold; a line cut short by a crash has no
// line end and is dropped on reading.  At the start of a run (when the
// record is not in its canonical form, sorted by file name) and at its end
// (when lines were added) the whole record is written through
// WriteWholeFile.  Lines are appended only to a record that is the folder's
// own file: one that also has another name (a hard link to a file
// elsewhere) is first written afresh in its place.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class TPictureFolderIndex {
public:
    // A larger record is damaged: far more than a folder of every picture
    // of the site would need.
    static constexpr std::uint64_t MaxRecordSize = 256u * 1024 * 1024;

    struct TEntry {
        std::string Reference; // the path from the site's root; empty: an older version's file
        std::string File;      // the local file name (Windows-1251 bytes)
    };

    enum class TOpenStatus {
        Opened,   // read, or made for a folder without one
        SetAside, // the record was damaged beyond reading: set aside, a new one made
        Stopped,  // the progress callback stopped the reading: the index is not open
    };
    struct TOpened {
        TOpenStatus Status = TOpenStatus::Opened;
        QString SetAsideAs; // where the damaged record went (SetAside)
    };
    // Told the bytes of the record read so far and its size, about every
    // mebibyte; false stops the reading.
    using TProgress = std::function<bool(std::uint64_t done, std::uint64_t size)>;

    TPictureFolderIndex();
    ~TPictureFolderIndex();
    TPictureFolderIndex(TPictureFolderIndex&&) noexcept;
    TPictureFolderIndex& operator=(TPictureFolderIndex&&) noexcept;

    // Reads the record of the picture folder (which must exist) and lists
    // the folder's files, then writes the record in its canonical form when
    // it was not (missing, damaged, foreign, unsorted, or with another
    // name).  Without a record, every picture file present is entered as an
    // older version's file.  Throws TFileError when the record cannot be
    // written or set aside.
    TOpened Open(const QString& pictureFolder, const TProgress& onProgress = {});
    // True once Open has read the record (until the index is replaced).
    bool IsOpen() const;

    // The file recorded for the reference (a path from the site's root),
    // letter case ignored.
    std::optional<std::string> FileOf(std::string_view reference) const;

    // Whether the name is held against the picture of this reference: by
    // another reference's line, by one of the folder's own files (the record,
    // the stylesheet, the icon) or a partial file's name, or by a file
    // present that the record does not know.  A line without reference holds
    // its name for nobody.
    bool HeldAgainst(std::string_view name, std::string_view reference) const;

    // Records that the reference's picture is saved as name; a reference
    // recorded already keeps its line, and a reference that cannot stand in
    // a line (not a path, a line break in it, too long) is not recorded.
    void Record(std::string_view reference, const std::string& name);

    // Appends the lines recorded since the last Flush to the record.
    // Throws TFileError.
    void Flush();

    // Writes the whole record in its canonical form, unless the record on
    // disk is in that form with every entry already.  Throws TFileError.
    void Save();

    std::size_t Count() const;
    // Every entry in the order it was entered, reference and file.
    void ForEachEntry(const std::function<void(std::string_view reference, std::string_view file)>& visit) const;
    std::vector<TEntry> Entries() const;
    const QString& PictureFolder() const;

    // The record's text for the entries: canonical order, CR LF line ends.
    static std::string Text(std::vector<TEntry> entries);
    // The entries of a record's text as reading takes them.
    static std::vector<TEntry> Parse(std::string_view text);
    // One line without its line end.
    static std::string Line(const TEntry& entry);

    struct TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace kelvo
