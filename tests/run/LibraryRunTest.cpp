// Whole runs that make the copy an offline library: against a site whose
// pages link to each other in every form, a first run with a gap and a
// second that fills it point every link where the rules say, and the pages
// differ from the same runs without the library only in those links; in a
// browser the copy opens from its index and walks from article to article
// without the network.
#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "library/LibraryJournal.h"
#include "library/LibraryRecord.h"
#include "run/RunContext.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "support/HeadlessChromium.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// One link of every page: as the site writes it on the page of an article
// of the given section, and where it points in the copy after the first run
// (article 3 missing) and after the second (article 3 there).
struct TLink {
    std::string Tag; // "a" or "area"
    std::string Site;
    std::string First;
    std::string Second;
};

class LibraryRun : public testing::Test {
protected:
    void SetUp() override
    {
        Settings.Sections = TSectionSet::Of({0, 1});
        Settings.Pictures = TPictureSet::Of({0});
        Base = Server.BaseAddress();
        for (const auto& [section, number] : Articles)
            Server.SetPage("/" + std::string(SectionPaths[static_cast<std::size_t>(section)]) + "/"
                               + std::to_string(number) + ".html",
                           SitePage(section, number));
        Server.Set("/creo/3.html", TAnswer::Page(TLoopbackServer::NotFoundPage(), 404));
    }

    std::vector<TLink> Links(int section) const
    {
        const bool creo = section == 0;
        const std::string site3 = Base + "/creo/3.html";
        return {
            {"a", "/creo/3.html", site3, "../creo/3.html"},
            {"a", Base + "/creo/3.html#c1", site3 + "#c1", "../creo/3.html#c1"},
            {"a", creo ? "3.html" : "../creo/3.html", site3, "../creo/3.html"},
            {"a", "/creo/1.html", "../creo/1.html", "../creo/1.html"},
            {"area", creo ? "./4.html#top" : "../creo/4.html#top", "../creo/4.html#top", "../creo/4.html#top"},
            {"a", "/creo/", "../creo/index.html", "../creo/index.html"},
            {"a", Base + "/news/", "../news/index.html", "../news/index.html"},
            {"a", "/sport/", Base + "/sport/", Base + "/sport/"},
            {"a", "/", "../index.html", "../index.html"},
            {"a", "/creo/3.html?print=1", "/creo/3.html?print=1", "/creo/3.html?print=1"},
            {"a", "http://other.example/creo/3.html", "http://other.example/creo/3.html",
             "http://other.example/creo/3.html"},
            {"a", "#top", "#top", "#top"},
        };
    }

    // The page's links marked by their place, so that a check finds each.
    std::string Body(int section, int which) const
    {
        std::string body = "<img src=\"/wog/img/logo.gif\">\r\n";
        const std::vector<TLink> links = Links(section);
        for (std::size_t i = 0; i < links.size(); ++i) {
            const std::string& href = which == 0 ? links[i].Site : which == 1 ? links[i].First : links[i].Second;
            body += "<" + links[i].Tag + " id=l" + std::to_string(i) + " href=\"" + href + "\">" + std::to_string(i)
                + "</" + links[i].Tag + ">\r\n";
        }
        return body;
    }

    std::string SitePage(int section, std::uint32_t number) const
    {
        return "<html><head><title>Site :: " + std::to_string(number) + "</title>"
            + "<link rel=stylesheet href=\"/wog/styles/main.css\"></head><body>" + Body(section, 0) + "</body></html>";
    }

    // The page without the library with its links as they must be.
    std::string Expected(const std::string& plain, int section, int which) const
    {
        std::string expected = plain;
        const std::string site = Body(section, 0);
        const std::string pointed = Body(section, which);
        const std::size_t at = expected.find(site.substr(site.find('\n') + 1));
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            expected.replace(at, site.size() - site.find('\n') - 1, pointed.substr(pointed.find('\n') + 1));
        return expected;
    }

    void RunRange(const QString& folder, std::int32_t from, std::int32_t to, bool library)
    {
        Settings.OfflineLibrary = library;
        TFakeRunView view;
        view.Directory = folder;
        view.From = from;
        view.To = to;
        TRunController(view, MakeRunContext(Settings, ImageMap, Base)).Start();
        EXPECT_TRUE(view.Errors.empty());
        EXPECT_EQ(view.Label(TRunLabel::StatusLabel), QStringLiteral("Нихуя не делаю..."));
    }

    void ExpectPagesPointed(int which)
    {
        for (const auto& [section, number] : Articles) {
            const QString page = QString::fromLatin1(SectionPaths[static_cast<std::size_t>(section)])
                + QStringLiteral("/%1.html").arg(number);
            SCOPED_TRACE(page.toStdString());
            if (which == 1 && page == QStringLiteral("creo/3.html")) {
                EXPECT_FALSE(QFile::exists(Library.File(page)));
                continue;
            }
            EXPECT_EQ(TTempFolder::ReadBytes(Library.File(page)),
                      Expected(TTempFolder::ReadBytes(Plain.File(page)), section, which));
        }
    }

    TScopedUserFolders Folders;
    // The run's settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    TLoopbackServer Server;
    std::string Base;
    const std::vector<std::pair<int, std::uint32_t>> Articles = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}};
    TTempFolder Library;
    TTempFolder Plain;
};

TEST_F(LibraryRun, ARunAndOneThatFillsAGapPointEveryLinkAndChangeNothingElse)
{
    RunRange(Library.Path(), 1, 5, true);
    RunRange(Plain.Path(), 1, 5, false);
    ExpectPagesPointed(1);
    EXPECT_TRUE(QFile::exists(Library.File("index.html")));
    EXPECT_TRUE(QFile::exists(Library.File("creo/index.html")));
    EXPECT_FALSE(QFile::exists(LibraryNotePath(Library.Path())));

    // Without the library nothing but the run's files: no index, no record.
    for (const auto& [path, bytes] : TTempFolder::FilesUnder(Plain.Path()))
        EXPECT_TRUE(IsArticlePath(path) || path.startsWith(QStringLiteral("images/"))) << path.toStdString();
    EXPECT_EQ(QDir(Plain.File("images")).entryList(QDir::Files),
              (QStringList{"favicon.ico", "kelvo32→index.txt", "logo.gif", "main.css"}));

    Server.SetPage("/creo/3.html", SitePage(0, 3));
    RunRange(Library.Path(), 3, 3, true);
    RunRange(Plain.Path(), 3, 3, false);
    ExpectPagesPointed(2);

    // The same copy made in one run.
    TTempFolder once;
    RunRange(once.Path(), 1, 5, true);
    EXPECT_EQ(TTempFolder::FilesUnder(once.Path()), TTempFolder::FilesUnder(Library.Path()));
}

// A run ended by the stop button still gets its whole library step: the
// pages it saved are pointed into the copy and known to the record, and
// nothing is left noted for the next step.
TEST_F(LibraryRun, ARunStoppedByTheButtonStillGetsItsWholeStep)
{
    Settings.OfflineLibrary = true;
    TFakeRunView view;
    view.Directory = Library.Path();
    view.From = 1;
    view.To = 5;
    TRunController controller(view, MakeRunContext(Settings, ImageMap, Base));
    // Pressed once, at the first pump after two pages were saved: the fetch
    // of the third.
    bool pressed = false;
    view.OnPump = [&] {
        if (!pressed && view.Label(TRunLabel::ProgressLabel) == QStringLiteral("40% [2/5]")) {
            pressed = true;
            controller.Stop();
        }
    };
    controller.Start();
    ASSERT_TRUE(controller.StopRequested());
    EXPECT_TRUE(view.Errors.empty());
    EXPECT_FALSE(QFile::exists(LibraryNotePath(Library.Path())));
    const TLibraryRecord record = TLibraryRecord::Read(Library.Path());
    EXPECT_EQ(record.Articles.size(), 2u);
    for (const char* page : {"creo/1.html", "creo/2.html"}) {
        SCOPED_TRACE(page);
        const std::string bytes = TTempFolder::ReadBytes(Library.File(page));
        EXPECT_NE(bytes.find("href=\"../creo/1.html\""), std::string::npos);
        EXPECT_EQ(bytes.find("href=\"/creo/1.html\""), std::string::npos);
    }
}

// A run with the library off saves its pages into a library copy with the
// site's links, as asked; the copy's next run with the library points them
// again, though it saves other numbers.
TEST_F(LibraryRun, PagesSavedAgainWithoutTheLibraryArePointedByTheNextStep)
{
    RunRange(Library.Path(), 1, 5, true);
    RunRange(Plain.Path(), 1, 5, false);
    RunRange(Library.Path(), 1, 2, false);
    for (const QString& page : {QStringLiteral("creo/1.html"), QStringLiteral("creo/2.html")})
        EXPECT_EQ(TTempFolder::ReadBytes(Library.File(page)), TTempFolder::ReadBytes(Plain.File(page)));

    RunRange(Library.Path(), 5, 5, true);
    ExpectPagesPointed(1);
    EXPECT_FALSE(QFile::exists(LibraryNotePath(Library.Path())));
}

TEST(LibraryBrowser, TheIndexOpensTheCopyAndItsArticlesWalkOnWithoutTheNetwork)
{
    if (ChromiumProgram().isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/deps.sh lists it)";
    TScopedUserFolders folders;
    TSettings settings;
    TImageMap imageMap;
    demo::TDemoSite site;
    ASSERT_TRUE(site.Start());
    settings.Pictures = TPictureSet::Of({0, 1, 2});
    TTempFolder copy;
    TFakeRunView view;
    view.Directory = copy.Path();
    view.From = 1;
    view.To = 60;
    TRunController(view, MakeRunContext(settings, imageMap, site.BaseAddress())).Start();
    ASSERT_TRUE(view.Errors.empty());
    site.ClearRequests();

    // A page beside the copy opens its index in a frame and clicks, as a
    // reader would: a section, its first article, then "»" twice.
    TTempFolder driverFolder;
    const QString driver = driverFolder.File(QStringLiteral("driver.html"));
    TTempFolder::WriteBytes(driver, R"(<!DOCTYPE html><html><body><pre id=out></pre><iframe id=f></iframe><script>
const out = document.getElementById('out'), frame = document.getElementById('f');
const say = t => { out.textContent += t + '\n'; };
const links = d => [...d.querySelectorAll('a')];
const steps = [
  d => links(d).find(a => /^[a-z]+\/index\.html$/.test(a.getAttribute('href'))),
  d => links(d).find(a => /^[0-9]+\.html$/.test(a.getAttribute('href'))),
  d => links(d).find(a => a.textContent === '\u00bb'),
  d => links(d).find(a => a.textContent === '\u00bb'),
];
let step = 0;
frame.onload = () => {
  const d = frame.contentDocument;
  say('at ' + frame.contentWindow.location.href);
  if (step === steps.length) { say('end'); return; }
  const a = steps[step++](d);
  if (!a) { say('no link'); return; }
  a.click();
};
frame.src = decodeURIComponent(location.hash.substring(1));
</script></body></html>)");
    const QString index = QUrl::fromLocalFile(copy.File(QStringLiteral("index.html"))).toString();
    const std::optional<QString> dom = DumpDom(QUrl::fromLocalFile(driver).toString() + QLatin1Char('#')
                                                   + QString::fromLatin1(QUrl::toPercentEncoding(index)),
                                               {QStringLiteral("--allow-file-access-from-files")});
    ASSERT_TRUE(dom) << "chromium did not run";
    const qsizetype begin = dom->indexOf(QStringLiteral("<pre id=\"out\">")) + 14;
    const QStringList lines = dom->mid(begin, dom->indexOf(QStringLiteral("</pre>")) - begin).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6) << dom->toStdString();
    const QString root = QUrl::fromLocalFile(copy.Path()).toString() + QLatin1Char('/');
    EXPECT_EQ(lines[0], QStringLiteral("at ") + index);
    EXPECT_TRUE(lines[1].contains(QRegularExpression(QStringLiteral("^at ") + QRegularExpression::escape(root)
                                                     + QStringLiteral("[a-z]+/index\\.html$"))))
        << lines[1].toStdString();
    for (int i = 2; i <= 4; ++i)
        EXPECT_TRUE(lines[i].contains(QRegularExpression(QStringLiteral("^at ") + QRegularExpression::escape(root)
                                                         + QStringLiteral("[a-z]+/[0-9]+\\.html$"))))
            << lines[i].toStdString();
    EXPECT_NE(lines[3], lines[2]);
    EXPECT_NE(lines[4], lines[3]);
    EXPECT_EQ(lines[5], QStringLiteral("end"));
    // Nothing of it came from the site.
    EXPECT_TRUE(site.Requests().empty()) << site.Requests().front();
}

} // namespace
