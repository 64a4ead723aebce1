// Many runs into one folder: pictures of one file name met in different
// orders by different runs, a folder made by an older version, a hostile
// record in the picture folder, and continuing a copy (a stopped run
// continued ends with the files of one never stopped; a complete folder
// costs no request for the numbers it holds).
#include "support/FakeRunView.h"
#include "support/LoopbackServer.h"

#include "archive/ImageMap.h"
#include "archive/PictureFolderIndex.h"
#include "demo/DemoSite.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "run/Lifecycle.h"
#include "run/RunContext.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace kelvo;
using namespace kelvo::test;
using kelvo::demo::TDemoSite;

namespace {

const QString Idle = QStringLiteral("Нихуя не делаю...");

class ManyRuns : public testing::Test {
protected:
    void SetUp() override { Settings.Pictures = TPictureSet::Of({0, 1, 2}); }

    // One run of the window's controller over the range into the folder.
    struct TRun {
        std::uint32_t SkippedNumbers = 0;
        std::uint32_t SkippedPictures = 0;
        std::uint32_t ImagesTotal = 0;
        QString Status;
        std::size_t Errors = 0;
    };
    TRun RunRange(const QString& folder, std::int32_t from, std::int32_t to, bool continueCopy = false,
                  std::function<void(TRunController&, TFakeRunView&)> onPump = {})
    {
        TFakeRunView view;
        view.Directory = folder;
        view.From = from;
        view.To = to;
        TRunController controller(view, MakeRunContext(Settings, ImageMap, SiteAddress));
        controller.SetContinueCopy(continueCopy);
        if (onPump)
            view.OnPump = [&] { onPump(controller, view); };
        controller.Start();
        return TRun{controller.SkippedNumbers(), controller.SkippedPictures(), controller.Totals().Images,
                    view.Label(TRunLabel::StatusLabel), view.Errors.size()};
    }

    TScopedUserFolders Folders;
    // The run's settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    std::string SiteAddress;
};

// A small site whose pages refer to pictures of one file name in folders
// of their own.
class OneNameSite : public ManyRuns {
protected:
    void SetUp() override
    {
        ManyRuns::SetUp();
        Settings.Sections = TSectionSet::Of({0});
        SiteAddress = Site.BaseAddress();
        for (const char* folder : {"a", "b", "c"})
            Site.SetPage(Reference(folder), PictureBytes(folder));
    }

    static std::string Reference(const std::string& folder) { return "/wog/img/" + folder + "/x.gif"; }
    static std::string PictureBytes(const std::string& folder) { return "GIF89a picture from " + folder; }

    // Page number refers to the pictures of these folders, in order.
    void SetPage(int number, const std::vector<std::string>& folders)
    {
        std::string body;
        for (const std::string& folder : folders)
            body += "<img src=\"" + Reference(folder) + "\">";
        Site.SetPage("/creo/" + std::to_string(number) + ".html", "<html><body>" + body + "</body></html>");
        Pages[number] = folders;
    }

    // Every saved page links, picture by picture, to a file that holds the
    // picture its reference names on the site.
    void ExpectEveryPageShowsItsOwnPictures(const QString& folder)
    {
        for (const auto& [number, folders] : Pages) {
            const QString path = folder + QStringLiteral("/creo/%1.html").arg(number);
            if (!QFileInfo::exists(path))
                continue;
            const std::string page = TTempFolder::ReadBytes(path);
            std::size_t at = 0;
            for (const std::string& shown : folders) {
                const std::string prefix = "<img src=\"../images/";
                at = page.find(prefix, at);
                ASSERT_NE(at, std::string::npos) << "page " << number;
                at += prefix.size();
                const std::string file = page.substr(at, page.find('"', at) - at);
                EXPECT_EQ(TTempFolder::ReadBytes(folder + QStringLiteral("/images/") + QString::fromStdString(file)),
                          PictureBytes(shown))
                    << "page " << number << " shows " << file;
            }
        }
    }

    TLoopbackServer Site;
    TTempFolder Target;
    std::map<int, std::vector<std::string>> Pages;
};

TEST_F(OneNameSite, TwoRunsMeetingOneNameInOppositeOrdersKeepBothPictures)
{
    SetPage(1, {"a"});
    SetPage(2, {"b", "a"});
    SetPage(3, {"b"});
    SetPage(4, {"a", "b"});
    SetPage(5, {"c", "b"});

    RunRange(Target.Path(), 1, 1); // a
    RunRange(Target.Path(), 3, 3); // then b, in a run of its own
    ExpectEveryPageShowsItsOwnPictures(Target.Path());
    RunRange(Target.Path(), 2, 5); // b first this time, then a, then c
    ExpectEveryPageShowsItsOwnPictures(Target.Path());
    RunRange(Target.Path(), 1, 5); // all over again
    ExpectEveryPageShowsItsOwnPictures(Target.Path());

    EXPECT_EQ(TTempFolder::ReadBytes(Target.File("images/x.gif")), PictureBytes("a"));
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File("images/x_2.gif")), PictureBytes("b"));
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File("images/x_3.gif")), PictureBytes("c"));
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File(QStringLiteral("images/") + PictureRecordName)),
              "/wog/img/a/x.gif=../images/x.gif\r\n"
              "/wog/img/b/x.gif=../images/x_2.gif\r\n"
              "/wog/img/c/x.gif=../images/x_3.gif\r\n");
}

// A continued copy skips a number only for a page of a section that is
// enabled now: a page saved for a section since turned off asks again.
TEST_F(OneNameSite, AContinuedCopySkipsOnlyThePagesOfTheSectionsEnabledNow)
{
    Settings.Sections = TSectionSet::Of({0, 1});
    Site.SetPage("/news/1.html", "<html><body>news one</body></html>"); // creo/1 is absent
    ASSERT_EQ(RunRange(Target.Path(), 1, 1).Status, Idle);
    ASSERT_TRUE(QFileInfo::exists(Target.File("news/1.html")));

    struct {
        std::vector<int> Sections;
        std::uint32_t Skipped;
        std::vector<std::string> Requests;
    } const continued[] = {
        {{0}, 0, {"/creo/1.html"}},
        {{0, 1}, 1, {}},
    };
    for (const auto& c : continued) {
        SCOPED_TRACE(c.Sections.size());
        Settings.Sections = {};
        for (const int section : c.Sections)
            Settings.Sections.Include(section);
        const std::size_t before = Site.Requests().size();
        EXPECT_EQ(RunRange(Target.Path(), 1, 1, true).SkippedNumbers, c.Skipped);
        const std::vector<std::string> requests = Site.Requests();
        EXPECT_EQ(std::vector<std::string>(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()),
                  c.Requests);
    }
}

TEST_F(OneNameSite, AnOlderFolderWithoutARecordKeepsItsFiles)
{
    // An older version's copy: page 1 shows x.gif, which it fetched from a;
    // y.gif is a picture that no page of this run names.
    ASSERT_TRUE(QDir().mkpath(Target.File("creo")) && QDir().mkpath(Target.File("images")));
    TTempFolder::WriteBytes(Target.File("creo/1.html"), "<html><body><img src=\"../images/x.gif\"></body></html>");
    TTempFolder::WriteBytes(Target.File("images/x.gif"), PictureBytes("a"));
    TTempFolder::WriteBytes(Target.File("images/y.gif"), "GIF89a an older picture");
    Pages[1] = {"a"};
    SetPage(2, {"a", "b"});
    SetPage(3, {"b"});

    RunRange(Target.Path(), 2, 3);
    ExpectEveryPageShowsItsOwnPictures(Target.Path());
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File("creo/1.html")),
              "<html><body><img src=\"../images/x.gif\"></body></html>");
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File("images/y.gif")), "GIF89a an older picture");
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File(QStringLiteral("images/") + PictureRecordName)),
              "/wog/img/a/x.gif=../images/x.gif\r\n"
              "/wog/img/b/x.gif=../images/x_2.gif\r\n"
              "=../images/y.gif\r\n");
}

TEST_F(OneNameSite, AHostileRecordNeitherMisplacesPicturesNorReplacesPages)
{
    const QString outside = Target.File("outside.gif");
    ASSERT_TRUE(QDir().mkpath(Target.File("creo")) && QDir().mkpath(Target.File("images")));
    TTempFolder::WriteBytes(outside, "not the program's");
    TTempFolder::WriteBytes(Target.File("creo/9.html"), "an earlier page");
    TTempFolder::WriteBytes(Target.File(QStringLiteral("images/") + PictureRecordName),
                            "/wog/img/a/x.gif=../images/../creo/9.html\r\n"
                            "/wog/img/b/x.gif="
                                + outside.toStdString()
                                + "\r\n"
                                  "/wog/img/c/x.gif=../images/..%2Foutside.gif\r\n"
                                  "\x01\x02 garbage \xFF=../images/\r\n"
                                  "/wog/img/a/x.gif=../images/x_7.gif\r\n");
    SetPage(1, {"a", "b", "c"});

    RunRange(Target.Path(), 1, 1);
    ExpectEveryPageShowsItsOwnPictures(Target.Path());
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File("creo/9.html")), "an earlier page");
    EXPECT_EQ(TTempFolder::ReadBytes(outside), "not the program's");
    EXPECT_EQ(TTempFolder::ReadBytes(Target.File(QStringLiteral("images/") + PictureRecordName)),
              "/wog/img/b/x.gif=../images/x.gif\r\n"
              "/wog/img/c/x.gif=../images/x_2.gif\r\n"
              "/wog/img/a/x.gif=../images/x_7.gif\r\n");
}

// A record beyond the largest size is damaged: the run sets it aside, says
// so once, and goes on as in a folder without a record.
TEST_F(OneNameSite, ARecordBeyondTheLargestSizeIsSetAsideAndTheRunGoesOn)
{
    const QString record = Target.File(QStringLiteral("images/") + PictureRecordName);
    ASSERT_TRUE(QDir().mkpath(Target.File("images")));
    TTempFolder::WriteBytes(Target.File("images/x.gif"), PictureBytes("b")); // an older version's
    {
        QFile huge(record);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(TPictureFolderIndex::MaxRecordSize + 1));
    }
    SetPage(1, {"a", "b"});
    TFakeRunView view;
    view.Directory = Target.Path();
    TRunController controller(view, MakeRunContext(Settings, ImageMap, SiteAddress));
    controller.Start();

    const QString aside = Target.File(QStringLiteral("images/kelvo32→index.damaged.txt"));
    EXPECT_EQ(view.Notices,
              (std::vector<std::pair<QString, QString>>{
                  {QStringLiteral("Списак картинак ") + NativePath(record)
                       + QStringLiteral(" какой-то ахуенно бальшой, паходу битый. Атлажил его в ") + NativePath(aside)
                       + QStringLiteral(" и начинаю новый."),
                   QStringLiteral("Ашыпка")}}));
    EXPECT_TRUE(view.Errors.empty());
    EXPECT_EQ(QFileInfo(aside).size(), qint64{TPictureFolderIndex::MaxRecordSize + 1});
    EXPECT_EQ(view.Label(TRunLabel::StatusLabel), Idle);
    ExpectEveryPageShowsItsOwnPictures(Target.Path());
    EXPECT_EQ(TTempFolder::ReadBytes(record),
              "/wog/img/a/x.gif=../images/x.gif\r\n"
              "/wog/img/b/x.gif=../images/x_2.gif\r\n");
}

// A large record takes a while to read: the window is served meanwhile, and
// the stop button ends the run before its first request, leaving the record
// as it was.
TEST_F(OneNameSite, TheStopButtonWhileALargeRecordIsReadEndsTheRunBeforeAnyRequest)
{
    const QString record = Target.File(QStringLiteral("images/") + PictureRecordName);
    ASSERT_TRUE(QDir().mkpath(Target.File("images")));
    std::string text;
    for (int i = 0; text.size() < 4u << 20; ++i)
        text += "/wog/img/p" + std::to_string(i) + ".gif=../images/p" + std::to_string(i) + ".gif\r\n";
    TTempFolder::WriteBytes(record, text);
    SetPage(1, {"a"});

    int readingPumps = 0;
    std::vector<QString> statuses;
    const TRun run = RunRange(Target.Path(), 1, 1, false, [&](TRunController& controller, TFakeRunView& view) {
        const QString status = view.Label(TRunLabel::StatusLabel);
        if (status.startsWith(QStringLiteral("Читаю списак картинак - ["))) {
            statuses.push_back(status);
            if (++readingPumps == 2)
                controller.Stop();
        }
    });
    ASSERT_EQ(readingPumps, 2);
    // After the first mebibyte of the record.
    EXPECT_EQ(statuses.front(), QStringLiteral("Читаю списак картинак - [%1%]").arg((100u << 20) / text.size()));
    EXPECT_EQ(run.Status, Idle);
    EXPECT_EQ(run.Errors, 0u);
    EXPECT_TRUE(Site.Requests().empty());
    EXPECT_EQ(TTempFolder::ReadBytes(record), text);
    EXPECT_FALSE(QFileInfo::exists(Target.File("creo")));
}

// Runs over the demo site into folders of their own.
class DemoRuns : public ManyRuns {
protected:
    void SetUp() override
    {
        ManyRuns::SetUp();
        ASSERT_TRUE(Site.Start());
        Settings.Sections = TSectionSet::Of({0, 1, 6});
        SiteAddress = Site.BaseAddress();
    }

    // The numbers whose page the folder holds.
    static std::set<std::uint32_t> SavedNumbers(const QString& folder)
    {
        std::set<std::uint32_t> numbers;
        for (const auto& [path, bytes] : TTempFolder::FilesUnder(folder))
            if (IsArticlePath(path))
                numbers.insert(QFileInfo(path).baseName().toUInt());
        return numbers;
    }

    // The numbers of the page requests, each once.
    std::set<std::uint32_t> RequestedNumbers() const
    {
        std::set<std::uint32_t> numbers;
        for (const std::string& request : Site.Requests())
            if (request.ends_with(".html"))
                numbers.insert(QFileInfo(QString::fromStdString(request)).baseName().toUInt());
        return numbers;
    }

    TDemoSite Site;
};

TEST_F(DemoRuns, AStoppedRunContinuedEndsWithTheFilesOfOneNeverStopped)
{
    TTempFolder unstopped;
    RunRange(unstopped.Path(), 1, 40);
    const std::map<QString, std::string> expected = TTempFolder::FilesUnder(unstopped.Path());
    ASSERT_GT(expected.size(), 40u);

    struct TCase {
        const char* Where;
        QString Status; // the stop button is pressed at the nth pump with this status
        int Pump;
    };
    const TCase cases[] = {
        {"at the first picture", QStringLiteral("Заливаю картинку "), 1},
        {"within a page's pictures", QStringLiteral("Заливаю картинку "), 40},
        {"while a page arrives", QStringLiteral("Заливаю страницу "), 80},
        {"during a scan", QStringLiteral("Парсинг "), 40},
        {"while the saved pages are linked", QStringLiteral("Шью ссылки "), 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        TTempFolder folder;
        int pumps = 0;
        RunRange(folder.Path(), 1, 40, false, [&](TRunController& controller, TFakeRunView& view) {
            if (view.Label(TRunLabel::StatusLabel).startsWith(c.Status) && ++pumps == c.Pump)
                controller.Stop();
        });
        ASSERT_GE(pumps, c.Pump) << "never stopped";
        ASSERT_NE(TTempFolder::FilesUnder(folder.Path()), expected);

        const TRun continued = RunRange(folder.Path(), 1, 40, true);
        EXPECT_EQ(continued.Status, Idle);
        EXPECT_GT(continued.SkippedNumbers, 0u);
        const std::map<QString, std::string> files = TTempFolder::FilesUnder(folder.Path());
        EXPECT_EQ(files.size(), expected.size());
        for (const auto& [path, bytes] : expected) {
            const auto it = files.find(path);
            EXPECT_TRUE(it != files.end() && it->second == bytes) << path.toStdString();
        }
    }
}

// A crash leaves the folder as it is at that moment (every file is replaced
// whole): a snapshot taken inside the run stands for it.  Continued, such a
// folder ends with the files of a run that never crashed.
TEST_F(DemoRuns, ACrashedRunContinuedEndsWithTheFilesOfOneNeverCrashed)
{
    TTempFolder unstopped;
    RunRange(unstopped.Path(), 1, 40);
    const std::map<QString, std::string> expected = TTempFolder::FilesUnder(unstopped.Path());

    struct TCase {
        const char* Where;
        QString Status;
        int Pump;
        bool Again; // in a second run over the copy, which saves its pages anew
    };
    const TCase cases[] = {
        {"among the pages", QStringLiteral("Заливаю страницу "), 60, false},
        // The page is saved, its pictures not yet asked for: the record
        // holds their names already, so the continued copy fetches them.
        {"before a page's first picture", QStringLiteral("Клянчу картинку "), 1, false},
        {"while the saved pages are linked", QStringLiteral("Шью ссылки "), 7, false},
        {"among the pages of a second run", QStringLiteral("Заливаю страницу "), 60, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        TTempFolder folder;
        TTempFolder crashed;
        if (c.Again)
            RunRange(folder.Path(), 1, 40);
        int pumps = 0;
        RunRange(folder.Path(), 1, 40, false, [&](TRunController&, TFakeRunView& view) {
            if (view.Label(TRunLabel::StatusLabel).startsWith(c.Status) && ++pumps == c.Pump)
                for (const auto& [path, bytes] : TTempFolder::FilesUnder(folder.Path())) {
                    QDir().mkpath(QFileInfo(crashed.File(path)).path());
                    TTempFolder::WriteBytes(crashed.File(path), bytes);
                }
        });
        ASSERT_GE(pumps, c.Pump) << "never got there";
        ASSERT_NE(TTempFolder::FilesUnder(crashed.Path()), expected);

        const TRun continued = RunRange(crashed.Path(), 1, 40, true);
        EXPECT_EQ(continued.Status, Idle);
        EXPECT_EQ(TTempFolder::FilesUnder(crashed.Path()), expected);
    }
}

TEST_F(DemoRuns, ContinuingACompleteFolderRequestsNothingItHolds)
{
    TTempFolder folder;
    const TRun first = RunRange(folder.Path(), 1, 30);
    ASSERT_EQ(first.Status, Idle);
    const std::map<QString, std::string> before = TTempFolder::FilesUnder(folder.Path());
    std::uint32_t pages = 0;
    for (const auto& [path, bytes] : before)
        pages += IsArticlePath(path);

    const std::set<std::uint32_t> saved = SavedNumbers(folder.Path());
    Site.ClearRequests();
    const TRun continued = RunRange(folder.Path(), 1, 30, true);
    EXPECT_EQ(continued.Status, Idle);
    EXPECT_EQ(continued.SkippedNumbers, pages);
    EXPECT_EQ(continued.ImagesTotal, 0u);
    // Only the numbers without a page are asked for again, and no picture.
    ASSERT_FALSE(Site.Requests().empty());
    for (const std::string& request : Site.Requests())
        EXPECT_TRUE(request.ends_with(".html")) << request;
    for (const std::uint32_t number : RequestedNumbers())
        EXPECT_FALSE(saved.contains(number)) << number;
    EXPECT_EQ(TTempFolder::FilesUnder(folder.Path()), before);

    // A longer range continues where the folder ends: its new numbers are
    // fetched, and their pictures that the folder holds already are not.
    Site.ClearRequests();
    const TRun longer = RunRange(folder.Path(), 1, 45, true);
    EXPECT_EQ(longer.Status, Idle);
    EXPECT_GT(longer.SkippedPictures, 0u);
    for (const std::uint32_t number : RequestedNumbers())
        EXPECT_FALSE(saved.contains(number)) << number;
    TTempFolder fresh;
    RunRange(fresh.Path(), 1, 45);
    EXPECT_EQ(TTempFolder::FilesUnder(folder.Path()), TTempFolder::FilesUnder(fresh.Path()));
}

} // namespace
