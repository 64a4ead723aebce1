// The picture folder of one copy, for one run: the one place that decides
// which file each picture is saved as.
//
//   <folder>/images/<file name>    a picture, byte for byte as received
//
// It owns the safe local names (PictureNames.h), the file names claimed in
// the run with their "_2", "_3", ... numbering, the folder's record of
// which picture each file holds (TPictureFolderIndex), the paths of the
// picture files and what a continued copy asks of the folder: whether a
// picture is held, and which recorded pictures are missing.
//
// Without its record read (OpenRecord) the names hold for the run only and
// only the run's own claims number them; with it they stay true across
// runs: a reference that the folder has met
// before claims the name it has there, a new one passes over every name the
// folder holds against it, and each claim is recorded.
#pragma once

#include "archive/PictureFolderIndex.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvo {

class TImageMap;

class TPictureFolder {
public:
    // The picture folder of the copy in folder; pictures are fetched from
    // siteBaseAddress (the base of a path reference).
    TPictureFolder(const QString& folder, std::string siteBaseAddress);
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    // <folder>/images.
    const QString& Path() const { return FPath; }

    // Reads the folder's record (the folder must exist): see
    // TPictureFolderIndex::Open.  Throws TFileError when the record cannot
    // be written or set aside.
    TPictureFolderIndex::TOpened OpenRecord(const TPictureFolderIndex::TProgress& onProgress = {});

    // Enters the page's picture references into the run's image map and
    // gives back the fetch addresses of the new ones (the site base address
    // + a path, or the absolute reference itself), in the order in which
    // they stand.  A reference already in the map is dropped.  A reference
    // ending in "/" names no file to save its picture as, and one longer
    // than MaxPictureReferenceLength is no picture's: neither is entered
    // nor fetched.
    //
    // Each new picture claims its file name (ClaimFile).  The entry's value
    // is "../images/" + that name as a link (PictureLink).  A reference
    // dropped because the map holds its name in other letter case, and each
    // of spellings (references the scanner dropped as other spellings of one
    // it listed), gets an entry of its own with that name's value, so that
    // the rewrite, which respects letter case, points every spelling at the
    // one file.  onProgress, when given, is called after every 1024
    // references; false from it abandons the registration there (a stop):
    // what is registered so far stays, the addresses returned are its part,
    // and the page is not to be saved.
    std::vector<std::string> RegisterPictures(std::vector<std::string> references,
                                              const std::vector<std::string>& spellings,
                                              const std::function<bool()>& onProgress, TImageMap& map);
    std::vector<std::string> RegisterPictures(std::vector<std::string> references, TImageMap& map);

    // The file name that the picture of reference, fetched from
    // fetchAddress, is saved under in this run, claimed for it now: the name
    // the record has for it, else its safe local name; numbered (x_2.gif,
    // x_3.gif, ...) while a different picture of the run (another address,
    // letter case ignored) or the folder holds that name, letter case
    // ignored too.  An address that claimed a name before gets that name
    // again.  The claim is recorded.
    std::string ClaimFile(const std::string& reference, const std::string& fetchAddress);
    // The file name claimed for fetchAddress (letter case ignored), or null.
    const std::string* ClaimedFile(std::string_view fetchAddress) const;

    // The name of the file of the picture fetched from address (the name it
    // claimed in this run, or the local name of its file name when it
    // claimed none); empty when the address names no file.  PicturePath is
    // the whole path.
    QString PictureName(std::string_view address) const;
    QString PicturePath(std::string_view address) const;

    // Writes the picture as PicturePath(address).  Throws TFileError when
    // the picture folder or the file cannot be written, or when the address
    // names no file.
    void SavePicture(const std::string& picture, std::string_view address) const;

    // The record's lines claimed since the last Flush, appended before the
    // page that names their files is saved; Save writes the whole record in
    // its canonical form when lines were added.  Throw TFileError.
    void Flush();
    void Save();

    // For a continued copy: whether the picture fetched from address is one
    // the record knows and the folder holds; and the references the record
    // knows whose files the folder lacks, of those that wanted accepts.
    bool Holds(std::string_view address) const;
    std::vector<std::string> MissingReferences(const std::function<bool(std::string_view reference)>& wanted) const;

private:
    // Whether name is taken for another picture than the one of reference
    // (whose key is nameKey, the name lower-cased).
    bool Taken(const std::string& name, const std::string& nameKey, std::string_view reference) const;

    QString FPath;
    std::string FSiteBaseAddress;
    TPictureFolderIndex FRecord;

    // The lower-cased fetch address of each picture of the run with the
    // file name it is saved under, and every file name taken (lower-cased)
    // with the address that took it.
    std::unordered_map<std::string, std::string> FFileOf;
    std::unordered_map<std::string, const std::string*> FFileOwners;
    // For a wanted name that was taken: the next number to try for it.
    std::unordered_map<std::string, int> FNextNumber;
};

} // namespace kelvo
