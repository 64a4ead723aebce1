#include "archive/PictureFolder.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "archive/PictureNames.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "text/Cp1251.h"
#include "text/UrlFileName.h"

#include <optional>
#include <unordered_set>
#include <utility>

namespace kelvo {
namespace {

// The registration reports after every so many references.
constexpr std::size_t RegisterProgressStep = 1024;

} // namespace

TPictureFolder::TPictureFolder(const QString& folder, std::string siteBaseAddress)
    : FPath(PictureFolderPath(folder))
    , FSiteBaseAddress(std::move(siteBaseAddress))
{
}

TPictureFolderIndex::TOpened TPictureFolder::OpenRecord(const TPictureFolderIndex::TProgress& onProgress)
{
    return FRecord.Open(FPath, onProgress);
}

std::vector<std::string> TPictureFolder::RegisterPictures(std::vector<std::string> references,
                                                          const std::vector<std::string>& spellings,
                                                          const std::function<bool()>& onProgress, TImageMap& map)
{
    std::size_t steps = 0;
    bool abandoned = false;
    // False once the registration is abandoned.
    const auto step = [&] {
        if (!abandoned && onProgress && ++steps % RegisterProgressStep == 0)
            abandoned = !onProgress();
        return !abandoned;
    };
    const auto keepSpelling = [&](const std::string& reference) {
        if (const std::string* value = map.Find(reference))
            map.AddSpelling(reference, *value);
    };

    // Which references are new is decided from the last to the first, as
    // the map's entries are made in that order (of two spellings of one
    // name in the list, the later one is entered and the earlier one kept
    // as its spelling).  The new ones then claim their file names from the
    // first to the last, so that an earlier reference keeps the plain name.
    std::vector<bool> isNew(references.size(), false);
    {
        std::unordered_set<std::string> entered;
        entered.reserve(references.size());
        for (std::size_t i = references.size(); i-- > 0;) {
            if (!step())
                return {};
            const std::string& reference = references[i];
            // A reference ending in "/" names no file to save it as; one
            // beyond the longest is no picture's.
            if (reference.size() > MaxPictureReferenceLength || map.Find(reference)
                || ExtractUrlFileName(reference).empty())
                continue;
            isNew[i] = entered.insert(LowerCase1251(reference)).second;
        }
    }
    std::vector<std::string> addresses;
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < references.size(); ++i) {
        if (!step())
            return addresses;
        std::string& reference = references[i];
        if (!isNew[i]) {
            dropped.push_back(std::move(reference));
            continue;
        }
        std::string address = reference.starts_with('/') ? FSiteBaseAddress + reference : reference;
        map.Add(reference, PictureLink(ClaimFile(reference, address)));
        addresses.push_back(std::move(address));
    }
    // A reference dropped as another spelling of a known name still has to
    // be rewritten: it gets that name's value under its own spelling.
    for (const std::string& reference : dropped) {
        if (!step())
            return addresses;
        keepSpelling(reference);
    }
    for (const std::string& spelling : spellings) {
        if (!step())
            return addresses;
        keepSpelling(spelling);
    }
    return addresses;
}

std::vector<std::string> TPictureFolder::RegisterPictures(std::vector<std::string> references, TImageMap& map)
{
    return RegisterPictures(std::move(references), {}, {}, map);
}

bool TPictureFolder::Taken(const std::string& name, const std::string& nameKey, std::string_view reference) const
{
    return FFileOwners.contains(nameKey) || (FRecord.IsOpen() && FRecord.HeldAgainst(name, reference));
}

std::string TPictureFolder::ClaimFile(const std::string& reference, const std::string& fetchAddress)
{
    // Without its record the folder holds nothing against a name, and no
    // claim is recorded.
    const bool recorded = FRecord.IsOpen();
    std::string owner = LowerCase1251(fetchAddress);
    const std::string path = recorded ? SitePath(reference, FSiteBaseAddress) : std::string();
    if (const auto claimed = FFileOf.find(owner); claimed != FFileOf.end()) {
        if (recorded)
            FRecord.Record(path, claimed->second);
        return claimed->second;
    }
    std::string wanted = SafePictureFileName(ExtractUrlFileName(reference));
    if (recorded)
        if (std::optional<std::string> known = FRecord.FileOf(path); known && !path.empty())
            wanted = std::move(*known);

    const auto claim = [&](std::string name, std::string nameKey) {
        const auto file = FFileOf.emplace(std::move(owner), name).first;
        FFileOwners.emplace(std::move(nameKey), &file->first);
        if (recorded)
            FRecord.Record(path, name);
        return name;
    };
    // Every numbered name below the next number to try is taken already:
    // names are never given back within a run, and what holds a name in the
    // folder keeps holding it for every other picture.
    std::string wantedKey = LowerCase1251(wanted);
    if (!Taken(wanted, wantedKey, path))
        return claim(wanted, std::move(wantedKey));
    const auto next = FNextNumber.find(wantedKey);
    for (int number = next == FNextNumber.end() ? 2 : next->second;; ++number) {
        std::string name = NumberedPictureFileName(wanted, number);
        std::string nameKey = LowerCase1251(name);
        if (Taken(name, nameKey, path))
            continue;
        FNextNumber[wantedKey] = number + 1;
        return claim(std::move(name), std::move(nameKey));
    }
}

const std::string* TPictureFolder::ClaimedFile(std::string_view fetchAddress) const
{
    const auto it = FFileOf.find(LowerCase1251(fetchAddress));
    return it == FFileOf.end() ? nullptr : &it->second;
}

QString TPictureFolder::PictureName(std::string_view address) const
{
    if (const std::string* claimed = ClaimedFile(address))
        return FromCp1251(*claimed);
    return LocalPictureName(ExtractUrlFileName(address));
}

QString TPictureFolder::PicturePath(std::string_view address) const
{
    return JoinPath(FPath, PictureName(address));
}

void TPictureFolder::SavePicture(const std::string& picture, std::string_view address) const
{
    CreateFolder(FPath);
    const QString name = PictureName(address);
    if (name.isEmpty())
        throw TFileError(FPath, QStringLiteral("the picture's address names no file"));
    WriteWholeFile(JoinPath(FPath, name), picture);
}

void TPictureFolder::Flush()
{
    FRecord.Flush();
}

void TPictureFolder::Save()
{
    FRecord.Save();
}

bool TPictureFolder::Holds(std::string_view address) const
{
    const std::optional<std::string> file = FRecord.FileOf(SitePath(address, FSiteBaseAddress));
    return file && FileExists(JoinPath(FPath, FromCp1251(*file)));
}

std::vector<std::string>
TPictureFolder::MissingReferences(const std::function<bool(std::string_view reference)>& wanted) const
{
    std::vector<std::string> missing;
    FRecord.ForEachEntry([&](std::string_view reference, std::string_view file) {
        if (!reference.empty() && wanted(reference) && !FileExists(JoinPath(FPath, FromCp1251(file))))
            missing.emplace_back(reference);
    });
    return missing;
}

} // namespace kelvo
