#include "archive/PictureFolderIndex.h"

#include "archive/PictureNames.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_set>

namespace kelvo {
namespace {

const std::string Separator = '=' + std::string(PictureFolderLink) + '/';
constexpr std::string_view LineEnd = "\r\n";
// The longest line a valid entry makes: the longest reference, the
// separator and the link to a name of at most 255 bytes, with room to spare.
constexpr std::size_t MaxLineLength = MaxPictureReferenceLength + 1024;
// The record is written in pieces of about this size.
constexpr std::size_t WritePieceSize = 1 << 20;

// The folder's own files, which no picture may take (lower case).
constexpr std::array<std::string_view, 2> ShippedNames = {StylesheetFileName, IconFileName};

// A name that no picture may take: the folder's own files, and the names of
// the partial files of a save (which the next run's clean-up would remove),
// in any letter case.
bool IsReservedName(std::string_view name)
{
    const std::string lower = LowerCase1251(name);
    return std::find(ShippedNames.begin(), ShippedNames.end(), lower) != ShippedNames.end()
        || IsPartialFileName(std::string_view(lower));
}

// A reference that a line can hold: a path from the site's root without a
// line break, no longer than a picture reference may be.
bool IsRecordableReference(std::string_view reference)
{
    return reference.starts_with('/') && reference.size() <= MaxPictureReferenceLength
        && reference.find_first_of("\r\n") == std::string_view::npos;
}

// The record's order: by file name, letter case ignored (two names of the
// folder never differ in letter case only), then by their bytes.
bool BeforeInRecord(std::string_view fileA, std::string_view fileB)
{
    const int order = CompareText1251(fileA, fileB);
    return order != 0 ? order < 0 : fileA < fileB;
}

constexpr std::uint32_t NoSlot = UINT32_MAX;

// An open-addressing table of slot numbers, keyed by one text of each slot
// without regard to letter case.  It holds no copy of the keys: keyOf gives
// a slot's key.  Each cell keeps 32 bits of its key's hash beside the slot,
// which places it again when the table grows and passes over most other
// keys without a look at their text: a few bytes per entry in all.
class TKeyTable {
public:
    template <typename TKeyOf>
    std::uint32_t Find(std::string_view key, const TKeyOf& keyOf) const
    {
        if (FCells.empty())
            return NoSlot;
        const auto hash = static_cast<std::uint32_t>(HashText1251(key));
        const std::size_t mask = FCells.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const TCell cell = FCells[i];
            if (cell.Slot == 0)
                return NoSlot;
            if (cell.Hash == hash && SameText1251(keyOf(cell.Slot - 1), key))
                return cell.Slot - 1;
        }
    }

    // Enters a slot whose key the table does not hold.
    template <typename TKeyOf>
    void Insert(std::uint32_t slot, const TKeyOf& keyOf)
    {
        if ((FCount + 1) * 10 > FCells.size() * 7) {
            std::vector<TCell> old = std::move(FCells);
            FCells.assign(std::max<std::size_t>(16, old.size() * 2), TCell{});
            for (const TCell cell : old)
                if (cell.Slot != 0)
                    Place(cell);
        }
        Place(TCell{static_cast<std::uint32_t>(HashText1251(keyOf(slot))), slot + 1});
        ++FCount;
    }

private:
    struct TCell {
        std::uint32_t Hash = 0;
        std::uint32_t Slot = 0; // slot + 1; 0 for an empty cell
    };

    void Place(TCell cell)
    {
        const std::size_t mask = FCells.size() - 1;
        std::size_t i = cell.Hash & mask;
        while (FCells[i].Slot != 0)
            i = (i + 1) & mask;
        FCells[i] = cell;
    }

    std::vector<TCell> FCells;
    std::size_t FCount = 0;
};

// The texts of the entries, one after another in blocks that never move, so
// that the record's memory grows without ever being copied.
class TTextStore {
public:
    // Stores a + b together; the position of a.
    std::uint64_t Store(std::string_view a, std::string_view b)
    {
        const std::size_t size = a.size() + b.size();
        if (FBlocks.empty() || FUsed + size > BlockSize) {
            FBlocks.push_back(std::make_unique<char[]>(std::max(BlockSize, size)));
            FUsed = 0;
        }
        char* at = FBlocks.back().get() + FUsed;
        std::copy(a.begin(), a.end(), at);
        std::copy(b.begin(), b.end(), at + a.size());
        const std::uint64_t position = (std::uint64_t{FBlocks.size() - 1} << BlockBits) | FUsed;
        FUsed += size;
        return position;
    }

    std::string_view View(std::uint64_t position, std::size_t size) const
    {
        return {FBlocks[static_cast<std::size_t>(position >> BlockBits)].get()
                    + static_cast<std::size_t>(position & (BlockSize - 1)),
                size};
    }

private:
    static constexpr unsigned BlockBits = 20;
    static constexpr std::size_t BlockSize = std::size_t{1} << BlockBits;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::size_t FUsed = 0;
};

} // namespace

struct TPictureFolderIndex::TImpl {
    struct TSlot {
        std::uint64_t At; // the reference, then the file name, in Texts
        std::uint32_t ReferenceLength;
        std::uint32_t FileLength;
    };
    enum class TEntered { New, Claimed, Refused };

    QString Folder; // empty until opened
    TTextStore Texts;
    std::vector<TSlot> Slots;
    TKeyTable ByReference; // the slots with a reference
    TKeyTable ByName;      // every slot
    // The record's order of Slots[0, Order.size()); later slots are not in it yet.
    std::vector<std::uint32_t> Order;
    // Lower-cased names of the files present that the record does not know.
    std::unordered_set<std::string> Foreign;
    std::string Pending; // lines not yet appended
    // Whether the record on disk holds every entry in its canonical form.
    bool Canonical = false;

    // While reading: whether the lines so far are the canonical text.
    bool ReadCanonical = true;
    std::uint32_t LastRead = NoSlot;

    std::string_view Reference(std::uint32_t slot) const
    {
        return Texts.View(Slots[slot].At, Slots[slot].ReferenceLength);
    }
    std::string_view File(std::uint32_t slot) const
    {
        return Texts.View(Slots[slot].At + Slots[slot].ReferenceLength, Slots[slot].FileLength);
    }
    auto ReferenceOf() const
    {
        return [this](std::uint32_t slot) { return Reference(slot); };
    }
    auto FileOf() const
    {
        return [this](std::uint32_t slot) { return File(slot); };
    }
    std::string LineOf(std::uint32_t slot) const
    {
        std::string line(Reference(slot));
        line += '=';
        line += PictureLink(File(slot));
        return line;
    }

    // Enters an entry unless its reference or name is present; an older
    // version's file is claimed by the first reference that names it.
    TEntered Enter(std::string_view reference, std::string_view file)
    {
        if (!reference.empty() && ByReference.Find(reference, ReferenceOf()) != NoSlot)
            return TEntered::Refused;
        if (const std::uint32_t held = ByName.Find(file, FileOf()); held != NoSlot) {
            if (!Reference(held).empty() || reference.empty())
                return TEntered::Refused;
            TSlot& slot = Slots[held];
            slot.At = Texts.Store(reference, File(held));
            slot.ReferenceLength = static_cast<std::uint32_t>(reference.size());
            ByReference.Insert(held, ReferenceOf());
            return TEntered::Claimed;
        }
        const auto slot = static_cast<std::uint32_t>(Slots.size());
        Slots.push_back(TSlot{Texts.Store(reference, file), static_cast<std::uint32_t>(reference.size()),
                              static_cast<std::uint32_t>(file.size())});
        ByName.Insert(slot, FileOf());
        if (!reference.empty())
            ByReference.Insert(slot, ReferenceOf());
        return TEntered::New;
    }

    // One line of the record as read, without its "\n".
    void ReadLine(std::string_view line)
    {
        const bool ended = line.ends_with('\r');
        if (ended)
            line.remove_suffix(1);
        const std::size_t separator = line.rfind(Separator);
        const std::string_view reference = line.substr(0, separator);
        std::string file;
        if (separator != std::string_view::npos && (reference.empty() || IsRecordableReference(reference)))
            file = PictureFileOfLink(line.substr(separator + 1));
        if (file.empty() || IsReservedName(file)) {
            ReadCanonical = false;
            return;
        }
        const TEntered entered = Enter(reference, file);
        if (entered != TEntered::New) {
            ReadCanonical = false;
            return;
        }
        // A valid line is its entry's line exactly (PictureFileOfLink takes
        // only the link that PictureLink makes); canonical when it ends with
        // CR LF and follows the line before in the record's order.
        const auto slot = static_cast<std::uint32_t>(Slots.size() - 1);
        if (!ended || (LastRead != NoSlot && !BeforeInRecord(File(LastRead), File(slot))))
            ReadCanonical = false;
        LastRead = slot;
    }

    // Brings Order up to every slot: the new ones sorted, then merged in.
    void CompleteOrder()
    {
        const std::size_t sorted = Order.size();
        Order.resize(Slots.size());
        std::iota(Order.begin() + static_cast<std::ptrdiff_t>(sorted), Order.end(), static_cast<std::uint32_t>(sorted));
        const auto before = [this](std::uint32_t a, std::uint32_t b) { return BeforeInRecord(File(a), File(b)); };
        std::sort(Order.begin() + static_cast<std::ptrdiff_t>(sorted), Order.end(), before);
        std::inplace_merge(Order.begin(), Order.begin() + static_cast<std::ptrdiff_t>(sorted), Order.end(), before);
    }

    void WriteCanonical()
    {
        CompleteOrder();
        std::size_t next = 0;
        std::string piece;
        WriteWholeFileInPieces(JoinPath(Folder, PictureRecordName), [&]() -> std::string_view {
            piece.clear();
            while (next < Order.size() && piece.size() < WritePieceSize) {
                piece += LineOf(Order[next++]);
                piece += LineEnd;
            }
            return piece;
        });
        Pending.clear();
        Canonical = true;
    }
};

TPictureFolderIndex::TPictureFolderIndex()
    : FImpl(std::make_unique<TImpl>())
{
}

TPictureFolderIndex::~TPictureFolderIndex() = default;
TPictureFolderIndex::TPictureFolderIndex(TPictureFolderIndex&&) noexcept = default;
TPictureFolderIndex& TPictureFolderIndex::operator=(TPictureFolderIndex&&) noexcept = default;

std::string TPictureFolderIndex::Line(const TEntry& entry)
{
    return entry.Reference + '=' + PictureLink(entry.File);
}

std::string TPictureFolderIndex::Text(std::vector<TEntry> entries)
{
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return BeforeInRecord(a.File, b.File); });
    std::string text;
    for (const TEntry& entry : entries) {
        text += Line(entry);
        text += LineEnd;
    }
    return text;
}

std::vector<TPictureFolderIndex::TEntry> TPictureFolderIndex::Parse(std::string_view text)
{
    TImpl index;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            break; // a last line without its line end was cut short
        if (end - start <= MaxLineLength)
            index.ReadLine(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<TEntry> entries;
    for (std::uint32_t slot = 0; slot < index.Slots.size(); ++slot)
        entries.push_back(TEntry{std::string(index.Reference(slot)), std::string(index.File(slot))});
    return entries;
}

TPictureFolderIndex::TOpened TPictureFolderIndex::Open(const QString& pictureFolder, const TProgress& onProgress)
{
    FImpl = std::make_unique<TImpl>();
    TImpl& index = *FImpl;
    TOpened opened;
    const QString path = JoinPath(pictureFolder, PictureRecordName);

    const TLineReading reading = ReadFileLines(
        path, MaxRecordSize, MaxLineLength, [&index](std::string_view line) { index.ReadLine(line); }, onProgress);
    bool hasRecord = reading.Status == TLinesRead::Read;
    if (reading.Status == TLinesRead::Stopped) {
        FImpl = std::make_unique<TImpl>();
        opened.Status = TOpenStatus::Stopped;
        return opened;
    }
    if (reading.Status == TLinesRead::TooLarge || reading.Status == TLinesRead::Failed) {
        // Damaged beyond reading: kept under another name, and the folder
        // goes on as one without a record.
        FImpl = std::make_unique<TImpl>();
        opened.Status = TOpenStatus::SetAside;
        opened.SetAsideAs = SetAsideAsDamaged(path);
        hasRecord = false;
    }
    TImpl& kept = *FImpl;
    kept.Folder = pictureFolder;

    for (const QString& name : FileNamesIn(pictureFolder)) {
        if (name == PictureRecordName || IsPartialFileName(name))
            continue;
        std::string bytes = ToCp1251(name);
        if (FromCp1251(bytes) != name)
            continue; // outside the code page: no picture's name can be this one
        if (IsReservedName(bytes) || kept.ByName.Find(bytes, kept.FileOf()) != NoSlot)
            continue;
        // Without a record the folder is an older version's: its pictures
        // go to the first picture that claims their names.  With one, a
        // file it does not know is none of ours and is never replaced.
        if (!hasRecord && IsSafePictureFileName(bytes))
            kept.Enter({}, bytes);
        else
            kept.Foreign.insert(LowerCase1251(bytes));
    }

    const bool canonical = hasRecord && kept.ReadCanonical && reading.LongLines == 0 && !reading.Unterminated;
    if (canonical) {
        kept.Order.resize(kept.Slots.size());
        std::iota(kept.Order.begin(), kept.Order.end(), 0u);
    }
    // A record with another name too is written afresh, so that no line is
    // ever appended to a file elsewhere.
    if (!canonical || LinkCount(path) > 1)
        kept.WriteCanonical();
    kept.Canonical = true;
    return opened;
}

bool TPictureFolderIndex::IsOpen() const
{
    return !FImpl->Folder.isEmpty();
}

const QString& TPictureFolderIndex::PictureFolder() const
{
    return FImpl->Folder;
}

std::size_t TPictureFolderIndex::Count() const
{
    return FImpl->Slots.size();
}

std::optional<std::string> TPictureFolderIndex::FileOf(std::string_view reference) const
{
    const std::uint32_t slot = FImpl->ByReference.Find(reference, FImpl->ReferenceOf());
    if (slot == NoSlot)
        return std::nullopt;
    return std::string(FImpl->File(slot));
}

bool TPictureFolderIndex::HeldAgainst(std::string_view name, std::string_view reference) const
{
    if (IsReservedName(name))
        return true;
    if (const std::uint32_t held = FImpl->ByName.Find(name, FImpl->FileOf()); held != NoSlot) {
        const std::string_view holder = FImpl->Reference(held);
        if (holder.empty())
            return !IsRecordableReference(reference); // only a picture that can be recorded takes it
        return !SameText1251(holder, reference);
    }
    return FImpl->Foreign.contains(LowerCase1251(name));
}

void TPictureFolderIndex::Record(std::string_view reference, const std::string& name)
{
    TImpl& index = *FImpl;
    if (!IsRecordableReference(reference) || !IsOpen() || IsReservedName(name))
        return;
    if (index.Enter(reference, name) == TImpl::TEntered::Refused)
        return;
    index.Pending += reference;
    index.Pending += '=';
    index.Pending += PictureLink(name);
    index.Pending += LineEnd;
}

void TPictureFolderIndex::Flush()
{
    TImpl& index = *FImpl;
    if (index.Pending.empty())
        return;
    index.Canonical = false;
    AppendToFile(JoinPath(index.Folder, PictureRecordName), index.Pending);
    index.Pending.clear();
}

void TPictureFolderIndex::Save()
{
    TImpl& index = *FImpl;
    if (!IsOpen() || (index.Canonical && index.Pending.empty()))
        return;
    index.WriteCanonical();
}

void TPictureFolderIndex::ForEachEntry(
    const std::function<void(std::string_view reference, std::string_view file)>& visit) const
{
    for (std::uint32_t slot = 0; slot < FImpl->Slots.size(); ++slot)
        visit(FImpl->Reference(slot), FImpl->File(slot));
}

std::vector<TPictureFolderIndex::TEntry> TPictureFolderIndex::Entries() const
{
    std::vector<TEntry> entries;
    entries.reserve(Count());
    ForEachEntry([&entries](std::string_view reference, std::string_view file) {
        entries.push_back(TEntry{std::string(reference), std::string(file)});
    });
    return entries;
}

} // namespace kelvo
