// The picture folder's index: what reading keeps of a damaged or hostile
// record, how an older folder's files are taken over, what holds a name,
// and names that stay true when registration runs again into one folder.
#include "archive/PictureFolderIndex.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "fs/FileSystem.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
    const std::string text = "/a/x.gif=../images/x.gif\r\n"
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
                             "/cut.gif=../images/cut.gif";        // cut short: no line end
    EXPECT_EQ(Pairs(TPictureFolderIndex::Parse(text)),
              (TEntries{
                  {"/a/x.gif", "x.gif"},
                  {"/b/x.gif", "x_2.gif"},
                  {"/new/old.gif", "old.gif"},
                  {"/q=a.gif", "q=a.gif"},
                  {"/sp.gif", "a b.gif"},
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

class FolderIndex : public testing::Test {
protected:
    QString Images() const { return Folder.File(QStringLiteral("images")); }
    QString IndexPath() const { return Images() + QLatin1Char('/') + TPictureFolderIndex::IndexFileName; }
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
    ASSERT_NE(Index.FileOf("/B/x.GIF"), nullptr);
    EXPECT_EQ(*Index.FileOf("/B/x.GIF"), "x.gif");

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
    EXPECT_EQ(Index.FileOf("/evil.gif"), nullptr);
    EXPECT_EQ(Index.FileOf("/cut.gif"), nullptr);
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

// Registration of one page per "run" into the same folder, as the run does
// it: the map emptied, the index opened, the page's claims flushed.
class RegistrationOverRuns : public FolderIndex {
protected:
    // The local names the references of one run get, in order.
    std::vector<std::string> Run(std::vector<std::string> references)
    {
        Map.Clear();
        TPictureFolderIndex index;
        index.Open(Images());
        std::vector<std::string> list = references;
        RegisterPictures(list, {}, {}, Map, Base, &index);
        index.Flush();
        index.Save();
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
        EXPECT_EQ(PictureName(Base + reference, Map).toStdString(), std::string(reference + 1));
}

} // namespace
} // namespace kelvo
