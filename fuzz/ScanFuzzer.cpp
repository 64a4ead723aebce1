// Fuzz target: the tokenizer and the page scanner over any bytes.
//
// Beyond not crashing, every reference the scanner accepts must satisfy its
// acceptance rules, checked here on their own terms: not empty, no quote
// characters, a path from the site's root or an address under the site base
// address followed by "/", no "?", a file name whose lower-case form matches
// the mask of an enabled picture type, and no two equal ignoring letter
// case.  The scan runs with every picture type and with the types that the
// input's last byte names; a scan cancelled at its first report keeps a
// beginning of the full list; the scanner's one pass gives the references
// and reports of the walk over the tokenizer's elements; and the
// tokenizer's tags have upper-case names without blanks and non-empty
// parameters.
#include "FuzzSupport.h"

#include "support/ElementWalk.h"

#include "page/HtmlParser.h"
#include "page/PageParser.h"
#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace kelvo;
using namespace kelvo::fuzz;

namespace {

bool HasAsciiLowerCase(std::string_view text)
{
    for (const char c : text)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

// The file name of the reference in lower case ends in ".<type>" for an
// enabled type (a mask "*.gif" matches exactly such names).
bool MatchesEnabledType(const std::string& reference, TPictureSet types)
{
    const std::size_t slash = reference.rfind('/');
    std::string name = slash == std::string::npos ? reference : reference.substr(slash + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::string_view Endings[] = {".gif", ".jpg", ".png"};
    for (int i = 0; i < PictureTypeCount; ++i)
        if (types.Contains(i) && name.ends_with(Endings[i]))
            return true;
    return false;
}

void CheckAccepted(const std::vector<std::string>& list, TPictureSet types)
{
    const std::string siteRoot = std::string(FuzzBaseAddress) + "/";
    std::set<std::string> seen;
    for (const std::string& reference : list) {
        if (reference.empty())
            PropertyBroken("an accepted reference is empty", reference);
        if (reference.find_first_of("'\"") != std::string::npos)
            PropertyBroken("an accepted reference holds a quote character", reference);
        if (!reference.starts_with('/') && !reference.starts_with(siteRoot))
            PropertyBroken("an accepted reference lies off the site", reference);
        if (reference.find('?') != std::string::npos)
            PropertyBroken("an accepted reference has a query", reference);
        if (!MatchesEnabledType(reference, types))
            PropertyBroken("an accepted reference is no picture of an enabled type", reference);
        if (!seen.insert(LowerCase1251(reference)).second)
            PropertyBroken("a reference is accepted twice (ignoring letter case)", reference);
    }
}

void CheckTokens(std::string_view text)
{
    THTMLParser parser;
    text = text.substr(0, text.find('\0'));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            parser.Lines.push_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    parser.Parse();
    for (const THTMLElement& element : parser.Elements) {
        const THTMLTag* tag = std::get_if<THTMLTag>(&element);
        if (!tag)
            continue;
        if (HasAsciiLowerCase(tag->Name) || tag->Name.find(' ') != std::string_view::npos)
            PropertyBroken("a tag name is not upper case or holds a blank", tag->RawText);
        for (const THTMLParam& param : tag->Params) {
            if (param.RawText.empty())
                PropertyBroken("a tag has an empty parameter", tag->RawText);
            if (HasAsciiLowerCase(param.Name))
                PropertyBroken("a parameter name is not upper case", param.RawText);
            if (param.Value.size() > param.RawText.size())
                PropertyBroken("a parameter value is longer than the parameter", param.RawText);
        }
    }
}

std::vector<std::string> Scan(const std::string& page, TPictureSet types, bool cancelAtFirstReport)
{
    std::vector<std::string> list{"left over from an earlier page"};
    TPageParser parser(PictureMasksOf(types), std::string(FuzzBaseAddress));
    parser.Stream = &page;
    parser.PictureList = &list;
    std::int32_t lastPercent = 0;
    parser.OnProgress = [&](TPageParser& sender) {
        if (sender.Percent < lastPercent || sender.Percent > 100)
            PropertyBroken("the scan's percentage goes back or beyond 100", page);
        lastPercent = sender.Percent;
        if (cancelAtFirstReport)
            sender.Cancel();
    };
    parser.Scan();
    CheckAccepted(list, types);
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
    CheckTokens(page);

    const std::vector<std::string> everyType = PictureMasksOf(TPictureSet::Of({0, 1, 2}));
    if (test::Scanned(page, everyType, std::string(FuzzBaseAddress))
        != test::WalkElements(page, everyType, std::string(FuzzBaseAddress)))
        PropertyBroken("the scan differs from the walk over the tokenizer's elements", page);
    const std::vector<std::string> all = Scan(page, TPictureSet::Of({0, 1, 2}), false);
    const std::vector<std::string> cut = Scan(page, TPictureSet::Of({0, 1, 2}), true);
    if (cut.size() > all.size() || !std::equal(cut.begin(), cut.end(), all.begin()))
        PropertyBroken("a cancelled scan does not keep a beginning of the full list", page);

    TPictureSet some;
    const unsigned bits = size == 0 ? 0u : static_cast<unsigned char>(page.back());
    for (int i = 0; i < PictureTypeCount; ++i)
        if (bits & (1u << i))
            some.Include(i);
    const std::vector<std::string> chosen = Scan(page, some, false);
    if (some.Empty() && !chosen.empty())
        PropertyBroken("a scan without picture types accepts a reference", chosen.front());
    return 0;
}
