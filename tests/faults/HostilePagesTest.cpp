// Hostile page shapes: pages whose size alone is nothing unusual, but whose
// shape would cost a careless reader time out of proportion (a search that
// starts again at every byte, a list copied at every picture).  Each goes
// through a whole run over four connections with the library, as the
// command line runs by default, and must end as any page does, well within
// a bound that is loose for a loaded machine and that work growing with
// the square of the page misses by far.
#include "FaultRun.h"

#include "library/LibraryRecord.h"

#include <chrono>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// Seconds here on a quiet machine; a square's work takes many minutes.
constexpr std::chrono::seconds HangGuard{90};

std::string Repeated(std::string_view piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string Body(const std::string& inside)
{
    return "<html><head><title>hostile</title></head><body>" + inside + "</body></html>";
}

std::string ManyPictures(std::size_t count)
{
    std::string inside;
    for (std::size_t i = 0; i < count; ++i)
        inside += "<img src=\"/img/p" + std::to_string(i) + ".gif\">\n";
    return Body(inside);
}

// Every spelling in letter case of one picture's name: 2^letters references.
std::string Spellings(std::string_view name, std::size_t letters)
{
    std::string inside;
    for (std::size_t mask = 0; mask < (std::size_t{1} << letters); ++mask) {
        std::string spelled(name);
        for (std::size_t i = 0; i < letters; ++i)
            if (mask & (std::size_t{1} << i))
                spelled[i] = static_cast<char>(spelled[i] - 'a' + 'A');
        inside += "<img src=\"/img/" + spelled + ".gif\">";
    }
    return Body(inside);
}

class HostilePagesTest : public TFaultRunTest {
protected:
    void SetUp() override
    {
        TFaultRunTest::SetUp();
        Settings.Pictures = TPictureSet::Of({0});
        Settings.OfflineLibrary = true;
        Controller.SetConnections(4);
    }
};

TEST_F(HostilePagesTest, EndLikeAnyPageWellWithinALooseBound)
{
    constexpr std::size_t MB = 1u << 20;
    struct TShape {
        const char* Name;
        std::string Page;
        std::uint32_t Pictures; // saved
    } shapes[] = {
        {"32,000 pictures", ManyPictures(32000), 32000},
        {"8 MB of &", Body(std::string(8 * MB, '&')), 0},
        {"& and ; far apart", Body("&" + std::string(8 * MB, 'a') + ";"), 0},
        {"an unterminated numeric reference", Body("&#" + std::string(8 * MB, '1')), 0},
        {"& then a ; at the end", Body(std::string(8 * MB, '&') + ";"), 0},
        {"link-like text in raw-text elements",
         Body(Repeated("<xmp><a href=\"/creo/2.html\">2</a></xmp><script>'<a href=\"/creo/3.html\">'</script>"
                       "<plaintext>",
                       1)
              + Repeated("<a href=\"/creo/4.html\">4</a>&amp;", 200000)),
         0},
        {"end tags that never close a script", Body("<script>" + Repeated("</scrip", 1000000)), 0},
        {"unterminated comments, quotes and tags",
         Body(Repeated("<a href=\"x", 200000) + Repeated("<!--", 200000) + Repeated("<", 1000000)), 0},
        {"4,096 spellings of one picture", Spellings("abcdefghijkl", 12), 1},
    };
    for (const TShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        ImageMap.Clear();
        const TTargetFolder target;
        View.Directory = target.Path();
        Server.SetPage("/creo/1.html", shape.Page);
        View.Errors.clear();

        // Past the bound the stop button is pressed, so that a run gone
        // wrong ends the test soon rather than at the test's own timeout.
        const auto start = std::chrono::steady_clock::now();
        View.OnPump = [&] {
            if (std::chrono::steady_clock::now() - start > HangGuard)
                Controller.Stop();
        };
        RunRange(1, 1);
        const auto took = std::chrono::steady_clock::now() - start;
        View.OnPump = nullptr;

        EXPECT_LT(took, HangGuard) << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
        EXPECT_TRUE(View.Errors.empty());
        EXPECT_EQ(Status(), IdleStatus);
        EXPECT_EQ(Progress(), QStringLiteral("100% [1/1]"));
        EXPECT_TRUE(target.Saved(QStringLiteral("creo/1.html")));
        EXPECT_EQ(Controller.Totals().Images, shape.Pictures);
        // The library step saw the page to its end.
        EXPECT_TRUE(TLibraryRecord::Read(target.Path()).Articles.contains(TArticle{0, 1}));
        target.ExpectNothingOutsideAndNoPartialFiles();
    }
}

// Entering the pictures of a page that names very many takes a while of its
// own, after the scan: a stop then ends the page as a stop during the scan
// does, before anything of it is saved or fetched.
TEST_F(HostilePagesTest, AStopWhileAPageOfVeryManyPicturesIsEnteredEndsThePage)
{
    Controller.SetConnections(1); // nothing asked for ahead
    std::string page = ManyPictures(300000);
    page += "the end"; // text last, so that the scan's last report is 100%
    Server.SetPage("/creo/1.html", page);
    const QString scanned = QStringLiteral("Парсинг 1.html - [100%]");
    int pumpsAfterTheScan = 0;
    View.OnPump = [&] {
        // The scan's last report pumps once; the next pump is the entering's.
        if (Status() == scanned && ++pumpsAfterTheScan == 2)
            Controller.Stop();
    };
    const auto start = std::chrono::steady_clock::now();
    RunRange(1, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, HangGuard);
    EXPECT_EQ(pumpsAfterTheScan, 2);
    EXPECT_FALSE(Saved(QStringLiteral("creo/1.html")));
    EXPECT_EQ(Server.Requests(), std::vector<std::string>{"/creo/1.html"});
    EXPECT_EQ(Controller.Totals().Images, 0u);
    EXPECT_TRUE(View.Errors.empty());
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

} // namespace
