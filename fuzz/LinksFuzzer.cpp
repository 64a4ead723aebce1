// Fuzz target: the links between the saved articles.
//
// Read as a page of an article, the input's links pointed into the copy
// must differ from the input only inside the HREF values of its A and AREA
// tags, name the same places as before (the same targets), and point the
// same way when pointed again.  Its title must be one line within the
// bound.  Read as the library's record, the input may give only articles of
// the section table, and the record written from them must read back as
// the same record.
#include "FuzzSupport.h"

#include "library/ArticleLinks.h"
#include "library/LibraryRecord.h"
#include "page/LinkValues.h"
#include "page/PageTitle.h"

#include <string>

using namespace kelvo;
using namespace kelvo::fuzz;

namespace {

const TArticle Self{0, 12};

// Which articles the folder holds: a fixed half of them.
const TFolderHoldings Holdings{[](TArticle a) { return ((a.Key() * 0x9E3779B97F4A7C15ull) >> 63) != 0; },
                               [](int section) { return section % 2 == 0; }};

// The bytes of the page outside its HREF values.
std::string Outside(std::string_view page)
{
    std::string outside;
    std::size_t from = 0;
    for (const TLinkValue& value : FindLinkValues(page)) {
        outside.append(page.substr(from, value.Begin - from));
        outside += '\0';
        from = value.End;
    }
    outside.append(page.substr(from));
    return outside;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareProgramState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = AsText(data, size);
    const TLinkSite site{std::string(FuzzBaseAddress), {"http://old.example:81"}};

    const TPointedPage pointed = PointArticleLinks(input, Self, Holdings, site);
    const std::string page = pointed.Changed ? pointed.Page : std::string(input);
    if (Outside(page) != Outside(input))
        PropertyBroken("pointing changed bytes outside the links", page);
    const TPointedPage again = PointArticleLinks(page, Self, Holdings, site);
    if (again.Changed)
        PropertyBroken("pointing a pointed page changed it again", again.Page);
    if (again.Targets != pointed.Targets)
        PropertyBroken("pointing changed the places the links name", page);

    const std::string title = PageTitle(input);
    if (title.size() > MaxTitleSize)
        PropertyBroken("a title beyond the bound", title);
    for (const char c : title)
        if (static_cast<unsigned char>(c) < 32)
            PropertyBroken("a control byte in a title", title);

    const TLibraryRecord record = TLibraryRecord::Parse(input);
    const std::string text = record.Text();
    if (TLibraryRecord::Parse(text).Text() != text)
        PropertyBroken("the record does not read back as itself", text);
    return 0;
}
