// The library step over a folder: the pages it reads and changes as pages
// come and go, what a stop or a damaged record leaves for the next step,
// and the index it writes.
#include "library/LibraryStep.h"
#include "library/IndexPages.h"
#include "library/LibraryJournal.h"
#include "library/LibraryRecord.h"

#include "archive/Archive.h"
#include "fs/FileSystem.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

const std::string Site = "http://site.example";

// A page as the site serves it: its title, then links to the previous and
// the next article of its section and to the section's page.
std::string SitePage(TArticle article, const std::string& title)
{
    // The links start at the site's root, so they lead nowhere from a folder on disk until the
    // step rewrites them. Neighbours are named whether or not they exist: article 1 links back to
    // number 0.
    const std::string section = SectionPathText(article.Section);
    return "<html><head><title>Site :: " + title + "</title></head><body>" + "<a href=\"/" + section
        + "/\">section</a> <a href=\"/" + section + "/" + std::to_string(article.Number - 1)
        + ".html\">&laquo;</a> <a href=\"/" + section + "/" + std::to_string(article.Number + 1)
        + ".html\">&raquo;</a></body></html>";
}

class LibraryStep : public testing::Test {
protected:
    void SetUp() override { QDir().mkpath(PictureFolderPath(Folder.Path())); }

    void Save(const QString& folder, TArticle article, bool note = true)
    {
        QDir().mkpath(JoinPath(folder, QString::fromStdString(SectionPathText(article.Section))));
        if (note)
            NoteSavedPage(folder, article);
        TTempFolder::WriteBytes(PagePath(folder, article),
                                SitePage(article, "Article " + std::to_string(article.Number)));
    }
    void Save(TArticle article, bool note = true) { Save(Folder.Path(), article, note); }

    TLibraryStepResult Step(const QString& folder, bool allPages = false, std::function<bool()> stopped = {},
                            std::function<void(const TLibraryProgress&)> onProgress = {})
    {
        TLibraryStepOptions options;
        options.Folder = folder;
        options.SiteAddress = Site;
        options.AllPages = allPages;
        options.Stopped = std::move(stopped);
        options.OnProgress = std::move(onProgress);
        return RunLibraryStep(options);
    }
    TLibraryStepResult Step() { return Step(Folder.Path()); }

    std::string Page(TArticle article) const { return TTempFolder::ReadBytes(PagePath(Folder.Path(), article)); }
    std::map<QString, std::string> Files() const { return TTempFolder::FilesUnder(Folder.Path()); }

    // The same pages saved into a folder of their own and stepped once, all at a time.
    std::map<QString, std::string> MadeAtOnce(const std::vector<TArticle>& articles)
    {
        TTempFolder fresh;
        QDir().mkpath(PictureFolderPath(fresh.Path()));
        for (const TArticle article : articles)
            Save(fresh.Path(), article, false);
        // EXPECT and not ASSERT, as gtest's ASSERT macros return without a value and so fit only
        // functions that return void.
        EXPECT_TRUE(Step(fresh.Path()).Complete());
        return TTempFolder::FilesUnder(fresh.Path());
    }

    TTempFolder Folder;
};

TEST_F(LibraryStep, APageThatComesIsLinkedFromItsNeighboursAndOnlyTheyAreRead)
{
    for (std::uint32_t n : {1u, 2u, 4u, 5u, 6u, 7u, 8u})
        Save(TArticle{0, n});
    TLibraryStepResult result = Step();
    ASSERT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesRead, 7u);
    EXPECT_NE(Page({0, 2}).find("<a href=\"../creo/1.html\">&laquo;</a> "
                                "<a href=\"http://site.example/creo/3.html\">&raquo;</a>"),
              std::string::npos)
        << Page({0, 2});
    EXPECT_NE(Page({0, 2}).find("<a href=\"../creo/index.html\">section</a>"), std::string::npos);
    EXPECT_FALSE(QFile::exists(LibraryNotePath(Folder.Path())));

    // Article 3 arrives: it, and the two pages that link to it, are read; no other.
    Save(TArticle{0, 3});
    result = Step();
    ASSERT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesRead, 3u);
    EXPECT_EQ(result.PagesChanged, 3u);
    EXPECT_NE(Page({0, 2}).find("<a href=\"../creo/3.html\">&raquo;</a>"), std::string::npos);
    EXPECT_NE(Page({0, 4}).find("<a href=\"../creo/3.html\">&laquo;</a>"), std::string::npos);
    EXPECT_EQ(Files(), MadeAtOnce({{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}}));

    // Nothing new: nothing read, nothing written.
    const auto before = Files();
    result = Step();
    EXPECT_EQ(result.PagesRead, 0u);
    EXPECT_EQ(Files(), before);
}

TEST_F(LibraryStep, APageThatGoesSendsItsNeighboursLinksBackToTheSite)
{
    for (std::uint32_t n : {1u, 2u, 3u})
        Save(TArticle{0, n});
    ASSERT_TRUE(Step().Complete());
    QFile::remove(PagePath(Folder.Path(), TArticle{0, 2}));
    const TLibraryStepResult result = Step();
    ASSERT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesRead, 2u);
    EXPECT_EQ(result.Articles, 2u);
    EXPECT_NE(Page({0, 1}).find("<a href=\"http://site.example/creo/2.html\">&raquo;</a>"), std::string::npos);
    EXPECT_EQ(Files(), MadeAtOnce({{0, 1}, {0, 3}}));
}

TEST_F(LibraryStep, ASectionThatComesOrGoesRepointsEveryPagesSectionLinks)
{
    Save(TArticle{0, 1});
    ASSERT_TRUE(Step().Complete());
    // The page of creo links to the news section only as far as the copy holds it.
    TTempFolder::WriteBytes(PagePath(Folder.Path(), TArticle{0, 1}), "<a href=\"/news/\">news</a>");
    NoteSavedPage(Folder.Path(), {0, 1});
    ASSERT_TRUE(Step().Complete());
    EXPECT_EQ(Page({0, 1}), "<a href=\"http://site.example/news/\">news</a>");
    EXPECT_FALSE(QFile::exists(Folder.File("news/index.html")));

    Save(TArticle{1, 7});
    ASSERT_TRUE(Step().Complete());
    EXPECT_EQ(Page({0, 1}), "<a href=\"../news/index.html\">news</a>");
    EXPECT_TRUE(QFile::exists(Folder.File("news/index.html")));

    QFile::remove(PagePath(Folder.Path(), TArticle{1, 7}));
    ASSERT_TRUE(Step().Complete());
    EXPECT_EQ(Page({0, 1}), "<a href=\"http://site.example/news/\">news</a>");
    EXPECT_FALSE(QFile::exists(Folder.File("news/index.html")));
}

TEST_F(LibraryStep, ReportsEveryPageAndEveryFileOfTheSearchInOrder)
{
    for (std::uint32_t n = 1; n <= 40; ++n)
        Save(TArticle{0, n});
    std::vector<TLibraryProgress> reports;
    ASSERT_TRUE(Step(Folder.Path(), false, {}, [&](const TLibraryProgress& p) { reports.push_back(p); }).Complete());
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (TLibraryProgress{TLibraryStage::Listing, 0, 0}));
    // Each stage from 0 of its due to all of them, one at a time.
    std::vector<TLibraryProgress> expected = {{TLibraryStage::Listing, 0, 0}};
    for (std::size_t done = 0; done <= 40; ++done)
        expected.push_back({TLibraryStage::Pages, done, 40});
    const auto search = std::find_if(reports.begin(), reports.end(),
                                     [](const TLibraryProgress& p) { return p.Stage == TLibraryStage::Search; });
    ASSERT_NE(search, reports.end());
    const std::size_t files = search->Due;
    EXPECT_GE(files, 2u) << "40 pages make two shards of texts and one of words";
    for (std::size_t done = 0; done <= files; ++done)
        expected.push_back({TLibraryStage::Search, done, files});
    EXPECT_EQ(reports, expected);
}

TEST_F(LibraryStep, AStoppedStepLeavesItsRestNotedAndTheNextOneEndsAsIfNeverStopped)
{
    // Over several files of texts, some of which are written while the
    // pages are read.
    std::vector<TArticle> all;
    for (std::uint32_t n = 1; n <= 12; ++n)
        all.push_back(TArticle{n % 3 == 0 ? 1 : 0, n * 11});
    // The step asks after every page (12), then after every file of the search.
    for (const int stopAt : {2, 5, 9, 13, 14}) {
        SCOPED_TRACE(stopAt <= 12 ? "among the pages" : "among the search's files");
        for (const TArticle article : all)
            Save(article);
        int asked = 0;
        const TLibraryStepResult stopped = Step(Folder.Path(), false, [&] { return ++asked == stopAt; });
        EXPECT_TRUE(stopped.Stopped);
        EXPECT_EQ(asked, stopAt) << "asked again after the stop";
        EXPECT_EQ(stopped.PagesRead, std::min<std::size_t>(stopAt, all.size()));
        // The pages left unread stay noted; so do those of a search file left unwritten.
        const std::optional<std::vector<TArticle>> noted = TLibraryJournal::Read(Folder.Path());
        ASSERT_TRUE(noted);
        EXPECT_GE(noted->size(), std::max<std::size_t>(all.size() - stopped.PagesRead, 1));

        EXPECT_TRUE(Step().Complete());
        EXPECT_EQ(Files(), MadeAtOnce(all));
    }
}

// A section folder that is a link leads out of the copy: the step reads and
// rewrites no page through it, and writes or removes no index there, even
// when it reads every page; what lies there is none of the copy's.
TEST_F(LibraryStep, NothingIsReadOrWrittenThroughASectionFolderThatIsALink)
{
    Save({0, 1});
    TTempFolder outside;
    const std::string page = SitePage({1, 5}, "Elsewhere");
    TTempFolder::WriteBytes(outside.File("5.html"), page);
    TTempFolder::WriteBytes(outside.File("index.html"), "another index");
    if (!QFile::link(outside.Path(), Folder.File("news")))
        GTEST_SKIP() << "no symbolic link can be made here";
    for (const bool allPages : {false, true}) {
        SCOPED_TRACE(allPages);
        EXPECT_TRUE(Step(Folder.Path(), allPages).Complete());
        EXPECT_EQ(TTempFolder::FilesUnder(outside.Path()),
                  (std::map<QString, std::string>{{"5.html", page}, {"index.html", "another index"}}));
        const TLibraryRecord record = TLibraryRecord::Read(Folder.Path());
        EXPECT_EQ(record.Articles.size(), 1u);
        EXPECT_TRUE(record.Articles.contains({0, 1}));
    }
}

TEST_F(LibraryStep, ADamagedOrHostileRecordIsReadAsFarAsItIsTrueAndTheFolderDecides)
{
    std::vector<TArticle> all = {{0, 1}, {0, 2}, {0, 3}, {6, 4}};
    for (const TArticle article : all)
        Save(article);
    ASSERT_TRUE(Step().Complete());
    const auto made = Files();
    const QString record = LibraryRecordPath(Folder.Path());
    struct TCase {
        std::string Record;
        bool KnowsNothing; // the folder's pages may then be as the site gave them
    };
    const TCase cases[] = {
        {"", true},
        {"garbage\r\n\x01\x02\r\n", true},
        {std::string(TLibraryRecord::MaxSize + 1, 'x'), true},
        {"site=http://site.example\r\ncreo/2\tcreo/1 creo/3\tSite :: Article 2\r\n", false}, // lines missing
        {"site=http://site.example\r\ncreo/9\t\tA page the folder does not hold\r\n", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Record.substr(0, 60));
        TTempFolder::WriteBytes(record, c.Record);
        if (c.KnowsNothing)
            for (const TArticle article : all)
                Save(article, false); // not noted: only the folder can tell
        EXPECT_TRUE(Step().Complete());
        EXPECT_EQ(Files(), made);
    }
}

TEST_F(LibraryStep, LinksToAnEarlierSiteAddressArePointedToTheNewOne)
{
    Save(TArticle{0, 1});
    ASSERT_TRUE(Step().Complete());
    // Step fixes the address to Site, so the options are filled here. No page is saved in between;
    // the changed address alone must make the step go over article 1 again.
    TLibraryStepOptions options;
    options.Folder = Folder.Path();
    options.SiteAddress = "http://127.0.0.1:9";
    ASSERT_TRUE(RunLibraryStep(options).Complete());
    EXPECT_NE(Page({0, 1}).find("<a href=\"http://127.0.0.1:9/creo/2.html\">&raquo;</a>"), std::string::npos)
        << Page({0, 1});
    EXPECT_EQ(LibrarySiteAddress(Folder.Path()), "http://127.0.0.1:9");
}

TEST_F(LibraryStep, TheIndexListsEverySectionAndEveryArticleWithItsTitle)
{
    for (std::uint32_t n : {3u, 1u, 250u})
        Save(TArticle{0, n});
    Save(TArticle{6, 2});
    TTempFolder::WriteBytes(PagePath(Folder.Path(), TArticle{6, 2}),
                            "<title>Site :: <script>alert(1)</script></title>");
    ASSERT_TRUE(Step().Complete());

    const std::string root = TTempFolder::ReadBytes(Folder.File("index.html"));
    EXPECT_NE(root.find("<link rel=stylesheet href=\"images/main.css\">"), std::string::npos);
    EXPECT_NE(root.find("<A HREF=\"creo/index.html\">"), std::string::npos);
    EXPECT_NE(root.find("<A HREF=\"politsru/index.html\">"), std::string::npos);
    EXPECT_EQ(root.find("news/index.html"), std::string::npos); // none of it in the copy
    // The most recent first.
    const std::size_t a = root.find("creo/250.html"), b = root.find("creo/3.html"), c = root.find("politsru/2.html"),
                      d = root.find("creo/1.html");
    EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << root;
    // The number and the title are links.
    EXPECT_NE(root.find("<A HREF=\"creo/250.html\">250</A></TD><TD class=grey>"), std::string::npos) << root;
    EXPECT_NE(root.find("<A HREF=\"creo/250.html\">Article 250</A></TD>"), std::string::npos) << root;
    EXPECT_NE(root.find("&lt;script&gt;alert(1)&lt;/script&gt;</A>"), std::string::npos);
    EXPECT_EQ(root.find("<script>"), std::string::npos);

    const std::string creo = TTempFolder::ReadBytes(Folder.File("creo/index.html"));
    EXPECT_NE(creo.find("<link rel=stylesheet href=\"../images/main.css\">"), std::string::npos);
    const std::size_t one = creo.find("<A HREF=\"1.html\"><SPAN class=n>1</SPAN>Article 1</A><BR>"),
                      three = creo.find("<A HREF=\"3.html\"><SPAN class=n>3</SPAN>Article 3</A><BR>"),
                      last = creo.find("<A HREF=\"250.html\"><SPAN class=n>250</SPAN>Article 250</A><BR>");
    EXPECT_TRUE(one < three && three < last && last != std::string::npos) << creo;
    // Its own search box, for the section's articles.
    EXPECT_NE(creo.find("<INPUT id=q type=search autocomplete=off placeholder=\""
                        + ToCp1251(QStringLiteral("Найти в разделе"))),
              std::string::npos);
    EXPECT_NE(creo.find(" data-section=\"creo\">"), std::string::npos);
    EXPECT_NE(creo.find("<script src=\"../search/search.js\"></script>"), std::string::npos);
    EXPECT_NE(creo.find("<A HREF=\"../index.html\">"), std::string::npos);
    EXPECT_EQ(creo, SectionIndexPage(TLibraryRecord::Read(Folder.Path()), 0));
}

} // namespace
