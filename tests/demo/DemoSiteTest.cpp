// The demo site over HTTP and through its static rule functions.
#include "demo/DemoSite.h"
#include "demo/DemoPictures.h"

#include "settings/Settings.h"
#include "text/Cp1251.h"

#include <httplib.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using kelvo::demo::TDemoSite;
using kelvo::demo::TPictureReference;

namespace {

// The rule exactly as --help states it.
int SectionByStatedRule(std::uint32_t n)
{
    // The arithmetic must stay in 32 unsigned bits: the products wrap modulo 2^32, and a wider
    // type would give other sections.
    std::uint32_t h = n;
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    // r is 0 to 99, so the limits below read as percentages: 20 absent, 30 for section 0, 20 for
    // section 1, 15 for section 6, and 15 shared by the other seven.
    const std::uint32_t r = h % 100;
    if (r < 20)
        return -1;
    if (r < 50)
        return 0;
    if (r < 70)
        return 1;
    if (r < 85)
        return 6;
    constexpr int rest[] = {2, 3, 4, 5, 7, 8, 9};
    // Pairs of r share a section: 85 and 86 give index 0, section 2; 93 and 94 give index 4,
    // section 7. For r = 99 the quotient is 7, one past the table, so it is held at 6 and section
    // 9 gets three values, 97 to 99.
    return rest[(r - 85) / 2 < 7 ? (r - 85) / 2 : 6];
}

std::uint32_t FirstNumberIn(int section, std::uint32_t from = 1)
{
    for (std::uint32_t n = from;; ++n)
        if (TDemoSite::PageSection(n) == section)
            return n;
}

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The literals here are UTF-8 while the pages are windows-1251, so expected Russian text is
// converted before it is looked for in a page.
std::string Cp(const char* utf8)
{
    return kelvo::ToCp1251(QString::fromUtf8(utf8));
}

// The IMG SRC and TD BACKGROUND values of a page, found independently of
// the generator: tags may run over lines, names in any letter case.
std::vector<std::string> AttributeValues(const std::string& page)
{
    // [^>]* also matches line breaks, which lets a tag run over several lines. The \s after the
    // name keeps longer tag names that merely begin with TD or IMG out.
    static const std::regex tag(R"(<(IMG|TD)\s[^>]*>)", std::regex::icase);
    // The value is a double-quoted, a single-quoted or a bare word, and its quotes stay in the
    // second group: <IMG SRC='/a.gif' BORDER=0> gives '/a.gif' with both quotes, the form that Raw
    // has. The start or blank demanded before the name keeps an attribute such as LOWSRC from
    // counting as SRC.
    static const std::regex attr(R"((?:^|\s)(SRC|BACKGROUND)=("[^"]*"|'[^']*'|[^\s>]+))", std::regex::icase);
    std::vector<std::string> values;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it) {
        // The inner iterator refers to this string while it runs, so the tag needs a named copy; a
        // temporary would be gone after the first match.
        const std::string text = (*it)[0].str();
        const bool img = kelvo::AsciiUpperCase((*it)[1].str()) == "IMG";
        for (auto a = std::sregex_iterator(text.begin(), text.end(), attr); a != std::sregex_iterator(); ++a) {
            const std::string name = kelvo::AsciiUpperCase((*a)[1].str());
            if ((img && name == "SRC") || (!img && name == "BACKGROUND"))
                values.push_back((*a)[2].str());
        }
    }
    return values;
}

// Holds one running site for the whole suite, so the server is started once, on a free port, and
// its request log is shared by the tests. A test that reads the log has to clear it first.
class DemoSiteServer : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Site = new TDemoSite;
        ASSERT_TRUE(Site->Start(0));
    }
    static void TearDownTestSuite()
    {
        delete Site;
        Site = nullptr;
    }

    // Each call makes a new client and so a new connection. The result is false when no response
    // came at all; a 404 is still a result, which is why callers check both it and the status.
    static httplib::Result Get(const std::string& target)
    {
        httplib::Client client("127.0.0.1", Site->Port());
        return client.Get(target.c_str());
    }

    static TDemoSite* Site;
};
TDemoSite* DemoSiteServer::Site = nullptr;

} // namespace

// Compares the site's rule with the separate copy above at both ends of the number range, and
// checks the numbers just outside it.
TEST(DemoSiteRule, SectionFollowsTheStatedRuleEverywhere)
{
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 1; n <= 20000; ++n)
        numbers.push_back(n);
    // n can step past LastNumber and end the loop, because LastNumber is below the largest 32-bit
    // value.
    for (std::uint32_t n = TDemoSite::LastNumber - 2000; n <= TDemoSite::LastNumber; ++n)
        numbers.push_back(n);
    for (std::uint32_t n : numbers)
        ASSERT_EQ(TDemoSite::PageSection(n), SectionByStatedRule(n)) << n;
    EXPECT_EQ(TDemoSite::PageSection(0), TDemoSite::NoSection);
    EXPECT_EQ(TDemoSite::PageSection(TDemoSite::LastNumber + 1), TDemoSite::NoSection);
    EXPECT_EQ(TDemoSite::PageSection(0xFFFFFFFFU), TDemoSite::NoSection);
    // A number is present in the section that PageSection names and in no other.
    for (std::uint32_t n = 1; n <= 200; ++n)
        for (int s = 0; s < kelvo::SectionCount; ++s)
            ASSERT_EQ(TDemoSite::IsPresent(s, n), TDemoSite::PageSection(n) == s);
}

TEST(DemoSiteRule, AllSectionsOccurAndTheDefaultOnesAreCommon)
{
    std::vector<int> count(kelvo::SectionCount + 1, 0);
    constexpr int Total = 100000;
    for (std::uint32_t n = 1; n <= Total; ++n) {
        const int s = TDemoSite::PageSection(n);
        ++count[s == TDemoSite::NoSection ? kelvo::SectionCount : s];
    }
    // The rule makes 20 of 100 numbers absent, about 20000 here; anything between 15000 and 25000
    // passes.
    EXPECT_GT(count[kelvo::SectionCount], Total * 15 / 100); // absent everywhere
    EXPECT_LT(count[kelvo::SectionCount], Total * 25 / 100);
    for (int s = 0; s < kelvo::SectionCount; ++s)
        EXPECT_GT(count[s], Total / 100) << s;
    // The closest pair is section 6 with 15 percent against section 9 with 3: about 15000 has to
    // exceed three times 3000, which leaves room for chance.
    for (int common : {0, 1, 6})
        for (int rare : {2, 3, 4, 5, 7, 8, 9})
            EXPECT_GT(count[common], 3 * count[rare]) << common << " " << rare;
}

TEST(DemoSiteRule, HelpStatesTheRule)
{
    const std::string help = TDemoSite::HelpText();
    // The list "87, 89, ... 100" holds the upper limits of r for the seven rare sections. It ends
    // in 100 rather than 99 because the last one takes three values.
    for (const char* part : {"0x7feb352d", "0x846ca68b", "h ^= h >> 16", "h ^= h >> 15", "r = h % 100", "r < 20",
                             "0 if r < 50", "1 if r < 70", "6 if r < 85", "87, 89, 91, 93, 95, 97, 100", ">404 ",
                             "/wog/img/", "/wog/styles/main.css", "2147483647"})
        EXPECT_TRUE(Contains(help, part)) << part;
    for (std::string_view path : kelvo::SectionPaths)
        EXPECT_TRUE(Contains(help, path)) << path;
}

TEST(DemoSitePages, PresentPagesKeepTheirBoundsAndNeverLookAbsent)
{
    const std::string base = "http://127.0.0.1:8080";
    for (std::uint32_t n = 1; n <= 3000; ++n) {
        if (TDemoSite::PageSection(n) == TDemoSite::NoSection)
            continue;
        const std::string page = TDemoSite::PageBytes(n, base);
        ASSERT_GE(page.size(), TDemoSite::MinPageSize) << n;
        ASSERT_LE(page.size(), TDemoSite::MaxPageSize) << n;
        // This text marks the not-found page, so a present page that held it could be taken for an
        // absent one.
        ASSERT_FALSE(Contains(page, ">404 ")) << n;
        ASSERT_EQ(page.find('\0'), std::string::npos) << n;
        ASSERT_TRUE(Contains(page, "<meta charset=windows-1251>")) << n;
        ASSERT_TRUE(Contains(page, "<link rel=stylesheet href=\"/wog/styles/main.css\">")) << n;
        ASSERT_EQ(page, TDemoSite::PageBytes(n, base)) << n; // the same every time
    }
    // The very last numbers get the same treatment: an absent one yields the not-found page from
    // PageBytes, and a present one is a full page.
    for (std::uint32_t n : {TDemoSite::LastNumber, TDemoSite::LastNumber - 1, TDemoSite::LastNumber - 2}) {
        const std::string page = TDemoSite::PageBytes(n, base);
        if (TDemoSite::PageSection(n) == TDemoSite::NoSection)
            EXPECT_EQ(page, TDemoSite::AbsentPage());
        else
            EXPECT_GE(page.size(), TDemoSite::MinPageSize);
    }
}

TEST(DemoSitePages, TextIsRussianInWindows1251)
{
    const std::uint32_t n = FirstNumberIn(0);
    const std::string page = TDemoSite::PageBytes(n, "http://127.0.0.1:1");
    const std::string title = Cp("Креативы"); // the section's title is in the page title
    EXPECT_TRUE(Contains(page, "<TITLE>" + Cp("Кельво") + " :: " + title + " :: "));
    EXPECT_TRUE(Contains(page, Cp("Каменты")));
    // The same word as raw UTF-8 must not be found, which would mean that the text had skipped the
    // conversion.
    EXPECT_FALSE(Contains(page, "Каменты")); // not UTF-8
    // In windows-1251 the bytes from 0xC0 to 0xFF are the Russian letters except Ё and ё. The cast
    // matters where char is signed: such a byte would be negative there and never reach 0xC0.
    const auto cyrillic = std::count_if(page.begin(), page.end(),
                                        [](char c) { return static_cast<unsigned char>(c) >= 0xC0; });
    EXPECT_GT(cyrillic, static_cast<long>(page.size() / 5));
    // No single page has to hold every entity; each must turn up somewhere among numbers 1 to 199.
    for (const char* entity : {"&nbsp;", "&laquo;", "&raquo;", "&copy;"}) {
        bool found = false;
        for (std::uint32_t m = 1; m < 200 && !found; ++m)
            found = Contains(TDemoSite::PageBytes(m, "http://h"), entity);
        EXPECT_TRUE(found) << entity;
    }
}

// Ties three views of a page together: the references that the site lists, the attribute values
// really found in its bytes, and the shorter list of accepted ones. Order and repeats count in
// both comparisons. Absent numbers take part as well, with empty lists.
TEST(DemoSitePages, ReferencesListWhatThePageCarries)
{
    const std::string base = "http://127.0.0.1:4242";
    for (std::uint32_t n = 1; n <= 400; ++n) {
        const std::string page = TDemoSite::PageBytes(n, base);
        const std::vector<TPictureReference> refs = TDemoSite::PageReferences(n, base);
        std::vector<std::string> raw;
        for (const TPictureReference& r : refs) {
            raw.push_back(r.Raw);
            // Reference must be Raw with its quotes taken off and nothing else changed.
            std::string bare = r.Raw;
            std::erase(bare, '"');
            std::erase(bare, '\'');
            ASSERT_EQ(r.Reference, bare);
        }
        ASSERT_EQ(raw, AttributeValues(page)) << n;
        std::vector<std::string> accepted;
        for (const TPictureReference& r : refs)
            if (r.Accepted)
                accepted.push_back(r.Reference);
        ASSERT_EQ(accepted, TDemoSite::AcceptedReferences(n, base));
    }
    EXPECT_TRUE(TDemoSite::PageReferences(FirstNumberIn(TDemoSite::NoSection), base).empty());
}

// Works out independently whether each reference should be accepted: not empty, on this site,
// without a query, named .gif, .jpg or .png in any letter case, and not a repeat of one accepted
// earlier on the same page.
TEST(DemoSitePages, AcceptedReferencesFollowTheScannerRules)
{
    const std::string base = "http://127.0.0.1:4242";
    for (std::uint32_t n = 1; n <= 400; ++n) {
        std::vector<std::string> taken;
        for (const TPictureReference& r : TDemoSite::PageReferences(n, base)) {
            const std::string& s = r.Reference;
            // Without a slash rfind gives npos, and npos + 1 is 0, so the whole reference is taken
            // as the name.
            const std::string name = kelvo::AsciiLowerCase(s.substr(s.rfind('/') + 1));
            const bool pictureName = name.ends_with(".gif") || name.ends_with(".jpg") || name.ends_with(".png");
            // The slash after the base is needed: without it an address on port 42420 would pass
            // for one on port 4242.
            const bool onSite = s.starts_with("/") || s.starts_with(base + "/");
            const bool repeated = std::any_of(taken.begin(), taken.end(),
                                              [&](const std::string& t) { return kelvo::SameText1251(t, s); });
            const bool expected = !s.empty() && onSite && !Contains(s, "?") && pictureName && !repeated;
            ASSERT_EQ(r.Accepted, expected) << n << " " << s;
            if (expected) {
                // Refused references are not remembered, so a later one is not called a repeat
                // because of them.
                taken.push_back(s);
                // IsPicturePath takes a path on the site, so an absolute reference loses its base
                // address first.
                ASSERT_TRUE(TDemoSite::IsPicturePath(s.starts_with(base) ? s.substr(base.size()) : s)) << s;
            }
        }
    }
}

// Guards the variety of the demo pages: over numbers 1 to 400 every kind of reference that a
// scanner must take or refuse has to occur at least once. Each kind found puts its label into a
// set, and the labels are checked at the end, so both places must spell them alike.
TEST(DemoSitePages, PagesCarryEveryReferenceForm)
{
    const std::string base = "http://127.0.0.1:4242";
    std::set<std::string> seen;
    std::set<std::string> sharedPictures;
    int pagesWithoutPictures = 0, pagesWithPictures = 0;
    std::size_t mostPictures = 0;
    for (std::uint32_t n = 1; n <= 400; ++n) {
        if (TDemoSite::PageSection(n) == TDemoSite::NoSection)
            continue;
        const std::string page = TDemoSite::PageBytes(n, base);
        const auto refs = TDemoSite::PageReferences(n, base);
        std::size_t accepted = 0;
        for (std::size_t i = 0; i < refs.size(); ++i) {
            const TPictureReference& r = refs[i];
            const std::string& s = r.Reference;
            accepted += r.Accepted ? 1 : 0;
            // Quotes are visible in Raw alone, as Reference has them removed.
            if (r.Raw.starts_with("'"))
                seen.insert("single quotes");
            if (!r.Raw.starts_with("'") && !r.Raw.starts_with("\""))
                seen.insert("no quotes");
            if (r.Accepted && s.starts_with(base + "/wog/img/"))
                seen.insert("absolute");
            // An absolute address that does not begin with the base counts as another host.
            if (s.starts_with("http://") && !s.starts_with(base))
                seen.insert("other host");
            if (s.starts_with("/") && Contains(s, "?"))
                seen.insert("query");
            if (s.starts_with(base) && Contains(s, "?"))
                seen.insert("absolute query");
            if (!s.starts_with("/") && !s.starts_with("http://"))
                seen.insert("relative");
            if (r.Accepted && s.ends_with(".JPG"))
                seen.insert("capital letters");
            if (s.ends_with(".jpeg") && !r.Accepted)
                seen.insert("jpeg");
            if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xC0; }))
                seen.insert("cyrillic");
            if (r.Tag == "TD" && r.Accepted)
                seen.insert("td background");
            // Looks back for an accepted reference that is the same text in other letter case.
            // Where one exists, this later spelling has to be refused as a repeat.
            for (std::size_t j = 0; j < i; ++j)
                if (refs[j].Accepted && kelvo::SameText1251(refs[j].Reference, s) && refs[j].Reference != s) {
                    EXPECT_FALSE(r.Accepted);
                    seen.insert("case variant");
                }
            // Pictures outside /art/ are gathered over all pages, for the check of the shared
            // names at the end.
            if (r.Accepted && !Contains(s, "/art/"))
                sharedPictures.insert(s);
        }
        (accepted == 0 ? pagesWithoutPictures : pagesWithPictures)++;
        mostPictures = std::max(mostPictures, accepted);
        // Line breaks inside a tag do not show in the references, so this form and the mixed tag
        // case are looked for in the page text.
        if (Contains(page, "<IMG SRC=\"/wog/img/art/") && Contains(page, " \r\nBORDER=0"))
            seen.insert("two lines");
        if (Contains(page, "<IMG SRC=") && Contains(page, "<img src="))
            seen.insert("both cases");
    }
    for (const char* form :
         {"single quotes", "no quotes", "absolute", "other host", "query", "absolute query", "relative",
          "capital letters", "jpeg", "cyrillic", "td background", "case variant", "two lines", "both cases"})
        EXPECT_TRUE(seen.count(form)) << form;
    // Pages without an accepted picture must exist but be the minority. Absent numbers were
    // skipped above and count on neither side.
    EXPECT_GT(pagesWithoutPictures, 0);
    EXPECT_GT(pagesWithPictures, pagesWithoutPictures);
    EXPECT_LE(mostPictures, 8u);
    for (const char* shared : {"/wog/img/logo.gif", "/wog/img/grad0.gif", "/wog/img/grad1.gif", "/wog/img/grad2.gif",
                               "/wog/img/line_v1.gif", "/wog/img/line_v2.gif", "/wog/img/line_h1.gif",
                               "/wog/img/line_h2.gif", "/wog/img/pnt1x9.gif", "/wog/img/smiles/Smile.GIF"})
        EXPECT_TRUE(sharedPictures.count(shared)) << shared;
}

// The same numbers are built for two bases of different length, and no reference may keep a port
// other than the one given. Counting them makes sure that the loop has really met some.
TEST(DemoSitePages, AbsoluteReferencesFollowTheBaseAddress)
{
    for (const std::string base : {"http://127.0.0.1:1", "http://127.0.0.1:65535"}) {
        int absolute = 0;
        for (std::uint32_t n = 1; n <= 40; ++n)
            for (const TPictureReference& r : TDemoSite::PageReferences(n, base))
                if (r.Reference.starts_with("http://127.0.0.1:")) {
                    EXPECT_TRUE(r.Reference.starts_with(base + "/")) << r.Reference;
                    ++absolute;
                }
        EXPECT_GT(absolute, 5);
    }
}

TEST(DemoSitePictures, EveryTypeIsAValidPictureOfBoundedSize)
{
    struct TCase {
        const char* Path;
        const char* Magic;
        const char* Format;
    };
    // The names need not belong to any page: a path such as /wog/img/anything/else.png still gets
    // a picture, of the type that its extension says.
    const TCase cases[] = {
        {"/wog/img/logo.gif", "GIF89a", "gif"},
        {"/wog/img/pnt1x9.gif", "GIF89a", "gif"},
        {"/wog/img/count.gif", "GIF89a", "gif"},
        {"/wog/img/smiles/Smile.GIF", "GIF89a", "gif"},
        {"/wog/img/art/17_3.gif", "GIF89a", "gif"},
        {"/wog/img/art/17_1.jpg", "\xFF\xD8\xFF", "jpeg"},
        {"/wog/img/art/17_Photo.JPG", "\xFF\xD8\xFF", "jpeg"},
        {"/wog/img/art/17_big.jpeg", "\xFF\xD8\xFF", "jpeg"},
        {"/wog/img/art/17_2.png", "\x89PNG\r\n\x1A\n", "png"},
        {"/wog/img/rate.png", "\x89PNG\r\n\x1A\n", "png"},
        {"/wog/img/anything/else.png", "\x89PNG\r\n\x1A\n", "png"},
    };
    for (const TCase& c : cases) {
        const auto bytes = TDemoSite::PictureBytes(c.Path);
        ASSERT_TRUE(bytes.has_value()) << c.Path;
        EXPECT_TRUE(bytes->starts_with(c.Magic)) << c.Path;
        EXPECT_GE(bytes->size(), TDemoSite::MinPictureSize) << c.Path;
        EXPECT_LE(bytes->size(), TDemoSite::MaxPictureSize) << c.Path;
        QImage image;
        // Naming the format makes Qt use that decoder, so the bytes must really be of the type
        // that the extension promises.
        EXPECT_TRUE(image.loadFromData(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), c.Format))
            << c.Path;
        EXPECT_FALSE(image.isNull()) << c.Path;
    }
    // Refused are a wrong extension, a folder without a name, a name that is nothing but an
    // extension, two paths outside /wog/img/, and an extension that is not the last one.
    for (const char* notPicture :
         {"/wog/img/readme.txt", "/wog/img/", "/wog/img/.gif", "/img/x.gif", "/wog/styles/x.gif", "/wog/img/x.gif.bak"})
        EXPECT_FALSE(TDemoSite::PictureBytes(notPicture).has_value()) << notPicture;
}

TEST(DemoSitePictures, PicturesOfManyPagesStayInBoundsAndMostAreSmall)
{
    std::size_t count = 0, small = 0;
    std::set<std::string> done;
    for (std::uint32_t n = 1; n <= 120; ++n)
        for (const std::string& ref : TDemoSite::AcceptedReferences(n, "http://127.0.0.1:9")) {
            const std::string path = ref.starts_with("http://127.0.0.1:9") ? ref.substr(18) : ref;
            // A picture used by many pages is measured and counted once, whether it was written as
            // a path or as an absolute address.
            if (!done.insert(path).second)
                continue;
            const auto bytes = TDemoSite::PictureBytes(path);
            ASSERT_TRUE(bytes.has_value()) << path;
            ASSERT_GE(bytes->size(), TDemoSite::MinPictureSize) << path;
            ASSERT_LE(bytes->size(), TDemoSite::MaxPictureSize) << path;
            ++count;
            small += bytes->size() <= 64 * 1024 ? 1 : 0;
        }
    EXPECT_GT(count, 50u);
    // More than 80 percent must be at most 65536 bytes. The limit is rounded down: of 51 pictures,
    // 51 * 8 / 10 is 40, so at least 41 have to be small.
    EXPECT_GT(small, count * 8 / 10);
}

TEST(DemoSitePictures, GifEncoderRoundTripsThroughQImage)
{
    // Wide enough for several clear codes and sub-blocks.
    const int w = 301, h = 7;
    // One palette index per pixel, row after row: 301 * 7 = 2107 of them.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 37 + i / 5) % 256);
    std::vector<std::uint8_t> palette(768);
    // Red equals the index, so no two entries share a colour and a wrongly decoded index shows up
    // as a wrong pixel. The casts keep the low 8 bits: for index 40 blue is 280 - 256 = 24.
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<std::uint8_t>(i * 7);
    }
    // With 0 the size is left to the encoder, with 5000 the file must reach at least that many
    // bytes. The decoded picture has to be the same either way.
    for (std::size_t minSize : {std::size_t{0}, std::size_t{5000}}) {
        const std::string gif = kelvo::demo::EncodeGif(w, h, pixels, palette, minSize);
        EXPECT_GE(gif.size(), minSize);
        QImage image;
        ASSERT_TRUE(image.loadFromData(QByteArray(gif.data(), static_cast<qsizetype>(gif.size())), "gif"));
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int p = pixels[static_cast<std::size_t>(y) * w + x];
                // qRgb gives an opaque colour, so a pixel that came out transparent would fail as
                // well.
                ASSERT_EQ(image.pixel(x, y), qRgb(palette[3 * p], palette[3 * p + 1], palette[3 * p + 2]))
                    << x << "," << y;
            }
    }
}

TEST_F(DemoSiteServer, ServesPresentPagesInWindows1251)
{
    for (int s = 0; s < kelvo::SectionCount; ++s) {
        // One present number for each section; the site's own address goes into the expected page,
        // as the port differs from run to run.
        const std::uint32_t n = FirstNumberIn(s);
        auto res = Get(TDemoSite::PagePath(s, n));
        ASSERT_TRUE(res) << s;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=windows-1251");
        EXPECT_EQ(res->body, TDemoSite::PageBytes(n, Site->BaseAddress()));
        // Present in its section only.
        const auto other = Get(TDemoSite::PagePath((s + 1) % kelvo::SectionCount, n));
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 404);
        EXPECT_TRUE(Contains(other->body, ">404 "));
    }
}

TEST_F(DemoSiteServer, AnswersAbsentPagesWithTheNotFoundPage)
{
    const std::uint32_t absent = FirstNumberIn(TDemoSite::NoSection);
    std::vector<std::string> targets;
    targets.reserve(kelvo::SectionCount);
    for (int s = 0; s < kelvo::SectionCount; ++s)
        targets.push_back(TDemoSite::PagePath(s, absent));
    const std::uint32_t present = FirstNumberIn(0);
    const std::string p = std::to_string(present);
    for (const std::string& t : std::vector<std::string>{
             "/creo/0.html", "/creo/2147483648.html", "/creo/99999999999.html", "/creo/-5.html",
             "/creo/0" + p + ".html", "/creo/+" + p + ".html", "/creo/" + p, "/nosuch/" + p + ".html",
             "/CREO/" + p + ".html", "/favicon.ico", "/wog/img/readme.txt", "/creo/"})
        targets.push_back(t);
    for (const std::string& target : targets) {
        auto res = Get(target);
        ASSERT_TRUE(res) << target;
        EXPECT_EQ(res->status, 404) << target;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=windows-1251") << target;
        EXPECT_TRUE(Contains(res->body, ">404 ")) << target;
        EXPECT_LT(res->body.size(), 32768u) << target;
        EXPECT_EQ(res->body, TDemoSite::AbsentPage()) << target;
    }
    EXPECT_TRUE(Contains(TDemoSite::AbsentPage(), Cp("<h1>404 Страница не найдена</h1>")));
}

TEST_F(DemoSiteServer, ServesNumbersUpToTheLast)
{
    int checked = 0;
    // Walks down from the last number until five present ones have been fetched. An absent number
    // met on the way is asked for in section 0 and must give 404; any section would do for it.
    for (std::uint32_t n = TDemoSite::LastNumber; checked < 5; --n) {
        const int s = TDemoSite::PageSection(n);
        auto res = Get(TDemoSite::PagePath(s == TDemoSite::NoSection ? 0 : s, n));
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, s == TDemoSite::NoSection ? 404 : 200) << n;
        if (s != TDemoSite::NoSection) {
            EXPECT_EQ(res->body, TDemoSite::PageBytes(n, Site->BaseAddress()));
            ++checked;
        }
    }
}

// A site whose newest article is given: the pages up to it as ever, every
// one above it absent.
TEST(DemoSiteNewest, PagesAboveTheNewestAreAbsent)
{
    std::uint32_t newest = 100;
    while (TDemoSite::PageSection(newest) == TDemoSite::NoSection)
        ++newest;
    TDemoSite site;
    site.SetNewestNumber(newest);
    ASSERT_TRUE(site.Start(0));
    httplib::Client client("127.0.0.1", site.Port());
    for (std::uint32_t n = newest; n <= newest + 20; ++n) {
        const int s = TDemoSite::PageSection(n);
        const auto res = client.Get(TDemoSite::PagePath(s == TDemoSite::NoSection ? 0 : s, n).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, n == newest ? 200 : 404) << n;
        EXPECT_EQ(res->body, n == newest ? TDemoSite::PageBytes(n, site.BaseAddress()) : TDemoSite::AbsentPage()) << n;
    }
}

TEST_F(DemoSiteServer, ServesPicturesOfEveryTypeWithTheSameBytes)
{
    // Target is what goes over the wire, and Path is what the server must have made of it. The
    // query is dropped, so count.gif?n=5&s=creo gives the bytes of count.gif, and %EA%EE%F2
    // becomes three windows-1251 bytes. Capital letters are accepted here, unlike in a section's
    // name, and stay in the path.
    struct TCase {
        std::string Target;
        const char* Type;
        std::string Path; // what the bytes are made from
    };
    const std::vector<TCase> cases = {
        {"/wog/img/logo.gif", "image/gif", "/wog/img/logo.gif"},
        {"/wog/img/art/5_1.jpg", "image/jpeg", "/wog/img/art/5_1.jpg"},
        {"/wog/img/art/5_Photo.JPG", "image/jpeg", "/wog/img/art/5_Photo.JPG"},
        {"/wog/img/art/5_big.jpeg", "image/jpeg", "/wog/img/art/5_big.jpeg"},
        {"/wog/img/art/5_2.png", "image/png", "/wog/img/art/5_2.png"},
        {"/WOG/IMG/SMILES/WINK.GIF", "image/gif", "/WOG/IMG/SMILES/WINK.GIF"},
        {"/wog/img/count.gif?n=5&s=creo", "image/gif", "/wog/img/count.gif"},
        {"/wog/img/art/5_%EA%EE%F2.jpg", "image/jpeg", "/wog/img/art/5_\xEA\xEE\xF2.jpg"},
    };
    for (const TCase& c : cases) {
        auto first = Get(c.Target);
        auto second = Get(c.Target);
        ASSERT_TRUE(first && second) << c.Target;
        EXPECT_EQ(first->status, 200) << c.Target;
        EXPECT_EQ(first->get_header_value("Content-Type"), c.Type) << c.Target;
        EXPECT_EQ(first->body, second->body) << c.Target;
        // A path without a picture gives an empty string here instead of an exception, and the
        // decoding below would then fail.
        EXPECT_EQ(first->body, TDemoSite::PictureBytes(c.Path).value_or("")) << c.Target;
        QImage image;
        EXPECT_TRUE(image.loadFromData(QByteArray(first->body.data(), static_cast<qsizetype>(first->body.size()))))
            << c.Target;
    }
}

TEST_F(DemoSiteServer, ServesEveryPictureThatAPageRefersTo)
{
    const std::string base = Site->BaseAddress();
    // Takes the first four pages of section 0; n + 1 starts the next search behind the page just
    // done.
    for (std::uint32_t n = FirstNumberIn(0), pages = 0; pages < 4; n = FirstNumberIn(0, n + 1), ++pages)
        for (const std::string& ref : TDemoSite::AcceptedReferences(n, base)) {
            // The client already knows the host, so an absolute reference is cut down to its path
            // before it is requested.
            const std::string target = ref.starts_with(base) ? ref.substr(base.size()) : ref;
            auto res = Get(target);
            ASSERT_TRUE(res) << ref;
            EXPECT_EQ(res->status, 200) << ref;
            EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("image/")) << ref;
        }
}

TEST_F(DemoSiteServer, ServesTheStylesheetAndTheFrontPage)
{
    auto css = Get("/wog/styles/main.css");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->status, 200);
    EXPECT_EQ(css->get_header_value("Content-Type"), "text/css");
    EXPECT_EQ(css->body, TDemoSite::StyleSheet());
    // The stylesheet names pictures too, which a scan of the page's tags alone would not find.
    for (const char* picture : {"line_v1.gif", "line_v2.gif", "grad0.gif", "grad1.gif", "grad2.gif", "line_h1.gif",
                                "line_h2.gif", "pnt1x9.gif"})
        EXPECT_TRUE(Contains(css->body, std::string("/wog/img/") + picture)) << picture;

    auto front = Get("/");
    ASSERT_TRUE(front);
    EXPECT_EQ(front->status, 200);
    // The front page must link to the first present page of section 9, so the number is searched
    // for and not fixed.
    EXPECT_TRUE(Contains(front->body, "<A HREF=\"" + TDemoSite::PagePath(9, FirstNumberIn(9)) + "\">"));
}

TEST_F(DemoSiteServer, LogsRequestTargetsInOrder)
{
    // Earlier tests of the suite have used the same site, so their entries are removed first.
    Site->ClearRequests();
    // The log keeps targets as sent: with the query, with the pages that do not exist, and with
    // the repeated page listed twice. One client asks for them one after another, which fixes the
    // order.
    const std::vector<std::string> targets = {"/creo/1.html", "/wog/img/count.gif?n=1&s=creo", "/news/1.html",
                                              "/nothing", "/creo/1.html"};
    httplib::Client client("127.0.0.1", Site->Port());
    client.set_keep_alive(true);
    for (const std::string& t : targets)
        ASSERT_TRUE(client.Get(t.c_str()));
    EXPECT_EQ(Site->Requests(), targets);
    Site->ClearRequests();
    EXPECT_TRUE(Site->Requests().empty());
}

TEST_F(DemoSiteServer, KeepsConnectionsAliveAndAnswersInParallel)
{
    // Each client asks for the same page and for pictures of its own, so that
    // pictures are made on several server threads at once.
    const std::uint32_t n = FirstNumberIn(1);
    const std::string expected = TDemoSite::PageBytes(n, Site->BaseAddress());
    constexpr int Clients = 4, Rounds = 10;
    std::vector<int> good(Clients, 0);
    std::vector<std::thread> clients;
    clients.reserve(Clients);
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", Site->Port());
            client.set_keep_alive(true);
            for (int i = 0; i < Rounds; ++i) {
                const std::string art = "/wog/img/art/" + std::to_string(5000 + c * Rounds + i);
                auto page = client.Get(TDemoSite::PagePath(1, n).c_str());
                auto jpg = client.Get((art + "_1.jpg").c_str());
                auto png = client.Get((art + "_2.png").c_str());
                if (page && jpg && png && page->body == expected
                    && jpg->body == TDemoSite::PictureBytes(art + "_1.jpg").value_or("")
                    && png->body == TDemoSite::PictureBytes(art + "_2.png").value_or("")
                    && page->get_header_value("Connection") != "close")
                    ++good[static_cast<std::size_t>(c)];
            }
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(good, std::vector<int>(Clients, Rounds));
}

TEST(DemoSiteLifecycle, StartsStopsAndRefusesABusyPort)
{
    TDemoSite site;
    // Before the first start the port is 0 and the address empty, and Stop() has to return without
    // harm.
    EXPECT_FALSE(site.IsRunning());
    EXPECT_EQ(site.Port(), 0);
    EXPECT_EQ(site.BaseAddress(), "");
    site.Stop(); // nothing to stop

    ASSERT_TRUE(site.Start(0));
    EXPECT_TRUE(site.IsRunning());
    EXPECT_GT(site.Port(), 0);
    EXPECT_EQ(site.BaseAddress(), "http://127.0.0.1:" + std::to_string(site.Port()));
    // The refused second start must leave the running server alone: its port is used again just
    // below.
    EXPECT_FALSE(site.Start(0)); // running already

    TDemoSite second;
    // The port is held by the first site, and 70000 is above the largest port, 65535. Both must be
    // reported by the return value, with the second site left not running.
    EXPECT_FALSE(second.Start(site.Port()));
    EXPECT_FALSE(second.IsRunning());
    EXPECT_FALSE(second.Start(70000));

    // Kept in a variable, since Port() is 0 again after the stop and the old port is still to be
    // tried.
    const int port = site.Port();
    {
        // The block ends this client, and with it its connection, before the site is stopped.
        httplib::Client client("127.0.0.1", port);
        auto res = client.Get("/wog/styles/main.css");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    site.Stop();
    EXPECT_FALSE(site.IsRunning());
    EXPECT_EQ(site.Port(), 0);
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(1);
    // Nothing may answer on the old port any more; the timeout of one second keeps the attempt
    // short.
    EXPECT_FALSE(client.Get("/wog/styles/main.css"));

    // A stopped site can be started again, perhaps on another port, so the new client asks for the
    // port anew.
    ASSERT_TRUE(site.Start(0)); // and again
    httplib::Client again("127.0.0.1", site.Port());
    EXPECT_TRUE(again.Get("/"));
}

// Stops each site as soon as Start() returns, while its server may barely have begun to listen.
// Repeating it 50 times gives a hang or a lost stop, which depends on timing, a chance to show.
TEST(DemoSiteLifecycle, StopsRightAfterStart)
{
    for (int i = 0; i < 50; ++i) {
        TDemoSite site;
        ASSERT_TRUE(site.Start(0));
        site.Stop();
        EXPECT_FALSE(site.IsRunning());
    }
}

namespace {

// The number that a page's link with the given text names in the section
// ("/<section>/<n>.html"), or 0 when the page has no such link.
std::uint32_t LinkedNumber(const std::string& page, const std::string& section, const std::string& text)
{
    // The link is found from its text, so end is the quote that closes the address.
    const std::size_t end = page.find("\">" + text + "</A>");
    if (end == std::string::npos)
        return 0;
    const std::string prefix = "<A HREF=\"/" + section + "/";
    // Searching backwards from there finds the nearest address in this section. For <A
    // HREF="/creo/12.html">&raquo;</A> the piece cut out is "12.html", of which stoul reads 12 and
    // stops at the dot.
    const std::size_t begin = page.rfind(prefix, end);
    return static_cast<std::uint32_t>(std::stoul(page.substr(begin + prefix.size(), end - begin - prefix.size())));
}

TEST(DemoSite, TheArrowsOfAPageLeadToTheNeighboursInItsSection)
{
    for (std::uint32_t n = 1; n <= 400; ++n) {
        const int section = TDemoSite::PageSection(n);
        if (section == TDemoSite::NoSection)
            continue;
        SCOPED_TRACE(n);
        const std::string path(kelvo::SectionPaths[static_cast<std::size_t>(section)]);
        const std::string page = TDemoSite::PageBytes(n, "http://127.0.0.1:1");
        // Ends at 0 when no earlier number lies in the section. LinkedNumber also gives 0 for a
        // missing link, so the first page of a section must have no left arrow.
        std::uint32_t previous = n - 1;
        while (previous > 0 && TDemoSite::PageSection(previous) != section)
            --previous;
        // This search may run past 400; it ends because the rule keeps giving numbers to every
        // section.
        std::uint32_t next = n + 1;
        while (TDemoSite::PageSection(next) != section)
            ++next;
        EXPECT_EQ(LinkedNumber(page, path, "&laquo;"), previous);
        EXPECT_EQ(LinkedNumber(page, path, "&raquo;"), next);
    }
}

} // namespace
