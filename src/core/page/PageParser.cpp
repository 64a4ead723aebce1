#include "page/PageParser.h"

#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <cstddef>
#include <variant>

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

void TPageParser::LoadLines()
{
    std::vector<std::string_view>& lines = FParser.Lines;
    if (!Stream)
        return;
    std::string_view text = *Stream;
    text = text.substr(0, text.find('\0'));
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // The line ends at the first carriage return or line feed; the search
        // never looks past that break, so every kind of line end costs the
        // same single pass over the page.
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        lines.emplace_back(p, static_cast<std::size_t>(stop - p));
        if (stop == end)
            break;
        p = stop + 1;
        if (*stop == '\r' && p < end && *p == '\n')
            ++p;
    }
}

void TPageParser::Scan()
{
    FCancelled = false;
    FParser.Lines.clear();
    // A scanner that scans again walks only the page it has now.
    FParser.Clear();
    if (PictureList)
        PictureList->clear();
    if (SpellingList)
        SpellingList->clear();
    FSpellings.clear();
    LoadLines();
    FParser.OnWhileParsing = [this] {
        if (OnPump)
            OnPump(*this);
        return !FCancelled;
    };
    FParser.Parse();
    FParser.OnWhileParsing = nullptr;
    FParser.Lines.clear();

    Percent = 0;
    if (PictureList)
        PictureList->clear();
    FListedFor = nullptr;
    std::int32_t reported = 0;

    const std::vector<THTMLElement>& elements = FParser.Elements;
    const std::size_t count = elements.size();
    for (std::size_t k = 1; k <= count; ++k) {
        if (FCancelled)
            break;
        if (const THTMLTag* tag = std::get_if<THTMLTag>(&elements[k - 1])) {
            if (tag->Params.empty())
                continue;
            const char* wanted = tag->Name == "IMG" ? "SRC" : tag->Name == "TD" ? "BACKGROUND" : nullptr;
            if (wanted)
                for (const THTMLParam& param : tag->Params)
                    if (param.Name == wanted && !param.Value.empty())
                        AddReference(param.Value);
        }
        Percent = static_cast<std::int32_t>(RoundHalfEven(std::uint64_t{k} * 100u, count));
        // 100 is reported once: the elements of the last half per cent all
        // round to it.
        if (Percent - reported > 4 || (Percent == 100 && reported != 100)) {
            reported = Percent;
            if (OnProgress)
                OnProgress(*this);
        }
    }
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
