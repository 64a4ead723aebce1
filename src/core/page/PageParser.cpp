#include "page/PageParser.h"

#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace kelvo {

// A path from the site's root, or an address under the site base address
// (the base followed by "/", so that a longer host name, a port or a user
// name after the base is not taken for the site).
bool TPageParser::OnSite(std::string_view reference) const
{
    if (reference.starts_with('/'))
        return true;
    const std::string& base = FSiteBaseAddress;
    return !base.empty() && reference.size() > base.size() && reference.starts_with(base)
        && reference[base.size()] == '/';
}

TPageParser::TPageParser(std::vector<std::string> masks, std::string siteBaseAddress)
    : FMasks(std::move(masks))
    , FSiteBaseAddress(std::move(siteBaseAddress))
{
}

void TPageParser::Cancel()
{
    FCancelled = true;
}

// What the walk needs of a page's elements, taken while the page is split:
// which elements are tags without parameters (the walk passes over them),
// and the values of the SRC parameters of IMG tags and the BACKGROUND
// parameters of TD tags, with the places of their tags.
class TPageParser::TTagCollector final : public THTMLTagReader {
    // Whether the tag's raw text may hold a parameter with that name: a
    // parameter begins after a blank, and its name ends at its first "=",
    // so the raw text has a blank, the name in any letter case and "=" in
    // a row.  Most tags have none, and are not split into parameters.
    static bool MayHaveParam(std::string_view raw, std::string_view upperName)
    {
        const std::size_t length = upperName.size();
        for (std::size_t equals = length + 1; equals < raw.size(); ++equals)
            if (raw[equals] == '=' && raw[equals - length - 1] == ' '
                && IsUpperName(raw.substr(equals - length, length), upperName))
                return true;
        return false;
    }

public:
    explicit TTagCollector(TPageParser& scanner)
        : FScanner(scanner)
    {
    }

    struct TValue {
        std::size_t Element; // counting from 1
        std::size_t Begin;
        std::size_t Size;
    };

    void Tag(std::size_t index, std::string_view raw) override
    {
        // Names are short: plain loops beat a library search here.
        const char* const first = raw.data();
        const char* const end = first + raw.size();
        const char* blank = first;
        while (blank < end && *blank != ' ')
            ++blank;
        const char* param = blank;
        while (param < end && *param == ' ')
            ++param;
        if (param == end) {
            if (index / 64 >= FWithoutParams.size())
                FWithoutParams.resize(index / 64 + 1);
            FWithoutParams[index / 64] |= std::uint64_t{1} << (index % 64);
            return;
        }
        const std::string_view name(first, static_cast<std::size_t>(blank - first));
        using namespace std::string_view_literals;
        const std::string_view wanted = IsUpperName(name, "IMG"sv) ? "SRC"sv
            : IsUpperName(name, "TD"sv)                            ? "BACKGROUND"sv
                                                                   : std::string_view();
        if (wanted.empty() || !MayHaveParam(raw, wanted))
            return;
        ForEachParam(raw, [&](std::string_view param) {
            const THTMLParamText parts = SplitParam(param);
            if (parts.Value.empty() || !IsUpperName(parts.Name, wanted))
                return;
            FValues.push_back(TValue{index + 1, FBytes.size(), parts.Value.size()});
            FBytes.append(parts.Value);
        });
    }
    bool WhileSplitting() override
    {
        if (FScanner.OnPump)
            FScanner.OnPump(FScanner);
        return !FScanner.FCancelled;
    }

    // Whether the k-th element (from 1) counts: every element but a tag
    // without parameters.
    bool Counts(std::size_t k) const
    {
        const std::size_t index = k - 1;
        return index / 64 >= FWithoutParams.size()
            || !(FWithoutParams[index / 64] & (std::uint64_t{1} << (index % 64)));
    }
    const std::vector<TValue>& Values() const { return FValues; }
    std::string_view Value(const TValue& value) const
    {
        return std::string_view(FBytes).substr(value.Begin, value.Size);
    }
    std::size_t Elements = 0;

private:
    TPageParser& FScanner;
    std::vector<std::uint64_t> FWithoutParams; // a bit per element
    std::vector<TValue> FValues;
    std::string FBytes;
};

void TPageParser::Scan()
{
    FCancelled = false;
    if (PictureList)
        PictureList->clear();
    if (SpellingList)
        SpellingList->clear();
    FSpellings.clear();
    FListedFor = nullptr;
    Percent = 0;
    if (!Stream)
        return;
    TTagCollector tags(*this);
    const std::optional<std::size_t> elements = SplitTags(*Stream, tags);
    if (!elements || FCancelled)
        return;
    tags.Elements = *elements;
    Walk(tags);
}

void TPageParser::Walk(const TTagCollector& tags)
{
    // The elements are walked in order: each that counts adds its
    // references, sets Percent to its place in per cent and is reported
    // when that has risen by 5 or more since the last report, or has
    // reached 100 (once).  Percent only grows with the place, so the walk
    // goes from one report to the next: the first element that counts at
    // or after the first place whose per cent reaches the next step.
    const std::size_t count = tags.Elements;
    const auto percentAt = [count](std::size_t k) {
        return static_cast<std::int32_t>(RoundHalfEven(std::uint64_t{k} * 100u, count));
    };
    const std::vector<TTagCollector::TValue>& values = tags.Values();
    std::size_t nextValue = 0;
    const auto addUpTo = [&](std::size_t k) {
        for (; nextValue < values.size() && values[nextValue].Element <= k; ++nextValue)
            AddReference(tags.Value(values[nextValue]));
    };
    std::int32_t reported = 0;
    std::size_t from = 1;
    while (reported != 100) {
        const std::int32_t step = std::min<std::int32_t>(reported + 5, 100);
        // The first place at or after from whose per cent reaches step.
        std::size_t low = from;
        std::size_t high = count + 1;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (percentAt(middle) >= step)
                high = middle;
            else
                low = middle + 1;
        }
        std::size_t k = low;
        while (k <= count && !tags.Counts(k))
            ++k;
        if (k > count)
            break;
        addUpTo(k);
        Percent = percentAt(k);
        reported = Percent;
        if (OnProgress)
            OnProgress(*this);
        if (FCancelled)
            return;
        from = k + 1;
    }
    addUpTo(count);
    std::size_t last = count;
    while (last > 0 && !tags.Counts(last))
        --last;
    if (last > 0)
        Percent = percentAt(last);
}

const std::string* TPageParser::Listed(const std::string& lowerReference)
{
    if (FListedFor != PictureList || FListed.size() != PictureList->size()) {
        FListed.clear();
        for (std::size_t i = 0; i < PictureList->size(); ++i)
            FListed.emplace(LowerCase1251((*PictureList)[i]), i);
        FListedFor = PictureList;
    }
    const auto it = FListed.find(lowerReference);
    return it == FListed.end() || it->second >= PictureList->size() ? nullptr : &(*PictureList)[it->second];
}

void TPageParser::AddReference(std::string_view value)
{
    if (!PictureList)
        return;
    std::string s;
    s.reserve(value.size());
    for (const char c : value)
        if (c != '\'' && c != '"')
            s.push_back(c);
    if (s.empty())
        return;
    std::string lower = LowerCase1251(s);
    if (const std::string* listed = Listed(lower)) {
        // Another spelling of a listed reference: nothing to fetch, but the
        // page's rewrite has to know it.
        if (SpellingList && *listed != s && OnSite(s) && FSpellings.insert(s).second)
            SpellingList->push_back(std::move(s));
        return;
    }
    if (!OnSite(s) || s.find('?') != std::string::npos || !IsPictureName(s))
        return;
    FListed.emplace(std::move(lower), PictureList->size());
    PictureList->push_back(std::move(s));
}

bool TPageParser::IsPictureName(std::string_view reference) const
{
    if (FMasks.empty())
        return false;
    const std::string name = AsciiLowerCase(ExtractUrlFileName(reference));
    for (const std::string& mask : FMasks)
        if (WildcardMatch(name, mask))
            return true;
    return false;
}

bool WildcardMatch(std::string_view text, std::string_view pattern)
{
    // Walks both from the left; on a mismatch after a "*" the "*" takes one
    // more character and the rest of the pattern tries again from there.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t star = std::string_view::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace kelvo
