// The copy written as a ZIM file, on small copies made by hand: what goes
// in and what stays out, and the refusals, the stops and the folder's lock,
// each leaving no file under the name.
#include "support/TempFolder.h"
#include "zim/ZimReading.h"

#include "archive/Archive.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "library/LibraryStep.h"
#include "text/Cp1251.h"
#include "zim/ZimWriter.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <set>

using namespace kelvo;
using namespace kelvo::test;

namespace {

constexpr char Site[] = "http://kelvo.example";

std::string Cp1251(const std::string& utf8)
{
    return ToCp1251(QString::fromStdString(utf8));
}

std::string ArticlePage(int number)
{
    return Cp1251("<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">"
                  "<TITLE>Кельво :: Креативы :: Статья номер "
                  + std::to_string(number)
                  + "</TITLE><link rel=stylesheet href=\"../images/main.css\"></HEAD><BODY>"
                    "<A HREF=\"../index.html\">Кельво</A> <A HREF=\"../creo/index.html\">Креативы</A>"
                    "<P>Холодильник Петровича номер "
                  + std::to_string(number)
                  + ".</P><IMG SRC=\"../images/a%20b.gif\"><IMG SRC=\"../images/gone.gif\">"
                    "<IMG SRC=\"../search/search.js\"><IMG SRC=\"../..%2Fsecret.gif\"><A "
                    "HREF=\"/creo/1.html?print=1\">печать</A><A HREF=\"../creo/"
                  + std::to_string(number + 1) + ".html\">&raquo;</A></BODY></HTML>");
}

// A copy of three articles with their pictures, the shipped stylesheet and
// one of its pictures, a picture no page shows, and the library's index,
// search and records.
void WriteCopy(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/creo"));
    ASSERT_TRUE(SaveResources(folder));
    for (int number = 1; number <= 3; ++number)
        TTempFolder::WriteBytes(PagePath(folder, TArticle{0, static_cast<std::uint32_t>(number)}), ArticlePage(number));
    TTempFolder::WriteBytes(folder + QStringLiteral("/images/a b.gif"), "GIF89a a b");
    TTempFolder::WriteBytes(folder + QStringLiteral("/images/grad0.gif"), "GIF89a grad0");
    TTempFolder::WriteBytes(folder + QStringLiteral("/images/unused.gif"), "GIF89a unused");
    TLibraryStepOptions step;
    step.Folder = folder;
    step.SiteAddress = Site;
    step.AllPages = true;
    ASSERT_TRUE(RunLibraryStep(step).Complete());
}

TZimOptions Options(const QString& folder, const QString& file)
{
    TZimOptions options;
    options.Folder = folder;
    options.File = file;
    options.SiteAddress = Site;
    options.Scraper = "kelvo32 test";
    return options;
}

TEST(ZimWriter, TakesTheArticlesTheIndexPagesAndWhatThePagesUse)
{
    // A file beside the copy, which a page names with escaped separators.
    TTempFolder parent;
    const QString folder = parent.File(QStringLiteral("copy"));
    WriteCopy(folder);
    TTempFolder::WriteBytes(parent.File(QStringLiteral("secret.gif")), "GIF89a outside the copy");
    TTempFolder out;
    const TZimResult result = WriteZim(Options(folder, out.File(QStringLiteral("copy.zim"))));
    ASSERT_EQ(result.Outcome, TZimOutcome::Written) << result.Reason.toStdString();
    EXPECT_EQ(result.Articles, 3u);
    EXPECT_EQ(result.OtherPages, 2u);
    EXPECT_EQ(result.Files, 4u);
    EXPECT_EQ(static_cast<qint64>(result.Size), QFileInfo(out.File(QStringLiteral("copy.zim"))).size());
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("copy.zim")});

    const zim::Archive archive(out.File(QStringLiteral("copy.zim")).toStdString());
    const std::map<std::string, TZimEntry> entries = ZimEntries(archive);
    std::set<std::string> paths;
    for (const auto& [path, entry] : entries)
        paths.insert(path);
    // No record, no search data, no lock file, no picture that no page shows.
    EXPECT_EQ(paths,
              (std::set<std::string>{"creo/1.html", "creo/2.html", "creo/3.html", "creo/index.html", "index.html",
                                     "images/a b.gif", "images/favicon.ico", "images/grad0.gif", "images/main.css"}));
    EXPECT_EQ(entries.at("creo/2.html").Title, "Статья номер 2");
    EXPECT_EQ(entries.at("images/a b.gif").Data, "GIF89a a b");
    EXPECT_EQ(entries.at("images/a b.gif").MimeType, "image/gif");
    EXPECT_EQ(entries.at("images/main.css").Data, ResourceBytes("MAIN_CSS"));
    EXPECT_EQ(archive.getArticleCount(), 3u); // the front articles
    EXPECT_EQ(ReferencesLeadingNowhere(archive), QStringList());

    const std::string& article = entries.at("creo/1.html").Data;
    EXPECT_NE(article.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(article.find("Холодильник Петровича номер 1."), std::string::npos);
    EXPECT_NE(article.find("<A HREF=\"http://kelvo.example/creo/1.html?print=1\">"), std::string::npos) << article;
    EXPECT_EQ(article.find("gone.gif"), std::string::npos);
    EXPECT_EQ(article.find("search.js"), std::string::npos);

    EXPECT_EQ(archive.getMainEntry().getItem(true).getPath(), "index.html");
    const std::string& main = entries.at("index.html").Data;
    EXPECT_NE(main.find("Статья номер 3"), std::string::npos);
    EXPECT_EQ(main.find("search.js"), std::string::npos);
    EXPECT_EQ(main.find("id=q"), std::string::npos);
    EXPECT_NE(main.find("Искать в копии — в строке поиска читалки."), std::string::npos);
    for (const char* index : {"index.html", "creo/index.html"}) {
        EXPECT_EQ(entries.at(index).Data.find("search.js"), std::string::npos) << index;
        EXPECT_EQ(entries.at(index).Data.find("id=q"), std::string::npos) << index;
    }

    for (const char* name : {"Title", "Description", "Creator", "Publisher", "Date", "Name", "Tags"})
        EXPECT_FALSE(archive.getMetadata(name).empty()) << name;
    EXPECT_EQ(archive.getMetadata("Language"), "rus");
    EXPECT_EQ(archive.getMetadata("Creator"), "kelvo.example");
    EXPECT_EQ(archive.getMetadata("Name"), "kelvo.example_ru_all");
    EXPECT_EQ(archive.getMetadata("Date"), QDate::currentDate().toString(Qt::ISODate).toStdString());
    // A PNG of 48 x 48 pixels: its signature, then the IHDR chunk's width and height.
    const std::string png(archive.getIllustrationItem(48).getData());
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 12), std::string("IHDR\0\0\0\x30\0\0\0\x30", 12));
}

enum class TSetUp {
    NoFolder,
    EmptyFolder,
    PagesWithoutIndex,
    HeldByARun,
    FileInAMissingFolder,
    FileIsAFolder,
};

struct TRefusal {
    TSetUp SetUp;
    TZimOutcome Outcome;
};

TEST(ZimWriter, RefusesWhatIsNoCopyAFolderARunHoldsAndAFileItCannotWrite)
{
    const TRefusal refusals[] = {
        {TSetUp::NoFolder, TZimOutcome::NoFolder},
        {TSetUp::EmptyFolder, TZimOutcome::NotACopy},
        {TSetUp::PagesWithoutIndex, TZimOutcome::NoIndex},
        {TSetUp::HeldByARun, TZimOutcome::FolderInUse},
        {TSetUp::FileInAMissingFolder, TZimOutcome::CannotWrite},
        {TSetUp::FileIsAFolder, TZimOutcome::CannotWrite},
    };
    for (const TRefusal& refusal : refusals) {
        SCOPED_TRACE(static_cast<int>(refusal.SetUp));
        TTempFolder parent;
        QString folder = parent.File(QStringLiteral("copy"));
        QString file = parent.File(QStringLiteral("copy.zim"));
        std::unique_ptr<TFolderLock> run;
        switch (refusal.SetUp) {
        case TSetUp::NoFolder:
            break;
        case TSetUp::EmptyFolder:
            QDir().mkpath(folder + QStringLiteral("/images"));
            break;
        case TSetUp::PagesWithoutIndex:
            QDir().mkpath(folder + QStringLiteral("/creo"));
            TTempFolder::WriteBytes(PagePath(folder, TArticle{0, 1}), ArticlePage(1));
            break;
        case TSetUp::HeldByARun:
            WriteCopy(folder);
            run = TFolderLock::Acquire(folder);
            ASSERT_TRUE(run);
            break;
        case TSetUp::FileInAMissingFolder:
            WriteCopy(folder);
            file = parent.File(QStringLiteral("missing/copy.zim"));
            break;
        case TSetUp::FileIsAFolder:
            WriteCopy(folder);
            QDir().mkpath(file);
            break;
        }
        const std::map<QString, std::string> before = TTempFolder::FilesUnder(parent.Path());
        const TZimResult result = WriteZim(Options(folder, file));
        EXPECT_EQ(result.Outcome, refusal.Outcome);
        if (refusal.Outcome == TZimOutcome::CannotWrite) {
            EXPECT_EQ(result.FailedPath, file);
        }
        EXPECT_EQ(TTempFolder::FilesUnder(parent.Path()), before); // nothing written, nothing left
    }
}

// A stop before an article, or while libzim finishes the file, leaves no
// file under the name: an earlier one stays as it was, and no partial file
// stays beside it.
TEST(ZimWriter, AStopLeavesTheEarlierFileAndNothingElse)
{
    TTempFolder copy;
    WriteCopy(copy.Path());
    for (const bool whileFinishing : {false, true}) {
        SCOPED_TRACE(whileFinishing);
        TTempFolder out;
        const QString file = out.File(QStringLiteral("copy.zim"));
        TTempFolder::WriteBytes(file, "an earlier ZIM");
        TZimOptions options = Options(copy.Path(), file);
        std::size_t packed = 0;
        bool finishing = false;
        options.OnProgress = [&](std::size_t done, std::size_t) { packed = done; };
        options.OnFinishing = [&] { finishing = true; };
        options.Stopped = [&] { return whileFinishing ? finishing : packed == 2; };
        EXPECT_EQ(WriteZim(options).Outcome, TZimOutcome::Stopped);
        EXPECT_EQ(packed, whileFinishing ? 3u : 2u);
        EXPECT_EQ(TTempFolder::FilesUnder(out.Path()),
                  (std::map<QString, std::string>{{QStringLiteral("copy.zim"), "an earlier ZIM"}}));
    }
}

TEST(ZimWriter, HoldsTheFolderAsARunDoesWhileItWrites)
{
    TTempFolder copy;
    WriteCopy(copy.Path());
    TTempFolder out;
    TZimOptions options = Options(copy.Path(), out.File(QStringLiteral("copy.zim")));
    std::vector<bool> refused;
    options.OnProgress = [&](std::size_t, std::size_t) {
        TFolderLock::TFailure failure = TFolderLock::TFailure::CannotWrite;
        refused.push_back(!TFolderLock::Acquire(copy.Path(), &failure) && failure == TFolderLock::TFailure::InUse);
    };
    EXPECT_EQ(WriteZim(options).Outcome, TZimOutcome::Written);
    EXPECT_EQ(refused, std::vector<bool>(3, true));
    EXPECT_TRUE(TFolderLock::Acquire(copy.Path()));
    EXPECT_FALSE(QFileInfo::exists(copy.File(LockFileName)));
}

} // namespace
