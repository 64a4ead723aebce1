// Fuzz target: the rewrite of a page's picture references.
//
// With an empty map the output must be the input with only the two fixed
// replacements applied, one after the other, each to every occurrence from
// left to right ("/wog/styles" and the site base address + "/wog/img" become
// "../images").  With a map built from the input (the references the
// scanner accepts, entered as a run enters them, and the words of the
// input's first line) the output must be what the rewrite's rule gives,
// computed here the slow and obvious way: at each position the longest map
// name, then the base address followed by a map name, then the two fixed
// texts, each replaced text left alone afterwards.  Every local picture
// name that the map points to must be one plain file name in the picture
// folder, and the fetch addresses must lie on the site.  Read as a picture
// folder's record, the input may give only entries that name a plain file
// of the picture folder for a path from the site's root, and the record
// written from them must read back as the same entries.
#include "FuzzSupport.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "archive/PictureFolder.h"
#include "archive/PictureNames.h"
#include "page/PageParser.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace kelvo;
using namespace kelvo::fuzz;

namespace {

constexpr std::string_view Link = "../images";

std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view by)
{
    std::string result;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size())
        result.append(text.substr(from, at - from)).append(by);
    result.append(text.substr(from));
    return result;
}

struct TEntry {
    std::string Name;
    std::string Value;
};

// The entries by the first byte of their name, so that the slow rule does
// not compare every entry at every position.
using TEntriesByFirstByte = std::array<std::vector<const TEntry*>, 256>;

// The longest name that text begins with, or null.
const TEntry* LongestAt(std::string_view text, const TEntriesByFirstByte& entries)
{
    if (text.empty())
        return nullptr;
    const TEntry* best = nullptr;
    for (const TEntry* entry : entries[static_cast<unsigned char>(text.front())])
        if (text.starts_with(entry->Name) && (!best || entry->Name.size() > best->Name.size()))
            best = entry;
    return best;
}

std::string SlowRewrite(std::string_view page, const std::vector<TEntry>& entries)
{
    TEntriesByFirstByte byFirstByte;
    for (const TEntry& entry : entries)
        byFirstByte[static_cast<unsigned char>(entry.Name.front())].push_back(&entry);
    const std::string base(FuzzBaseAddress);
    const std::string absoluteImages = base + "/wog/img";
    std::string result;
    std::size_t at = 0;
    while (at < page.size()) {
        const std::string_view rest = page.substr(at);
        const bool afterBase = rest.front() == base.front() && rest.starts_with(base);
        if (const TEntry* entry = LongestAt(rest, byFirstByte)) {
            result += entry->Value;
            at += entry->Name.size();
        } else if (const TEntry* after = afterBase ? LongestAt(rest.substr(base.size()), byFirstByte) : nullptr) {
            result += after->Value;
            at += base.size() + after->Name.size();
        } else if (rest.front() == '/' && rest.starts_with("/wog/styles")) {
            result += Link;
            at += std::string_view("/wog/styles").size();
        } else if (afterBase && rest.starts_with(absoluteImages)) {
            result += Link;
            at += absoluteImages.size();
        } else {
            result += page[at++];
        }
    }
    return result;
}

bool IsDeviceName(std::string base)
{
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == device)
            return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}

// One plain file name that both Windows and Linux take as a file inside the
// picture folder.
void CheckLocalName(const std::string& name, const std::string& reference)
{
    if (name.empty() || name == "." || name == "..")
        PropertyBroken("a picture's local name names no file", reference);
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            PropertyBroken("a picture's local name holds a forbidden character", reference);
    if (name.back() == '.' || name.back() == ' ')
        PropertyBroken("a picture's local name ends in a dot or a blank", reference);
    if (IsDeviceName(name.substr(0, name.find('.'))))
        PropertyBroken("a picture's local name is a device name", reference);
}

std::vector<std::string> AcceptedReferences(const std::string& page)
{
    std::vector<std::string> list;
    TPageParser parser(PictureMasksOf(TPictureSet::Of({0, 1, 2})), std::string(FuzzBaseAddress));
    parser.Stream = &page;
    parser.PictureList = &list;
    parser.Scan();
    return list;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareProgramState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PrepareProgramState();
    const std::string page(AsText(data, size));
    const std::string base(FuzzBaseAddress);

    // The empty map.
    TImageMap empty;
    const std::string fixedOnly = ReplaceAll(ReplaceAll(page, "/wog/styles", Link), base + "/wog/img", Link);
    if (RewrittenLinks(page, empty, base) != fixedOnly)
        PropertyBroken("with an empty map the rewrite changes more than the two fixed texts", page);

    // A map from the input: the accepted references, then the words of the
    // first line.
    std::vector<std::string> names = AcceptedReferences(page);
    const std::string_view firstLine = std::string_view(page).substr(0, page.find('\n'));
    for (std::size_t from = 0; from < firstLine.size() && names.size() < 64;) {
        const std::size_t end = std::min(firstLine.find(' ', from), firstLine.size());
        if (end > from)
            names.emplace_back(firstLine.substr(from, end - from));
        from = end + 1;
    }
    TImageMap map;
    std::vector<TEntry> entries;
    for (const std::string& name : names) {
        const std::string local = SafePictureFileName(ExtractUrlFileName(name));
        if (local.empty())
            continue;
        CheckLocalName(local, name);
        if (LocalPictureName(ExtractUrlFileName(name)).contains(QLatin1Char('/')))
            PropertyBroken("a picture's local name on disk holds a separator", name);
        if (LocalPictureName(ExtractUrlFileName(name)).toUtf8().size() > 255)
            PropertyBroken("a picture's local name is too long for a file system", name);
        std::string value = std::string(Link) + "/" + local;
        if (map.Add(name, value))
            entries.push_back({name, std::move(value)});
    }
    if (RewrittenLinks(page, map, base) != SlowRewrite(page, entries))
        PropertyBroken("the rewrite through a map differs from its rule", page);

    // The same references through the run's own steps.
    TImageMap runMap;
    TPictureFolder pictures(QString(), base);
    const std::vector<std::string> fetch = pictures.RegisterPictures(AcceptedReferences(page), runMap);
    std::map<std::string, std::string> owners; // lower-cased file name -> lower-cased address
    for (const std::string& address : fetch) {
        if (!address.starts_with(base + "/"))
            PropertyBroken("a picture's fetch address lies off the site", address);
        // Different pictures of a run never share a file (one picture may
        // be asked for twice, as a path and as an absolute address).
        const std::string* file = pictures.ClaimedFile(address);
        if (!file)
            PropertyBroken("a picture to fetch has no file name", address);
        const auto [owner, added] = owners.emplace(LowerCase1251(*file), LowerCase1251(address));
        if (!added && owner->second != LowerCase1251(address))
            PropertyBroken("two pictures of a run are saved under one name", address);
    }
    std::string rewritten = page;
    RewriteLinks(rewritten, runMap, base);

    // The input as a picture folder's record.
    const std::vector<TPictureFolderIndex::TEntry> record = TPictureFolderIndex::Parse(page);
    for (const TPictureFolderIndex::TEntry& entry : record) {
        CheckLocalName(entry.File, entry.Reference);
        if (!entry.Reference.empty() && !entry.Reference.starts_with('/'))
            PropertyBroken("a record's reference is not a path from the site's root", entry.Reference);
        if (entry.Reference.find_first_of("\r\n") != std::string::npos)
            PropertyBroken("a record's reference holds a line break", entry.Reference);
    }
    const std::string text = TPictureFolderIndex::Text(record);
    if (TPictureFolderIndex::Text(TPictureFolderIndex::Parse(text)) != text
        || TPictureFolderIndex::Parse(text).size() != record.size())
        PropertyBroken("a record does not read back as it was written", text);
    return 0;
}
