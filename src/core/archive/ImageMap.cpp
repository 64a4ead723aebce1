#include "archive/ImageMap.h"

#include "text/Cp1251.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo {

namespace {

struct TEntry {
    std::string Name;
    std::string Value;
    std::string Line; // Name + "=" + Value, the text the order compares
};

// True when a comes before b in the map's order: lines compared without
// regard to letter case; lines that differ only in letter case (spellings
// of one name) by their bytes.
bool Before(const TEntry& a, const TEntry& b) noexcept
{
    const int order = CompareText1251(a.Line, b.Line);
    return order != 0 ? order < 0 : a.Line < b.Line;
}

std::size_t LineHash(std::string_view line)
{
    return std::hash<std::string>()(LowerCase1251(line));
}

// Keeps in slot the entry that comes first in the map's order.
void KeepFirst(const TEntry*& slot, const TEntry* candidate) noexcept
{
    if (!slot || Before(*candidate, *slot))
        slot = candidate;
}

// A byte trie over the exact name bytes.  A chain that only one name runs
// through is not spelt out node by node: its last branching node keeps the
// rest of that name as a tail, which moves down one level when a second name
// arrives there.  So the nodes stay about as many as the names, however long
// the names are.
class TNameIndex {
public:
    TNameIndex() { Clear(); }

    void Clear()
    {
        FNodes.assign(1, TNode{});
        FFirstBytes.fill(false);
    }

    void Insert(std::string_view name, const TEntry* entry)
    {
        if (name.empty())
            return; // an empty name replaces nothing
        FFirstBytes[static_cast<unsigned char>(name.front())] = true;
        std::uint32_t node = 0;
        std::size_t depth = 0;
        for (;;) {
            if (depth == name.size()) {
                KeepFirst(FNodes[node].Entry, entry);
                return;
            }
            if (FNodes[node].TailEntry) {
                if (FNodes[node].Tail == name.substr(depth)) {
                    KeepFirst(FNodes[node].TailEntry, entry);
                    return;
                }
                PushTailDown(node);
            }
            const unsigned char byte = static_cast<unsigned char>(name[depth]);
            const std::uint32_t child = Child(node, byte);
            if (child == 0) {
                if (FNodes[node].Children.empty()) {
                    FNodes[node].Tail = std::string(name.substr(depth));
                    FNodes[node].TailEntry = entry;
                } else {
                    Hang(NewChild(node, byte), name.substr(depth + 1), entry);
                }
                return;
            }
            node = child;
            ++depth;
        }
    }

    const TEntry* LongestAt(std::string_view text, std::size_t& length) const
    {
        const TEntry* best = nullptr;
        std::uint32_t node = 0;
        std::size_t depth = 0;
        for (;;) {
            const TNode& here = FNodes[node];
            if (here.Entry) {
                best = here.Entry;
                length = depth;
            }
            if (here.TailEntry) {
                if (text.substr(depth).starts_with(here.Tail)) {
                    best = here.TailEntry;
                    length = depth + here.Tail.size();
                }
                return best;
            }
            if (depth == text.size())
                return best;
            node = Child(node, static_cast<unsigned char>(text[depth]));
            if (node == 0)
                return best;
            ++depth;
        }
    }

    bool CanBegin(char c) const noexcept { return FFirstBytes[static_cast<unsigned char>(c)]; }

private:
    struct TNode {
        std::vector<std::pair<unsigned char, std::uint32_t>> Children; // sorted by byte
        std::string Tail; // with TailEntry: the rest of one name; never with children
        const TEntry* TailEntry = nullptr;
        const TEntry* Entry = nullptr; // the name that ends at this node
    };

    // The child of node for byte, or 0 (the root is nobody's child).
    std::uint32_t Child(std::uint32_t node, unsigned char byte) const noexcept
    {
        const auto& children = FNodes[node].Children;
        const auto it = std::lower_bound(
            children.begin(), children.end(), byte,
            [](const std::pair<unsigned char, std::uint32_t>& c, unsigned char b) { return c.first < b; });
        return (it != children.end() && it->first == byte) ? it->second : 0;
    }

    std::uint32_t NewChild(std::uint32_t node, unsigned char byte)
    {
        const auto index = static_cast<std::uint32_t>(FNodes.size());
        FNodes.emplace_back(); // may move the nodes: index again below
        auto& children = FNodes[node].Children;
        const auto it = std::lower_bound(
            children.begin(), children.end(), byte,
            [](const std::pair<unsigned char, std::uint32_t>& c, unsigned char b) { return c.first < b; });
        children.insert(it, {byte, index});
        return index;
    }

    // Gives a fresh node the name whose rest below it is rest.
    void Hang(std::uint32_t node, std::string_view rest, const TEntry* entry)
    {
        if (rest.empty()) {
            FNodes[node].Entry = entry;
        } else {
            FNodes[node].Tail = std::string(rest);
            FNodes[node].TailEntry = entry;
        }
    }

    void PushTailDown(std::uint32_t node)
    {
        std::string tail = std::move(FNodes[node].Tail);
        const TEntry* entry = FNodes[node].TailEntry;
        FNodes[node].Tail.clear();
        FNodes[node].TailEntry = nullptr;
        const std::uint32_t child = NewChild(node, static_cast<unsigned char>(tail.front()));
        Hang(child, std::string_view(tail).substr(1), entry);
    }

    std::vector<TNode> FNodes;
    std::array<bool, 256> FFirstBytes{};
};

} // namespace

struct TImageMap::TImpl {
    // Every entry, in the order in which it was added.
    std::vector<std::unique_ptr<TEntry>> Entries;
    // The entries in the map's order; the ones added since it was last
    // asked for are sorted and merged in then, so that adding n entries
    // costs n log n, not one shift of the whole list per entry.
    mutable std::vector<const TEntry*> Ordered;
    // Lines by the hash of their lower-case form, for refusing equal lines.
    std::unordered_multimap<std::size_t, const TEntry*> ByLineHash;
    std::unordered_map<std::string, const TEntry*> ByLowerName;
    TNameIndex Names;

    const std::vector<const TEntry*>& InOrder() const
    {
        const std::size_t sorted = Ordered.size();
        if (sorted == Entries.size())
            return Ordered;
        for (std::size_t i = sorted; i < Entries.size(); ++i)
            Ordered.push_back(Entries[i].get());
        const auto before = [](const TEntry* a, const TEntry* b) { return Before(*a, *b); };
        const auto added = Ordered.begin() + static_cast<std::ptrdiff_t>(sorted);
        std::sort(added, Ordered.end(), before);
        std::inplace_merge(Ordered.begin(), added, Ordered.end(), before);
        return Ordered;
    }

    void Enter(std::unique_ptr<TEntry> entry, std::size_t lineHash)
    {
        const TEntry* added = entry.get();
        Entries.push_back(std::move(entry));
        ByLineHash.emplace(lineHash, added);
        KeepFirst(ByLowerName[LowerCase1251(added->Name)], added);
        Names.Insert(added->Name, added);
    }
};

TImageMap::TImageMap()
    : FImpl(std::make_unique<TImpl>())
{
}

TImageMap::~TImageMap() = default;

void TImageMap::Clear()
{
    FImpl->Entries.clear();
    FImpl->Ordered.clear();
    FImpl->ByLineHash.clear();
    FImpl->ByLowerName.clear();
    FImpl->Names.Clear();
}

bool TImageMap::Add(const std::string& name, const std::string& value)
{
    auto entry = std::make_unique<TEntry>(TEntry{name, value, name + '=' + value});
    const std::size_t hash = LineHash(entry->Line);
    const auto [first, last] = FImpl->ByLineHash.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (SameText1251(it->second->Line, entry->Line))
            return false;
    FImpl->Enter(std::move(entry), hash);
    return true;
}

bool TImageMap::AddSpelling(const std::string& name, const std::string& value)
{
    std::size_t length = 0;
    if (name.empty() || (FImpl->Names.LongestAt(name, length) && length == name.size()))
        return false;
    auto entry = std::make_unique<TEntry>(TEntry{name, value, name + '=' + value});
    const std::size_t hash = LineHash(entry->Line);
    FImpl->Enter(std::move(entry), hash);
    return true;
}

const std::string* TImageMap::Find(std::string_view name) const
{
    const auto it = FImpl->ByLowerName.find(LowerCase1251(name));
    return it == FImpl->ByLowerName.end() ? nullptr : &it->second->Value;
}

std::size_t TImageMap::Count() const
{
    return FImpl->Entries.size();
}

std::string TImageMap::Line(std::size_t i) const
{
    return FImpl->InOrder().at(i)->Line;
}

std::string TImageMap::Text() const
{
    std::size_t size = 0;
    for (const auto& entry : FImpl->Entries)
        size += entry->Line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const TEntry* entry : FImpl->InOrder()) {
        text += entry->Line;
        text += "\r\n";
    }
    return text;
}

const std::string* TImageMap::LongestNameAt(std::string_view text, std::size_t& nameLength) const
{
    const TEntry* entry = FImpl->Names.LongestAt(text, nameLength);
    return entry ? &entry->Value : nullptr;
}

bool TImageMap::CanBeginName(char c) const noexcept
{
    return FImpl->Names.CanBegin(c);
}

} // namespace kelvo
