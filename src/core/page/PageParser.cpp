#include "page/PageParser.h"

#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "text/Cp1251.h"
#include "text/Numbers.h"

#include <cstddef>
#include <cstring>
#include <variant>

namespace kelvo {

namespace {

// True when reference lies on the site: a path from the site's root, or an
// address under the site base address (the base followed by "/", so that a
// longer host name, a port or a user name after the base is not taken for
// the site).
bool OnSite(std::string_view reference)
{
    if (reference.starts_with('/'))
        return true;
    const std::string& base = SiteBaseAddress();
    return !base.empty() && reference.size() > base.size() && reference.starts_with(base)
           && reference[base.size()] == '/';
}

} // namespace

TPageParser::TPageParser()
{
    LoadMasks();
}

void TPageParser::LoadMasks()
{
    FMasks.clear();
    if (!Settings)
        return;
    for (int i = 0; i < PictureTypeCount; ++i)
        if (Settings->Pictures.Contains(i))
            FMasks.emplace_back(PictureMasks[static_cast<std::size_t>(i)]);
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
        // The line ends at the first carriage return or line feed.
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
        if (cr)
            stop = cr;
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
    LoadLines();
    FParser.Parse();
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
        if (Percent - reported > 4 || Percent == 100) {
            reported = Percent;
            if (OnProgress)
                OnProgress(*this);
        }
    }
}

bool TPageParser::Listed(const std::string& reference)
{
    if (FListedFor != PictureList || FListed.size() != PictureList->size()) {
        FListed.clear();
        for (const std::string& entry : *PictureList)
            FListed.insert(LowerCase1251(entry));
        FListedFor = PictureList;
    }
    return FListed.contains(LowerCase1251(reference));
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
    if (s.empty() || Listed(s) || !OnSite(s) || s.find('?') != std::string::npos || !IsPictureName(s))
        return;
    FListed.insert(LowerCase1251(s));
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
