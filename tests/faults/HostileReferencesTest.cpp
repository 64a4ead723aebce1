// Hostile picture references in a page: names that try to leave the picture
// folder, name a drive or a device, and addresses with blanks and 8-bit
// bytes.  Whatever a page says, the pictures land in the picture folder
// under names that are plain files on Windows and Linux alike, and the
// saved page points at them.
#include "FaultRun.h"

#include "archive/Archive.h"
#include "archive/PictureFolderIndex.h"
#include "archive/PictureNames.h"
#include "library/LibraryRecord.h"
#include "search/SearchUpdate.h"
#include "text/Cp1251.h"

using namespace kelvo;
using namespace kelvo::test;

namespace {

class HostileReferencesTest : public TFaultRunTest {
protected:
    void SetUp() override
    {
        TFaultRunTest::SetUp();
        Settings.Pictures = TPictureSet::Of({0, 1, 2});
    }

    // The picture folder's entries, sorted, as one text.
    std::string PictureFolder() const
    {
        QStringList names = QDir(TargetFile("images"))
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names.join(QLatin1String(" | ")).toStdString();
    }
};

TEST_F(HostileReferencesTest, PicturesNeverLeaveThePictureFolder)
{
    const std::string base = Server.BaseAddress();
    struct TCase {
        std::string Reference; // as the page writes it
        QString SavedAs;       // in the picture folder
    } cases[] = {
        {"/wog/img/..\\..\\x.gif", ".._.._x.gif"},
        {"/wog/img/../../../up.gif", "up.gif"},
        {base + "/wog/img/../../abs.gif", "abs.gif"},
        {"/wog/img/%2e%2e%2fenc.gif", ".._enc.gif"}, // decoded, then made safe
        {"/wog/img/c:drive.gif", "c_drive.gif"},
        {"/wog/img/C:\\Windows\\win.gif", "C__Windows_win.gif"},
        {"/wog/img/a:b:c.jpg", "a_b_c.jpg"},
        {"/wog/img/CON.gif", "_CON.gif"},
        {"/wog/img/nul.png", "_nul.png"},
        {"/wog/img/Com1.jpg", "_Com1.jpg"},
        {"/wog/img/lpt9.tar.gif", "_lpt9.tar.gif"},
        {"/wog/img/star*and|pipe.gif", "star_and_pipe.gif"},
    };
    std::string body;
    for (const TCase& c : cases)
        body += "<img src=\"" + c.Reference + "\">";
    // Not pictures: a parent folder, a folder, a query.
    body += "<img src=\"/wog/img/..\"><img src=\"/wog/img/x.gif/\"><img src=\"/wog/img/q.gif?../../x\">";
    PlantEarlierFile("images/up.gif", "an earlier picture");
    Server.SetPage("/creo/1.html", PresentPage(body));
    RunRange(1, 1);

    EXPECT_EQ(Status(), IdleStatus);
    EXPECT_TRUE(View.Errors.empty());
    QStringList expected{"main.css", "favicon.ico", PictureRecordName, LibraryRecordName, SearchRecordName};
    for (const TCase& c : cases)
        expected << c.SavedAs;
    expected.sort();
    EXPECT_EQ(PictureFolder(), expected.join(QLatin1String(" | ")).toStdString());
    EXPECT_EQ(Controller.Totals().Images, std::size(cases));

    // The saved page points at the same files.
    std::string saved;
    for (const TCase& c : cases)
        saved += "<img src=\"../images/" + c.SavedAs.toStdString() + "\">";
    saved += "<img src=\"/wog/img/..\"><img src=\"/wog/img/x.gif/\"><img src=\"/wog/img/q.gif?../../x\">";
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage(saved));
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

// A reference longer than the longest is no picture's: neither fetched nor
// recorded, so that no page can grow the picture folder's record by much.
TEST_F(HostileReferencesTest, AReferenceBeyondTheLongestIsNeitherFetchedNorRecorded)
{
    const std::string longest = "/wog/img/" + std::string(MaxPictureReferenceLength - 13, 'a') + ".gif";
    const std::string tooLong = "/wog/img/" + std::string(MaxPictureReferenceLength - 12, 'b') + ".gif";
    ASSERT_EQ(longest.size(), MaxPictureReferenceLength);
    Server.SetPage(
        "/creo/1.html",
        PresentPage("<img src=\"" + tooLong + "\"><img src=\"" + longest + "\"><img src=\"/wog/img/ok.gif\">"));
    RunRange(1, 1);

    EXPECT_EQ(Status(), IdleStatus);
    EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"/creo/1.html", longest, "/wog/img/ok.gif"}));
    const std::string longestFile = std::string(251, 'a') + ".gif"; // cut to the longest file name
    EXPECT_EQ(Bytes(TargetFile(QStringLiteral("images/") + PictureRecordName).mid(TargetPath().size() + 1)),
              longest + "=../images/" + longestFile + "\r\n/wog/img/ok.gif=../images/ok.gif\r\n");
    EXPECT_EQ(Bytes("creo/1.html"),
              SavedPage("<img src=\"" + tooLong + "\"><img src=\"../images/" + longestFile
                        + "\"><img src=\"../images/ok.gif\">"));
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

TEST_F(HostileReferencesTest, BlanksAnd8BitBytesGoOutEncodedAndNameTheFileAsTheyStand)
{
    const std::string cyrillic = "\xCF\xF0\xE8\xE2\xE5\xF2"; // "Привет" in Windows-1251
    Server.SetPage("/creo/1.html",
                   PresentPage("<img src=\"/wog/img/a b.gif\"><img src=\"/wog/img/" + cyrillic
                               + ".jpg\"><td background=\"/wog/img/tab\there.png\">"));
    RunRange(1, 1);

    EXPECT_EQ(Status(), IdleStatus);
    EXPECT_EQ(Server.Requests(),
              (std::vector<std::string>{"/creo/1.html", "/wog/img/a%20b.gif", "/wog/img/%CF%F0%E8%E2%E5%F2.jpg",
                                        "/wog/img/tab%09here.png"}));
    EXPECT_EQ(Bytes("images/a b.gif"), TLoopbackServer::DefaultPicture("/wog/img/a%20b.gif"));
    EXPECT_EQ(Bytes(QStringLiteral("images/Привет.jpg")),
              TLoopbackServer::DefaultPicture("/wog/img/%CF%F0%E8%E2%E5%F2.jpg"));
    // A tab is no character for a file name.
    EXPECT_EQ(Bytes("images/tab_here.png"), TLoopbackServer::DefaultPicture("/wog/img/tab%09here.png"));
    // The blank goes into the link encoded, so that a browser resolves it.
    EXPECT_EQ(Bytes("creo/1.html"),
              SavedPage("<img src=\"../images/a%20b.gif\"><img src=\"../images/" + cyrillic
                        + ".jpg\"><td background=\"../images/tab_here.png\">"));
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

} // namespace
