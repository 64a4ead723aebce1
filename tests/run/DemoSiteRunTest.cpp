// A whole run against the demo site, checked against what the site's rule
// says the run must fetch and save.
#include "support/FakeRunView.h"

#include "archive/Archive.h"
#include "archive/ImageMap.h"
#include "archive/PictureFolderIndex.h"
#include "archive/PictureNames.h"
#include "demo/DemoSite.h"
#include "library/LibraryRecord.h"
#include "net/InternetSession.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "search/SearchUpdate.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"
#include "text/Cp1251.h"
#include "text/UrlFileName.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kelvo;
using namespace kelvo::test;
using kelvo::demo::TDemoSite;

namespace {

struct TExpectedRun {
    std::vector<std::string> Requests;       // request targets, in order
    std::set<QString> Pages;                 // "<section>/<number>.html"
    std::map<QString, std::string> Pictures; // local name -> path of the picture fetched last under it
};

// Walks the range as the run does: the enabled sections in order, staying
// in the section where the last page was found, wrapping to the first one
// with the next number; every accepted picture that the run has not met.
TExpectedRun Expect(std::uint32_t from, std::uint32_t to, const std::vector<int>& sections, const std::string& base)
{
    TExpectedRun expected;
    std::set<std::string> met; // lower-cased references
    std::size_t current = 0;
    // The loop has no step of its own: n moves on when a page is found or when the last section
    // has missed it, so one number can cost several requests.
    for (std::uint32_t n = from; n <= to;) {
        const int section = sections[current];
        expected.Requests.push_back(TDemoSite::PagePath(section, n));
        if (!TDemoSite::IsPresent(section, n)) {
            // The search for a number starts at the current section and does not come back to
            // earlier ones. With sections {0, 1, 6} and current at 1, a number absent from 1 and 6
            // is not looked for in 0; the walk goes on with the next number in 0.
            if (++current == sections.size()) {
                current = 0;
                ++n;
            }
            continue;
        }
        expected.Pages.insert(QString::fromLatin1(SectionPaths[static_cast<std::size_t>(section)])
                              + QStringLiteral("/%1.html").arg(n));
        bool lastFailed = false;
        for (const std::string& reference : TDemoSite::AcceptedReferences(n, base)) {
            // A picture is asked for once in the whole run, whether or not it arrived; a spelling
            // that differs only in case counts as the same one.
            if (!met.insert(LowerCase1251(reference)).second)
                continue;
            const std::string path = reference.starts_with('/') ? reference : reference.substr(base.size());
            expected.Requests.push_back(PercentEncodeAddress(path));
            lastFailed = TDemoSite::Answer(path, base).Body.empty();
            // The local name is the key, so a later picture with the same name replaces the
            // earlier one: two requests, one expected file.
            if (!lastFailed)
                expected.Pictures[LocalPictureName(ExtractUrlFileName(reference))] = path;
        }
        ++n;
        // Only the last new picture of the page decides: a later success covers an earlier
        // failure, while a failure here ends the run with this page already among the expected
        // ones.
        if (lastFailed)
            break;
    }
    return expected;
}

TEST(DemoSiteRun, FetchesAndSavesWhatTheSiteRuleSays)
{
    TScopedUserFolders folders;
    TDemoSite site;
    ASSERT_TRUE(site.Start());
    TSettings settings;
    settings.Pictures = TPictureSet::Of({0, 1, 2});
    TImageMap imageMap;
    TTempFolder target;
    TFakeRunView view;
    view.Directory = target.Path();
    view.From = 1;
    view.To = 60;
    TRunController controller(view, MakeRunContext(settings, imageMap, site.BaseAddress()));
    controller.Start();

    const TExpectedRun expected = Expect(1, 60, {0, 1, 6}, site.BaseAddress());
    ASSERT_GT(expected.Pages.size(), 20u);
    ASSERT_GT(expected.Pictures.size(), 50u);
    EXPECT_EQ(site.Requests(), expected.Requests);
    EXPECT_EQ(view.Label(TRunLabel::StatusLabel), "Нихуя не делаю...");
    EXPECT_TRUE(view.Errors.empty());

    std::set<QString> pages;
    for (const char* section : {"creo", "news", "politsru"})
        for (const QString& name : QDir(target.File(QString::fromLatin1(section))).entryList(QDir::Files))
            if (IsArticlePath(name))
                pages.insert(QString::fromLatin1(section) + QLatin1Char('/') + name);
    EXPECT_EQ(pages, expected.Pages);
    for (const QString& page : pages) {
        const std::string saved = TTempFolder::ReadBytes(target.File(page));
        EXPECT_EQ(saved.find("/wog/styles"), std::string::npos) << page.toStdString();
        EXPECT_EQ(saved.find(site.BaseAddress() + "/wog/img"), std::string::npos) << page.toStdString();
        // Smileys, also the ones written again with their names in capitals.
        EXPECT_EQ(saved.find("/wog/img/smiles/"), std::string::npos) << page.toStdString();
    }
    int capitalSpellings = 0;
    for (std::size_t i = 0; i < imageMap.Count(); ++i) {
        const std::string line = imageMap.Line(i);
        capitalSpellings += line.starts_with("/wog/img/smiles/") && line[16] >= 'A' && line[16] <= 'Z';
    }
    EXPECT_GT(capitalSpellings, 0);

    QStringList pictures = QDir(target.File("images")).entryList(QDir::Files);
    pictures.removeAll(QStringLiteral("main.css"));
    pictures.removeAll(QStringLiteral("favicon.ico"));
    pictures.removeAll(PictureRecordName);
    pictures.removeAll(LibraryRecordName);
    pictures.removeAll(SearchRecordName);
    EXPECT_EQ(static_cast<std::size_t>(pictures.size()), expected.Pictures.size());
    for (const auto& [name, path] : expected.Pictures)
        EXPECT_EQ(TTempFolder::ReadBytes(target.File(QStringLiteral("images/") + name)),
                  TDemoSite::PictureBytes(path).value_or("?"))
            << name.toStdString();
}

} // namespace
