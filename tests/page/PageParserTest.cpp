#include "page/PageParser.h"

#include "settings/Settings.h"
#include "support/ElementWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

using namespace std::string_literals;

constexpr const char* Base = "http://127.0.0.1:1234";

// A scanner of the site at Base for the picture types (all three unless given).
TPageParser Scanner(TPictureSet pictures = TPictureSet::Of({0, 1, 2}))
{
    return TPageParser(PictureMasksOf(pictures), Base);
}

class PageScan : public testing::Test {
protected:
    // Scans the page and gives the list; each progress report is kept as
    // (list size at that moment, Percent).
    std::vector<std::string> Scan(const std::string& page, int cancelAtSize = -1)
    {
        TPageParser parser = Scanner();
        std::vector<std::string> list = {"left over from the last page"};
        parser.Stream = &page;
        parser.PictureList = &list;
        parser.OnProgress = [&](TPageParser& sender) {
            EXPECT_EQ(&sender, &parser);
            Reports.emplace_back(static_cast<int>(list.size()), sender.Percent);
            if (static_cast<int>(list.size()) == cancelAtSize)
                sender.Cancel();
        };
        parser.Scan();
        return list;
    }

    // n IMG tags with the distinct pictures /p1.gif ... /pn.gif.
    static std::string Pictures(int n)
    {
        std::string page;
        for (int i = 1; i <= n; ++i)
            page += "<img src=/p" + std::to_string(i) + ".gif>\n";
        return page;
    }

    std::vector<std::pair<int, int>> Reports;
};

struct TAcceptCase {
    const char* Tag;
    const char* Accepted; // the list entry it adds, or nullptr
};

// One page, in this order; each row adds its entry or nothing.
const TAcceptCase AcceptCases[] = {
    {"<img src=\"/a/one.gif\">", "/a/one.gif"},
    {"<img src='/a/two.jpg'>", "/a/two.jpg"},         // apostrophes removed
    {"<img src=//cdn/three.png>", "//cdn/three.png"}, // two slashes are a path too
    {"<img src=rel/four.gif>", nullptr},              // relative
    {"<img src=http://other.example/five.gif>", nullptr},
    {"<img src=http://127.0.0.1:1234/img/six.gif>", "http://127.0.0.1:1234/img/six.gif"},
    {"<img src=HTTP://127.0.0.1:1234/seven.gif>", nullptr}, // the base compares byte for byte
    {"<img src=http://127.0.0.1:12345/x.gif>", nullptr},    // the base must end at a "/"
    {"<img src=http://127.0.0.1:1234.other.example/x.gif>", nullptr},
    {"<img src=http://127.0.0.1:1234@other.example/x.gif>", nullptr},
    {"<img src=http://127.0.0.1:1234>", nullptr},
    {"<img src=/eight.gif?x=1>", nullptr}, // a query
    {"<img src=/q?/nine.gif>", nullptr},
    {"<img src=/p/Photo.JPG>", "/p/Photo.JPG"}, // its name compared in lower case
    {"<img src=/P/photo.jpg>", nullptr},        // the same in other letter case
    {"<IMG SRC=/A/ONE.GIF>", nullptr},
    {"<img src=/cyr/\xc6.gif>", "/cyr/\xc6.gif"},
    {"<img src=/cyr/\xe6.gif>", nullptr}, // the same in Cyrillic lower case
    {"<td background=/bg/ten.gif>", "/bg/ten.gif"},
    {"<td src=/eleven.gif>", nullptr},
    {"<img background=/twelve.gif>", nullptr},
    {"<table background=/thirteen.gif>", nullptr},
    {"<img src=\"\">", nullptr},
    {"<img src=''>", nullptr},
    {"<img alt=x src=/a/14.gif width=3 src=/a/15.png>", "/a/14.gif"}, // (and /a/15.png, next row)
    {"", "/a/15.png"},
    {"<img src=/folder/>", nullptr},
    {"<img src=/a/b.png.txt>", nullptr},
    {"<img src=/a/b.gif.>", nullptr},
    {"<img src=/a/x.bmp>", nullptr},
    {"<img src=/a/c.GiF>", "/a/c.GiF"},
    {"<img src=/a\\d.gif>", "/a\\d.gif"},
    {"<img src=/a/\"e\".gif>", "/a/e.gif"},
    {"<img\nsrc=/a/joined.gif>", nullptr}, // "IMGSRC=..." has no parameters
    {"<a href=/a/link.gif>", nullptr},
    {"text /a/plain.gif and more", nullptr},
    {"<img src = /a/spaced.gif>", nullptr}, // "SRC", "=", "/a/spaced.gif"
};

TEST_F(PageScan, AcceptsSameSitePicturesOnce)
{
    std::string page = "<html><body>\r\n";
    std::vector<std::string> expected;
    for (const TAcceptCase& c : AcceptCases) {
        page += c.Tag;
        page += "\r\n";
        if (c.Accepted)
            expected.emplace_back(c.Accepted);
    }
    EXPECT_EQ(Scan(page), expected);
}

TEST_F(PageScan, HandsOverTheOtherSpellingsOnceEach)
{
    const std::string page = std::string("<img src=/s/cool.gif><img src=/s/COOL.GIF><td background=/s/Cool.Gif>"
                                         "<img src='/s/COOL.GIF'><img src=/s/cool.gif>"
                                         "<img src=")
        + Base + "/s/a.gif><img src=" + Base + "/S/A.GIF>"
        + "<img src=HTTP://127.0.0.1:1234/s/a.gif>" // not on the site as written
        + "<img src=/s/\xC6.gif><img src=/s/\xE6.gif>";
    TPageParser parser = Scanner();
    std::vector<std::string> list;
    std::vector<std::string> spellings = {"left over"};
    parser.Stream = &page;
    parser.PictureList = &list;
    parser.SpellingList = &spellings;
    parser.Scan();
    EXPECT_EQ(list, (std::vector<std::string>{"/s/cool.gif", Base + "/s/a.gif"s, "/s/\xC6.gif"}));
    EXPECT_EQ(spellings, (std::vector<std::string>{"/s/COOL.GIF", "/s/Cool.Gif", Base + "/S/A.GIF"s, "/s/\xE6.gif"}));
}

TEST_F(PageScan, TakesOnlyTheEnabledTypesAtConstruction)
{
    const std::string page = "<img src=/a.gif><img src=/b.jpg><td background=/c.png><img src=/d.GIF>";
    struct {
        std::vector<int> Types;
        std::vector<std::string> Expected;
    } const cases[] = {
        {{0}, {"/a.gif", "/d.GIF"}},
        {{2}, {"/c.png"}},
        {{1, 2}, {"/b.jpg", "/c.png"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        TPictureSet pictures;
        for (int type : c.Types)
            pictures.Include(type);
        TPageParser parser = Scanner(pictures);
        std::vector<std::string> list;
        parser.Stream = &page;
        parser.PictureList = &list;
        parser.Scan();
        EXPECT_EQ(list, c.Expected) << c.Types.size();
    }
}

TEST_F(PageScan, SplitsLinesAtEveryKindOfBreak)
{
    // A tag written over several lines is joined without a separator, so a
    // break character left in a line would end up in the reference.
    for (const std::string& breaks : {"\r\n"s, "\r"s, "\n"s, "\n\r"s, "\r\r\n\n"s}) {
        std::string page = "<img src=/a" + breaks;
        page += "b.gif>";
        page += breaks;
        EXPECT_EQ(Scan(page), std::vector<std::string>{"/ab.gif"}) << testing::PrintToString(breaks);
    }
}

TEST_F(PageScan, ZeroByteEndsThePage)
{
    const std::string page = "<img src=/a.gif>\0<img src=/b.gif>"s;
    EXPECT_EQ(Scan(page), std::vector<std::string>{"/a.gif"});
    EXPECT_EQ(Scan("\0<img src=/b.gif>"s), std::vector<std::string>{});
}

TEST_F(PageScan, EmptyPageReportsNothing)
{
    EXPECT_TRUE(Scan("").empty());
    EXPECT_TRUE(Scan("\r\n\n").empty());
    EXPECT_TRUE(Reports.empty());
}

TEST_F(PageScan, TenElementsReportEveryTenPercent)
{
    Scan(Pictures(10));
    std::vector<std::pair<int, int>> expected;
    for (int k = 1; k <= 10; ++k)
        expected.emplace_back(k, k * 10);
    EXPECT_EQ(Reports, expected);
}

TEST_F(PageScan, TextElementsCountAndReport)
{
    // Elements: IMG, text, IMG, text.
    Scan("<img src=/a.gif>x<img src=/b.gif>y");
    EXPECT_EQ(Reports, (std::vector<std::pair<int, int>>{{1, 25}, {1, 50}, {2, 75}, {2, 100}}));
}

TEST_F(PageScan, ThousandElementsReportThinnedAndRoundHalfToEven)
{
    const auto list = Scan(Pictures(1000));
    ASSERT_EQ(list.size(), 1000u);
    std::vector<std::pair<int, int>> expected;
    int last = 0;
    for (int k = 1; k <= 1000; ++k) {
        const int percent = static_cast<int>(std::nearbyint(k * 100.0 / 1000.0));
        if (percent - last > 4 || (percent == 100 && last != 100)) {
            expected.emplace_back(k, percent);
            last = percent;
        }
    }
    EXPECT_EQ(Reports, expected);
    // 4.5 gives 4, so the first report waits for element 46; 99.5 gives
    // 100, so element 995 reports 100, and the five after it, still at 100,
    // report nothing more.
    ASSERT_EQ(Reports.size(), 20u);
    EXPECT_EQ(Reports.front(), std::make_pair(46, 5));
    EXPECT_EQ(Reports[Reports.size() - 2], std::make_pair(946, 95));
    EXPECT_EQ(Reports.back(), std::make_pair(995, 100));
}

TEST_F(PageScan, HundredIsReportedOncePerScan)
{
    // Pages whose last stretch of elements all round to 100: however long
    // that stretch, one report at 100, and a second scan reports it again.
    for (int n : {200, 1000, 20000}) {
        SCOPED_TRACE(n);
        TPageParser parser = Scanner();
        std::vector<std::string> list;
        const std::string page = Pictures(n);
        parser.Stream = &page;
        parser.PictureList = &list;
        int hundreds = 0;
        parser.OnProgress = [&](TPageParser& sender) { hundreds += sender.Percent == 100; };
        parser.Scan();
        EXPECT_EQ(hundreds, 1);
        parser.Scan();
        EXPECT_EQ(hundreds, 2);
    }
}

TEST_F(PageScan, LastTagWithoutParametersMissesTheLastReport)
{
    Scan(Pictures(9) + "<br>");
    std::vector<std::pair<int, int>> expected;
    for (int k = 1; k <= 9; ++k)
        expected.emplace_back(k, k * 10);
    EXPECT_EQ(Reports, expected);
}

TEST_F(PageScan, CancelFromTheHandlerKeepsWhatWasFound)
{
    const auto list = Scan(Pictures(10), 3);
    EXPECT_EQ(list, (std::vector<std::string>{"/p1.gif", "/p2.gif", "/p3.gif"}));
    EXPECT_EQ(Reports.size(), 3u);
}

// A long page is served while it is split into elements, before the first
// report; a cancel there ends the scan with nothing found.
TEST_F(PageScan, ALongPageIsPumpedWhileItIsSplit)
{
    for (const std::string& lineEnd : {std::string("\n"), std::string("\r"), std::string()}) {
        SCOPED_TRACE(lineEnd.empty() ? "one line" : lineEnd == "\n" ? "LF" : "CR");
        std::string page;
        while (page.size() < (std::size_t{3} << 20))
            page += "<img src=/wog/img/p.gif><td background=/x.gif>text" + lineEnd;
        for (const bool cancel : {false, true}) {
            TPageParser parser = Scanner();
            std::vector<std::string> list;
            parser.Stream = &page;
            parser.PictureList = &list;
            int pumps = 0;
            int reports = 0;
            parser.OnProgress = [&](TPageParser&) { ++reports; };
            parser.OnPump = [&](TPageParser& sender) {
                ++pumps;
                EXPECT_EQ(reports, 0);
                EXPECT_EQ(sender.Percent, 0);
                if (cancel)
                    sender.Cancel();
            };
            parser.Scan();
            if (cancel) {
                EXPECT_EQ(pumps, 1);
                EXPECT_TRUE(list.empty());
                EXPECT_EQ(reports, 0);
            } else {
                EXPECT_GE(pumps, 2);
                EXPECT_EQ(list.size(), 2u);
                EXPECT_GT(reports, 0);
            }
        }
    }
}

TEST_F(PageScan, ScanningAgainWalksOnlyTheNewPage)
{
    TPageParser parser = Scanner();
    std::vector<std::string> list;
    std::string page = "<img src=/a.gif>";
    parser.Stream = &page;
    parser.PictureList = &list;
    parser.Scan();
    page = "<img src=/b.gif>";
    parser.Scan();
    EXPECT_EQ(list, std::vector<std::string>{"/b.gif"});
}

TEST_F(PageScan, AddReferenceSeesEntriesAlreadyListed)
{
    TPageParser parser = Scanner();
    std::vector<std::string> list = {"/Old.gif"};
    parser.PictureList = &list;
    parser.AddReference("/old.GIF");
    parser.AddReference("'/new.gif'");
    list.push_back("/Later.gif");
    parser.AddReference("/later.gif");
    EXPECT_EQ(list, (std::vector<std::string>{"/Old.gif", "/new.gif", "/Later.gif"}));
}

// The scanner walks a page in one pass without making its elements: for
// pages of every shape (tags over lines, marks inside tags, breaks of every
// kind, a zero byte) it gives the references and reports of the walk over
// the tokenizer's elements.
TEST(PageScanInOnePass, AgreesWithTheWalkOverTheElements)
{
    const std::string pieces[] = {"<",
                                  ">",
                                  "\r",
                                  "\n",
                                  "\r\n",
                                  " ",
                                  "  ",
                                  "img",
                                  "IMG",
                                  "Td",
                                  "src=",
                                  "SRC=",
                                  "background=",
                                  "\"",
                                  "'",
                                  "=",
                                  "/a.gif",
                                  "/B.GIF",
                                  "x",
                                  "/c.png",
                                  "?",
                                  "http://127.0.0.1:1234/d.jpg",
                                  "\0"s,
                                  "&amp;",
                                  "<img src=/e.gif>",
                                  "<td background=\"/f g.gif\">",
                                  "\t"};
    const std::vector<std::string> masks = PictureMasksOf(TPictureSet::Of({0, 1, 2}));
    std::mt19937 random(20250320);
    for (int n = 0; n < 20000; ++n) {
        std::string page;
        for (int k = static_cast<int>(random() % 40); k > 0; --k)
            page += pieces[random() % std::size(pieces)];
        ASSERT_EQ(test::Scanned(page, masks, Base), test::WalkElements(page, masks, Base))
            << testing::PrintToString(page);
    }
}

TEST(WildcardMatch, MatchesWholeText)
{
    struct {
        const char* Text;
        const char* Pattern;
        bool Match;
    } const cases[] = {
        {"a.gif", "*.gif", true},
        {".gif", "*.gif", true},
        {"a.GIF", "*.gif", false},
        {"gif", "*.gif", false},
        {"a.gif.png", "*.gif", false},
        {"a.gif.gif", "*.gif", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abbc", "a?c", false},
        {"", "", true},
        {"", "*", true},
        {"a", "", false},
        {"", "?", false},
        {"abc", "*", true},
        {"abc", "a*", true},
        {"abc", "*c*", true},
        {"aaa", "a*a*a", true},
        {"aa", "a*a*a", false},
        {"abc", "*?*?*?*", true},
        {"ab", "*?*?*?*", false},
        {"x.gif", "*.*", true},
        {"abxbc", "a*b?", true},
        {"\xe6.gif", "?.gif", true},
        {"\xe6.gif", "\xc6.gif", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.Text, c.Pattern), c.Match) << c.Text << " ~ " << c.Pattern;
}

TEST(ExtractUrlFileName, TakesWhatFollowsTheLastSlash)
{
    struct {
        const char* Address;
        const char* Name;
    } const cases[] = {
        {"http://h/a/b.gif", "b.gif"},
        {"b.gif", "b.gif"},
        {"/dir/", ""},
        {"", ""},
        {"/", ""},
        {"a\\b.gif", "a\\b.gif"},
        {"/a.gif?x=/y", "y"},
        {"/x/a.gif?q#f", "a.gif?q#f"},
        {"http://h", "h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractUrlFileName(c.Address), c.Name) << c.Address;
}

} // namespace
} // namespace kelvo
