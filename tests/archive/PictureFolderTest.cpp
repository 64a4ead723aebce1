// The picture folder: the file names claimed in a run, what reading keeps
// of a damaged or hostile record, how an older folder's files are taken
// over, what holds a name, and names that stay true when registration runs
// again into one folder.
#include "archive/PictureFolder.h"

#include "archive/ImageMap.h"
#include "archive/PictureNames.h"
#include "fs/FileSystem.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

using test::TTempFolder;
using TEntry = TPictureFolderIndex::TEntry;
using TEntries = std::vector<std::pair<std::string, std::string>>;

TEntries Pairs(const std::vector<TEntry>& entries)
{
    TEntries pairs;
    for (const TEntry& entry : entries)
        pairs.emplace_back(entry.Reference, entry.File);
    return pairs;
}

TEST(PictureFolderIndex, ReadingKeepsOnlyLinesThatNameAFileOfTheFolder)
{
    const std::string text = std::string(
                                 "/a/x.gif=../images/x.gif\r\n"
                                 "/b/x.gif=../images/x_2.gif\n"             // a line end without CR is fine
                                 "/c/x.gif=../images/x.gif\r\n"             // the name is held already
                                 "/A/X.GIF=../images/other.gif\r\n"         // the reference too (letter case aside)
                                 "/up.gif=../images/../up.gif\r\n"          // a path out of the folder
                                 "/up2.gif=../images/..%2F..%2Fup2.gif\r\n" // the same, encoded
                                 "/dots.gif=../images/..\r\n"               // the parent folder
                                 "/abs.gif=/etc/passwd\r\n"                 // not in the folder at all
                                 "/win.gif=../images/C:%5Cwin.gif\r\n"      // a drive and a backslash
                                 "/dev.gif=../images/CON.gif\r\n"           // a Windows device
                                 "/css.gif=../images/main.css\r\n"          // the folder's own files
                                 "/ico.gif=../images/FAVICON.ICO\r\n"
                                 "http://elsewhere/p.gif=../images/p.gif\r\n" // not a path from the site's root
                                 "garbage without a separator\r\n"
                                 "\r\n"
                                 "=../images/old.gif\r\n"             // an older version's file
                                 "/new/old.gif=../images/old.gif\r\n" // ... claimed by its first picture
                                 "/q=a.gif=../images/q=a.gif\r\n"     // "=" in the reference and the name
                                 "/sp.gif=../images/a%20b.gif\r\n"    // a blank, encoded as the link has it
                                 "/raw.gif=../images/a b.gif\r\n"     // ... and not encoded: not our link
                                 "/p.gif=../images/.kelvo32-0123456789abcdef.part\r\n"         // a partial file's name
                                 "/P.gif=../images/.KELVO32-0123456789ABCDEF.PART\r\n")        // ... in any letter case
        + "/" + std::string(MaxPictureReferenceLength, 'r') + "=../images/long.gif\r\n"        // one byte too long
        + "/" + std::string(MaxPictureReferenceLength - 1, 'r') + "=../images/longest.gif\r\n" // the longest
        + "/cut.gif=../images/cut.gif";                                                        // cut short: no line end
    EXPECT_EQ(Pairs(TPictureFolderIndex::Parse(text)),
              (TEntries{
                  {"/a/x.gif", "x.gif"},
                  {"/b/x.gif", "x_2.gif"},
                  {"/new/old.gif", "old.gif"},
                  {"/q=a.gif", "q=a.gif"},
                  {"/sp.gif", "a b.gif"},
                  {"/" + std::string(MaxPictureReferenceLength - 1, 'r'), "longest.gif"},
              }));
    EXPECT_TRUE(TPictureFolderIndex::Parse(std::string(1000, '\0') + "\n\xFF\xFE=\n").empty());
}

TEST(PictureFolderIndex, TextIsSortedByFileAndReadsBackAsItWasWritten)
{
    const std::vector<TEntry> entries{
        {"/b/x.gif", "x_2.gif"}, {"", "Old.gif"}, {"/a/x.gif", "x.gif"}, {"/q=a b.gif", "q=a b.gif"}};
    const std::string text = TPictureFolderIndex::Text(entries);
    EXPECT_EQ(text,
              "=../images/Old.gif\r\n"
              "/q=a b.gif=../images/q=a%20b.gif\r\n"
              "/a/x.gif=../images/x.gif\r\n"
              "/b/x.gif=../images/x_2.gif\r\n");
    EXPECT_EQ(TPictureFolderIndex::Text(TPictureFolderIndex::Parse(text)), text);
}

TEST(PictureFolder, FileNamesAreClaimedOncePerRun)
{
    const std::string base = "http://h";
    TPictureFolder pictures(QString(), base);
    struct {
        const char* Reference;
        const char* Address;
        const char* Claimed;
    } const steps[] = {
        {"/a/x.gif", "http://h/a/x.gif", "x.gif"},
        {"/b/x.gif", "http://h/b/x.gif", "x_2.gif"},
        {"/c/X.GIF", "http://h/c/X.GIF", "X_3.GIF"}, // letter case ignored for names...
        {"/B/X.GIF", "HTTP://H/B/X.GIF", "x_2.gif"}, // ... and for addresses
        {"/d/x_2.gif", "http://h/d/x_2.gif", "x_2_2.gif"},
        {"/a/y.gif", "http://h/a/x.gif", "x.gif"}, // an address keeps what it claimed
        {"/e/y.gif", "http://h/e/y.gif", "y.gif"},
        {"/f/x.gif", "http://h/f/x.gif", "x_4.gif"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(pictures.ClaimFile(step.Reference, step.Address), step.Claimed) << step.Address;
        ASSERT_NE(pictures.ClaimedFile(step.Address), nullptr);
        EXPECT_EQ(*pictures.ClaimedFile(step.Address), step.Claimed);
        EXPECT_EQ(pictures.PictureName(step.Address).toStdString(), step.Claimed);
    }
    EXPECT_EQ(pictures.ClaimedFile("http://h/g/x.gif"), nullptr);
    EXPECT_EQ(pictures.PictureName("http://h/g/x.gif"), QStringLiteral("x.gif")); // its local name

    // Many pictures of one name cost no search over the numbers taken.
    for (int i = 0; i < 20000; ++i) {
        const std::string reference = "/" + std::to_string(i) + "/z.gif";
        pictures.ClaimFile(reference, base + reference);
    }
    EXPECT_EQ(*pictures.ClaimedFile("http://h/19999/z.gif"), "z_20000.gif");
}

class FolderIndex : public testing::Test {
protected:
    QString Images() const { return Folder.File(QStringLiteral("images")); }
    QString IndexPath() const { return Images() + QLatin1Char('/') + PictureRecordName; }
    void Plant(const QString& name, const std::string& bytes = "picture")
    {
        TTempFolder::WriteBytes(Images() + QLatin1Char('/') + name, bytes);
    }
    std::string Record() const { return TTempFolder::ReadBytes(IndexPath()); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Images())); }

    TTempFolder Folder;
    TPictureFolderIndex Index;
};

TEST_F(FolderIndex, AnOlderFoldersFilesGoToTheFirstPictureThatClaimsThem)
{
    Plant(QStringLiteral("x.gif"));
    Plant(QStringLiteral("main.css"), "body{}");
    Plant(QStringLiteral(".kelvo32-0123456789abcdef.part"));
    Plant(QStringLiteral("\u00E4.gif")); // outside the site's code page: never one of ours
    Index.Open(Images());
    EXPECT_EQ(Record(), "=../images/x.gif\r\n");

    EXPECT_FALSE(Index.HeldAgainst("x.gif", "/b/x.gif"));
    EXPECT_FALSE(Index.HeldAgainst("X.GIF", "/a/x.gif"));
    EXPECT_TRUE(Index.HeldAgainst("x.gif", "")); // a picture that cannot be recorded leaves it alone
    EXPECT_TRUE(Index.HeldAgainst("Main.CSS", "/a/main.css"));
    EXPECT_TRUE(Index.HeldAgainst("favicon.ico", "/a/favicon.ico"));
    Index.Record("/b/x.gif", "x.gif");
    EXPECT_TRUE(Index.HeldAgainst("x.gif", "/a/x.gif"));
    EXPECT_FALSE(Index.HeldAgainst("x.gif", "/B/X.gif"));
    EXPECT_EQ(Index.FileOf("/B/x.GIF"), "x.gif");

    Index.Flush();
    EXPECT_EQ(Record(), "=../images/x.gif\r\n/b/x.gif=../images/x.gif\r\n");
    Index.Save();
    EXPECT_EQ(Record(), "/b/x.gif=../images/x.gif\r\n");
}

TEST_F(FolderIndex, WithARecordAFileItDoesNotKnowIsNeverTaken)
{
    TTempFolder::WriteBytes(IndexPath(), "/a/x.gif=../images/x.gif\r\n");
    Plant(QStringLiteral("x.gif"));
    Plant(QStringLiteral("Mine.gif"));
    Index.Open(Images());
    EXPECT_EQ(Record(), "/a/x.gif=../images/x.gif\r\n"); // already canonical: left as it is
    EXPECT_TRUE(Index.HeldAgainst("mine.GIF", "/a/mine.gif"));
    EXPECT_TRUE(Index.HeldAgainst("x.gif", "/b/x.gif"));
    EXPECT_FALSE(Index.HeldAgainst("x.gif", "/a/x.gif"));
    EXPECT_FALSE(Index.HeldAgainst("x_2.gif", "/b/x.gif"));
    Index.Record("/a/x.gif", "x_9.gif"); // recorded already: keeps its line
    Index.Record("http://elsewhere/y.gif", "y.gif");
    Index.Record("/line\nbreak.gif", "break.gif");
    Index.Flush();
    EXPECT_EQ(Record(), "/a/x.gif=../images/x.gif\r\n");
}

TEST_F(FolderIndex, ADamagedRecordIsRewrittenWithWhatWasValid)
{
    TTempFolder::WriteBytes(IndexPath(),
                            "/b/y.gif=../images/y.gif\r\n"
                            "/evil.gif=../images/../../creo/1.html\r\n"
                            "/a/x.gif=../images/x.gif\r\n"
                            "/cut.gif=../images/cu");
    Index.Open(Images());
    EXPECT_EQ(Record(), "/a/x.gif=../images/x.gif\r\n/b/y.gif=../images/y.gif\r\n");
    EXPECT_EQ(Index.FileOf("/evil.gif"), std::nullopt);
    EXPECT_EQ(Index.FileOf("/cut.gif"), std::nullopt);
}

TEST_F(FolderIndex, ARecordThatIsALinkIsReplacedNotWrittenThrough)
{
    const QString outside = Folder.File(QStringLiteral("outside.txt"));
    TTempFolder::WriteBytes(outside, "/a/x.gif=../images/x.gif\r\ngarbage\r\n");
    ASSERT_TRUE(QFile::link(outside, IndexPath()));
    Index.Open(Images());
    Index.Record("/b/y.gif", "y.gif");
    Index.Flush();
    EXPECT_EQ(TTempFolder::ReadBytes(outside), "/a/x.gif=../images/x.gif\r\ngarbage\r\n");
    EXPECT_FALSE(QFileInfo(IndexPath()).isSymLink());
    EXPECT_EQ(Record(), "/b/y.gif=../images/y.gif\r\n");
}

TEST_F(FolderIndex, ARecordWithAnotherNameIsWrittenAfreshBeforeALineIsAdded)
{
    // The record is a hard link to a file outside the folder (which a
    // symbolic link check does not see).
    const QString outside = Folder.File(QStringLiteral("outside.txt"));
    const std::string outsideText = "/a/x.gif=../images/x.gif\r\n";
    TTempFolder::WriteBytes(outside, outsideText);
    std::error_code error;
    std::filesystem::create_hard_link(outside.toStdU16String(), IndexPath().toStdU16String(), error);
    if (error)
        GTEST_SKIP() << "cannot make hard links here: " << error.message();
    Index.Open(Images()); // canonical as it stands, yet rewritten
    EXPECT_EQ(LinkCount(IndexPath()), 1u);
    Index.Record("/b/y.gif", "y.gif");
    Index.Flush();
    Index.Save();
    EXPECT_EQ(TTempFolder::ReadBytes(outside), outsideText);
    EXPECT_EQ(Record(), "/a/x.gif=../images/x.gif\r\n/b/y.gif=../images/y.gif\r\n");
}

// A record beyond the largest size is damaged: set aside under a name of
// its own (never replacing an earlier one), said once, and the folder goes
// on as one without a record.  A sparse file makes it without the disk.
TEST_F(FolderIndex, ARecordBeyondTheLargestSizeIsSetAside)
{
    Plant(QStringLiteral("x.gif"));
    for (const char* aside : {"kelvo32→index.damaged.txt", "kelvo32→index.damaged-2.txt"}) {
        SCOPED_TRACE(aside);
        {
            QFile huge(IndexPath());
            ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
            ASSERT_TRUE(huge.write("/a/x.gif=../images/x.gif\r\n") > 0);
            ASSERT_TRUE(huge.resize(TPictureFolderIndex::MaxRecordSize + 1));
        }
        bool progressed = false;
        const TPictureFolderIndex::TOpened opened = Index.Open(Images(), [&](std::uint64_t, std::uint64_t) {
            progressed = true;
            return true;
        });
        EXPECT_FALSE(progressed) << "not read at all";
        EXPECT_EQ(opened.Status, TPictureFolderIndex::TOpenStatus::SetAside);
        EXPECT_EQ(opened.SetAsideAs, Images() + QLatin1Char('/') + QString::fromUtf8(aside));
        EXPECT_EQ(QFileInfo(opened.SetAsideAs).size(), qint64{TPictureFolderIndex::MaxRecordSize + 1});
        EXPECT_TRUE(Index.IsOpen());
        EXPECT_EQ(Record(), "=../images/x.gif\r\n"); // a folder without a record
        EXPECT_FALSE(Index.HeldAgainst("x.gif", "/b/x.gif"));
    }
}

// Stopped while it reads, the index stays closed and the record as it was.
TEST_F(FolderIndex, AStopWhileTheRecordIsReadLeavesItAsItWas)
{
    std::string text;
    for (int i = 0; text.size() < 3u << 20; ++i)
        text += "/p" + std::to_string(i) + ".gif=../images/p" + std::to_string(i) + ".gif\n"; // not canonical
    TTempFolder::WriteBytes(IndexPath(), text);
    int reports = 0;
    const TPictureFolderIndex::TOpened opened = Index.Open(Images(), [&](std::uint64_t done, std::uint64_t size) {
        EXPECT_EQ(size, text.size());
        EXPECT_LE(done, size);
        return ++reports < 2;
    });
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(opened.Status, TPictureFolderIndex::TOpenStatus::Stopped);
    EXPECT_FALSE(Index.IsOpen());
    Index.Record("/q.gif", "q.gif");
    Index.Flush();
    Index.Save();
    EXPECT_EQ(Record(), text);
}

// Registration of one page per "run" into the same folder, as the run does
// it: the map emptied, the index opened, the page's claims flushed.
class RegistrationOverRuns : public FolderIndex {
protected:
    // The local names the references of one run get, in order.
    std::vector<std::string> Run(const std::vector<std::string>& references)
    {
        Map.Clear();
        Pictures.emplace(Folder.Path(), Base);
        Pictures->OpenRecord();
        Pictures->RegisterPictures(references, Map);
        Pictures->Flush();
        Pictures->Save();
        std::vector<std::string> names;
        for (const std::string& reference : references) {
            const std::string* value = Map.Find(reference);
            names.push_back(value ? PictureFileOfLink(*value) : "?");
            if (names.back() != "?")
                Plant(FromCp1251(names.back()));
        }
        return names;
    }

    const std::string Base = "http://kelvo.example";
    TImageMap Map;
    std::optional<TPictureFolder> Pictures; // the last run's
};

TEST_F(RegistrationOverRuns, EachReferenceKeepsItsNameInEveryLaterRun)
{
    EXPECT_EQ(Run({"/a/x.gif", "/b/y.gif"}), (std::vector<std::string>{"x.gif", "y.gif"}));
    // The second run meets another x.gif first, then the first one by its
    // absolute address and in capitals.
    EXPECT_EQ(Run({"/b/x.gif", Base + "/A/X.GIF", "/c/x.gif"}),
              (std::vector<std::string>{"x_2.gif", "x.gif", "x_3.gif"}));
    EXPECT_EQ(Run({"/c/x.gif", "/d/x.gif", "/b/x.gif", "/a/x.gif", "/b/y.gif"}),
              (std::vector<std::string>{"x_3.gif", "x_4.gif", "x_2.gif", "x.gif", "y.gif"}));
    Plant(QStringLiteral("x_5.gif"), "the user's own"); // not in the record: never taken
    EXPECT_EQ(Run({"/e/x.gif"}), (std::vector<std::string>{"x_6.gif"}));
    EXPECT_EQ(TTempFolder::ReadBytes(Images() + QStringLiteral("/x_5.gif")), "the user's own");
}

TEST_F(RegistrationOverRuns, AnOlderFolderKeepsItsNamesForTheFirstPictureOfEach)
{
    Plant(QStringLiteral("x.gif"), "older x");
    Plant(QStringLiteral("y.gif"), "older y");
    EXPECT_EQ(Run({"/b/x.gif", "/a/x.gif"}), (std::vector<std::string>{"x.gif", "x_2.gif"}));
    // y.gif was nobody's in the first run: the next run's first y.gif takes it.
    EXPECT_EQ(Run({"/c/y.gif", "/d/y.gif", "/a/x.gif"}), (std::vector<std::string>{"y.gif", "y_2.gif", "x_2.gif"}));
    EXPECT_EQ(Record(),
              "/b/x.gif=../images/x.gif\r\n"
              "/a/x.gif=../images/x_2.gif\r\n"
              "/c/y.gif=../images/y.gif\r\n"
              "/d/y.gif=../images/y_2.gif\r\n");
}

TEST_F(RegistrationOverRuns, AHostileRecordCannotSendAPictureOutOfTheFolder)
{
    TTempFolder::WriteBytes(IndexPath(),
                            "/x.gif=../images/../../creo/1.html\r\n"
                            "/y.gif=../images/main.css\r\n"
                            "/z.gif=/tmp/z.gif\r\n"
                            "/w.gif=../images/%2E%2E\r\n");
    EXPECT_EQ(Run({"/x.gif", "/y.gif", "/z.gif", "/w.gif"}),
              (std::vector<std::string>{"x.gif", "y.gif", "z.gif", "w.gif"}));
    for (const char* reference : {"/x.gif", "/y.gif", "/z.gif", "/w.gif"})
        EXPECT_EQ(Pictures->PictureName(Base + reference).toStdString(), std::string(reference + 1));
}

} // namespace
} // namespace kelvo
