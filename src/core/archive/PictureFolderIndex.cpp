#include "archive/PictureFolderIndex.h"

#include "archive/Archive.h"
#include "fs/FileSystem.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <array>

namespace kelvo {

const QString TPictureFolderIndex::IndexFileName = QStringLiteral("kelvo32→index.txt");

namespace {

constexpr std::string_view Separator = "=../images/";
constexpr std::string_view LineEnd = "\r\n";

// The folder's own files, which no picture may take (lower case).
constexpr std::array<std::string_view, 2> ShippedNames = {"main.css", "favicon.ico"};

bool IsShippedName(const std::string& lowerName)
{
    return std::find(ShippedNames.begin(), ShippedNames.end(), lowerName) != ShippedNames.end();
}

// A reference that a line can hold: a path from the site's root without a
// line break.
bool IsRecordableReference(std::string_view reference)
{
    return reference.starts_with('/') && reference.find_first_of("\r\n") == std::string_view::npos;
}

bool BeforeInRecord(const TPictureFolderIndex::TEntry& a, const TPictureFolderIndex::TEntry& b)
{
    const int order = CompareText1251(a.File, b.File);
    if (order != 0)
        return order < 0;
    return a.File != b.File ? a.File < b.File : a.Reference < b.Reference;
}

} // namespace

std::string TPictureFolderIndex::Line(const TEntry& entry)
{
    return entry.Reference + '=' + PictureLink(entry.File);
}

std::string TPictureFolderIndex::Text(std::vector<TEntry> entries)
{
    std::sort(entries.begin(), entries.end(), BeforeInRecord);
    std::string text;
    for (const TEntry& entry : entries) {
        text += Line(entry);
        text += LineEnd;
    }
    return text;
}

std::vector<TPictureFolderIndex::TEntry> TPictureFolderIndex::Parse(std::string_view text)
{
    TPictureFolderIndex index;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // a last line without its line end was cut short
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::size_t separator = line.rfind(Separator);
        if (separator == std::string_view::npos)
            continue;
        const std::string_view reference = line.substr(0, separator);
        if (!reference.empty() && !IsRecordableReference(reference))
            continue;
        std::string file = PictureFileOfLink(line.substr(separator + 1));
        if (file.empty() || IsShippedName(LowerCase1251(file)))
            continue;
        index.Enter(TEntry{std::string(reference), std::move(file)});
    }
    return std::move(index.FEntries);
}

bool TPictureFolderIndex::Enter(TEntry entry)
{
    const std::string nameKey = LowerCase1251(entry.File);
    std::string referenceKey = LowerCase1251(entry.Reference);
    if (!entry.Reference.empty() && FByReference.contains(referenceKey))
        return false;
    if (const auto held = FByName.find(nameKey); held != FByName.end()) {
        TEntry& holder = FEntries[held->second];
        if (!holder.Reference.empty() || entry.Reference.empty())
            return false;
        // An older version's file, claimed now by its first picture.
        holder.Reference = std::move(entry.Reference);
        FByReference.emplace(std::move(referenceKey), held->second);
        return true;
    }
    if (!entry.Reference.empty())
        FByReference.emplace(std::move(referenceKey), FEntries.size());
    FByName.emplace(nameKey, FEntries.size());
    FEntries.push_back(std::move(entry));
    return true;
}

void TPictureFolderIndex::Open(const QString& pictureFolder)
{
    FFolder = pictureFolder;
    FEntries.clear();
    FByReference.clear();
    FByName.clear();
    FForeign.clear();
    FPending.clear();

    const QString path = JoinPath(FFolder, IndexFileName);
    const std::optional<std::string> text = ReadWholeFile(path);
    if (text)
        for (TEntry& entry : Parse(*text))
            Enter(std::move(entry));

    for (const QString& name : FileNamesIn(FFolder)) {
        if (name == IndexFileName || IsPartialFileName(name))
            continue;
        std::string bytes = ToCp1251(name);
        if (FromCp1251(bytes) != name)
            continue; // outside the code page: no picture's name can be this one
        std::string key = LowerCase1251(bytes);
        if (IsShippedName(key) || FByName.contains(key))
            continue;
        // Without a record the folder is an older version's: its pictures
        // go to the first picture that claims their names.  With one, a
        // file it does not know is none of ours and is never replaced.
        if (!text && IsSafePictureFileName(bytes))
            Enter(TEntry{{}, std::move(bytes)});
        else
            FForeign.insert(std::move(key));
    }

    const std::string canonical = Text(FEntries);
    if (!text || *text != canonical)
        WriteWholeFile(path, canonical);
}

const std::string* TPictureFolderIndex::FileOf(std::string_view reference) const
{
    const auto it = FByReference.find(LowerCase1251(reference));
    return it == FByReference.end() ? nullptr : &FEntries[it->second].File;
}

bool TPictureFolderIndex::HeldAgainst(std::string_view name, std::string_view reference) const
{
    const std::string key = LowerCase1251(name);
    if (IsShippedName(key))
        return true;
    if (const auto held = FByName.find(key); held != FByName.end()) {
        const std::string& holder = FEntries[held->second].Reference;
        if (holder.empty())
            return !IsRecordableReference(reference); // only a picture that can be recorded takes it
        return !SameText1251(holder, reference);
    }
    return FForeign.contains(key);
}

void TPictureFolderIndex::Record(std::string_view reference, const std::string& name)
{
    if (!IsRecordableReference(reference) || FFolder.isEmpty())
        return;
    if (!Enter(TEntry{std::string(reference), name}))
        return;
    FPending += std::string(reference) + '=' + PictureLink(name);
    FPending += LineEnd;
}

void TPictureFolderIndex::Flush()
{
    if (FPending.empty())
        return;
    AppendToFile(JoinPath(FFolder, IndexFileName), FPending);
    FPending.clear();
}

void TPictureFolderIndex::Save()
{
    WriteWholeFile(JoinPath(FFolder, IndexFileName), Text(FEntries));
    FPending.clear();
}

} // namespace kelvo
