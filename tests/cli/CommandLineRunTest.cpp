// Whole runs of kelvo32 from the command line against the demo site on the
// loopback, compared with a run of the window's controller over the same
// range and settings; the refusals with their exit status; the order in
// which the site address is chosen.
#include "FakeRunView.h"
#include "KelvoProcess.h"

#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

using namespace kelvo;
using namespace kelvo::test;

namespace {

struct TWindowRun {
    std::vector<std::string> Requests;
    std::map<QString, std::string> Files;
    std::string ImageCacheLog;
};

// The run as the window makes it: the controller on a window, with the
// given settings, into a folder of its own.
TWindowRun WindowRun(TDemoSite& site, std::int32_t from, std::int32_t to, TPictureSet pictures)
{
    TTempFolder folder;
    GeneralStartup(TStoreAccess::ReadOnly);
    Settings->Pictures = pictures;
    SetSiteBaseAddress(site.BaseAddress());
    TFakeRunView view;
    view.Directory = folder.Path();
    view.From = from;
    view.To = to;
    site.ClearRequests();
    TRunController(view, ProgramRunContext()).Start();

    TWindowRun run{site.Requests(), TTempFolder::FilesUnder(folder.Path()), ImageMap->Text()};
    Settings.reset();
    ImageMap.reset();
    ReloadSiteBaseAddress();
    site.ClearRequests();
    return run;
}

std::size_t PageCount(const std::map<QString, std::string>& files)
{
    std::size_t pages = 0;
    for (const auto& [path, bytes] : files)
        pages += path.endsWith(QStringLiteral(".html")) ? 1 : 0;
    return pages;
}

class CommandLineRun : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Site.Start()); }

    QString Base() const { return QString::fromStdString(Site.BaseAddress()); }
    void WriteStore(const QString& text) const { TTempFolder::WriteBytes(Folders.IniPath(), text.toStdString()); }

    TScopedUserFolders Folders;
    TDemoSite Site;
    TTempFolder Target;
};

TEST_F(CommandLineRun, MakesTheWindowsCopyAndPrintsPlainLinesOnAPipe)
{
    const TWindowRun window = WindowRun(Site, 3, 40, TPictureSet::Of({0, 1, 2}));
    ASSERT_GT(PageCount(window.Files), 10u);

    TTempFolder programFolder;
    TKelvoProcess kelvo(TKelvoProcess::CopyInto(programFolder.Path()));
    // The range given backwards, as the window accepts it.
    const TKelvoResult result = kelvo.Run({"--site", Base(), "--from", "40", "--to", "3", "--dir", Target.Path(),
                                           "--pictures", "gif,jpg,png", "--sections", "creo,news,politsru"});
    ASSERT_FALSE(result.Crashed) << result.Err.toStdString();
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(Site.Requests(), window.Requests);
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);
    EXPECT_EQ(TTempFolder::ReadBytes(programFolder.File("ImageCache.log")), window.ImageCacheLog);
    EXPECT_TRUE(QDir(Folders.ConfigFolder()).isEmpty()) << "the store was written";
    EXPECT_TRUE(result.Out.isEmpty());

    // On a pipe: one plain line per saved page, then the summary.
    ASSERT_TRUE(result.Err.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(result.Err.contains(QLatin1Char('\r')));
    EXPECT_FALSE(result.Err.contains(QLatin1Char('\x1b')));
    QStringList lines = result.Err.split(QLatin1Char('\n'));
    lines.removeLast();
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), PageCount(window.Files) + 1);
    std::set<QString> printed;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(QStringLiteral("% [")) && lines[i].contains(QStringLiteral("/38] ")))
            << lines[i].toStdString();
        printed.insert(lines[i].section(QLatin1Char(' '), -1));
    }
    for (const auto& [path, bytes] : window.Files) {
        if (path.endsWith(QStringLiteral(".html"))) {
            EXPECT_TRUE(printed.count(path)) << path.toStdString();
        }
    }
    EXPECT_TRUE(
        lines.last().startsWith(QStringLiteral("100% [38/38]  Страниц: %1  Текста: ").arg(PageCount(window.Files))))
        << lines.last().toStdString();
}

TEST_F(CommandLineRun, OnATerminalRewritesOneLineInPlace)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    QStringList command{QStringLiteral(KELVO32_PROGRAM),
                        "--site",
                        Base(),
                        "--from",
                        "1",
                        "--to",
                        "20",
                        "--pictures",
                        "gif",
                        "--dir",
                        Target.Path()};
    for (QString& word : command)
        word = QLatin1Char('\'') + word + QLatin1Char('\'');
    TKelvoProcess onTerminal(script);
    const TKelvoResult result = onTerminal.Run({"-qec", command.join(QLatin1Char(' ')), "/dev/null"});
    EXPECT_EQ(result.ExitCode, 0) << result.Out.toStdString();

    // The terminal turns the one line end into "\r\n"; before it the line
    // was drawn again and again.
    ASSERT_TRUE(result.Out.endsWith(QStringLiteral("\r\n"))) << result.Out.toStdString();
    const QString line = result.Out.chopped(2);
    EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << result.Out.toStdString();
    const QStringList drawings = line.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    EXPECT_GT(drawings.size(), 5);
    EXPECT_TRUE(drawings.first().contains(QStringLiteral("Скорасть: "))) << drawings.first().toStdString();
    EXPECT_TRUE(drawings.last().startsWith(QStringLiteral("100% [20/20]  Страниц: "))) << drawings.last().toStdString();
    EXPECT_TRUE(drawings.last().contains(QStringLiteral("Время: "))) << drawings.last().toStdString();
}

TEST_F(CommandLineRun, TakesWhatIsNotGivenFromTheStoreAndLeavesItAsItWas)
{
    const TWindowRun window = WindowRun(Site, 5, 30, TPictureSet::Of({1, 2}));
    const QString store = QStringLiteral("[MainForm]\nDirectoryEdit_Text=%1\nFromIntervalSpinEdit_Value=30\n"
                                         "ToIntervalSpinEdit_Value=5\nVisible=1\n\n"
                                         "[Settings]\nDownloadBufferSize=4096\nDownloadPaths=67\n"
                                         "DownloadPictures=6\nSiteUrl=%2\n")
                              .arg(Target.Path(), Base());
    WriteStore(store);

    TKelvoProcess kelvo;
    const TKelvoResult result = kelvo.Run({"--quiet"});
    ASSERT_FALSE(result.Crashed);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, QString()) << "--quiet prints only errors";
    EXPECT_EQ(Site.Requests(), window.Requests);
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);
    EXPECT_EQ(TTempFolder::ReadBytes(Folders.IniPath()), store.toStdString());
}

TEST_F(CommandLineRun, ContinueSkipsWhatTheFolderHoldsAndSaysHowMuch)
{
    const QStringList run{"--site", Base(),        "--from",     "1",           "--to",       "25",
                          "--dir",  Target.Path(), "--pictures", "gif,jpg,png", "--sections", "creo,news,politsru"};
    TKelvoProcess first;
    ASSERT_EQ(first.Run(run).ExitCode, 0);
    const std::map<QString, std::string> copied = TTempFolder::FilesUnder(Target.Path());
    const std::size_t pages = PageCount(copied);
    ASSERT_GT(pages, 5u);

    Site.ClearRequests();
    TKelvoProcess again;
    const TKelvoResult result = again.Run(run + QStringList{"--continue"});
    ASSERT_FALSE(result.Crashed);
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), copied);
    for (const std::string& request : Site.Requests()) {
        const QString path = QString::fromStdString(request).mid(1);
        EXPECT_TRUE(path.endsWith(QStringLiteral(".html"))) << request;
        for (const char* section : {"creo/", "news/", "politsru/"})
            EXPECT_FALSE(copied.contains(QString::fromLatin1(section) + QFileInfo(path).fileName())) << request;
    }
    QStringList lines = result.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("Уже было в каталоге, пропущено: номеров %1, картинок 0").arg(pages));
}

TEST_F(CommandLineRun, RefusesBeforeAnyRequestWithStatus64)
{
    const QString file = Target.File("file.txt");
    TTempFolder::WriteBytes(file, "not a folder");
    const QString blocked = Target.File("blocked");
    QDir().mkpath(blocked);
    TTempFolder::WriteBytes(blocked + QStringLiteral("/images"), "a file where the picture folder goes");

    const QString noFolder = QStringLiteral("Чото не нахажу каталог, куды сливать.");
    const QString noSection = QStringLiteral("Задай сабжы в настройках, мудило!");
    struct TCase {
        const char* Name;
        QStringList Arguments; // after --site <demo site> --dir <target>, unless Bare
        QString Store;
        QString Expected;
        bool Bare = false;
    };
    const TCase cases[] = {
        {"unknown section", {"--sections", "creo,bogus"}, {}, "«bogus»"},
        {"unknown picture type", {"--pictures", "gif,bmp"}, {}, "«bmp»"},
        {"jpeg is no picture type", {"--pictures", "jpeg"}, {}, "«jpeg»"},
        {"missing folder", {"--dir", Target.File("missing")}, {}, noFolder},
        {"folder that is a file", {"--dir", file}, {}, noFolder},
        {"no folder given or stored", {"--site", Base()}, {}, noFolder, true},
        {"stored folder gone",
         {"--site", Base()},
         "[MainForm]\nDirectoryEdit_Text=" + Target.File("gone") + "\n",
         noFolder,
         true},
        {"unusable folder", {"--dir", blocked}, {}, "Не могу сохранить рисурсы. Ачисть каталог назначения, бля."},
        {"no section given", {"--sections", ""}, {}, noSection},
        {"no section stored", {}, "[Settings]\nDownloadPaths=0\n", noSection},
        {"range not a number", {"--from", "abc"}, {}, "«abc»"},
        {"range below 1", {"--to", "0"}, {}, "«0»"},
        {"range beyond 2147483647", {"--from", "2147483648"}, {}, "«2147483648»"},
        {"empty range", {"--to", ""}, {}, "«»"},
        {"unknown option", {"--bogus"}, {}, "«bogus»"},
        {"option without its value", {"--to"}, {}, "«--to»"},
        {"stray argument", {"extra"}, {}, "«extra»"},
        {"buffer of 0 bytes", {"--buffer", "0"}, {}, "«0»"},
        {"site not http", {"--site", "ftp://127.0.0.1"}, {}, "Адрес сайта «ftp://127.0.0.1» не годится"},
        {"stored site unusable",
         {"--dir", Target.Path()},
         "[Settings]\nSiteUrl=http://\n",
         "Адрес сайта «http://» не годится",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Folders.IniPath());
        if (!c.Store.isEmpty())
            WriteStore(c.Store);
        QStringList arguments = c.Arguments;
        if (!c.Bare)
            arguments = QStringList{"--site", Base(), "--dir", Target.Path()} + arguments;
        TKelvoProcess kelvo;
        const TKelvoResult result = kelvo.Run(arguments);
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, 64);
        EXPECT_TRUE(result.Err.startsWith(QStringLiteral("kelvo32: "))) << result.Err.toStdString();
        EXPECT_TRUE(result.Err.contains(c.Expected)) << result.Err.toStdString();
        EXPECT_EQ(result.Err.count(QLatin1Char('\n')), 1) << result.Err.toStdString();
        EXPECT_TRUE(Site.Requests().empty());
        EXPECT_FALSE(QDir(Target.File("images")).exists());
    }
}

TEST_F(CommandLineRun, ExitStatusSaysHowTheRunEnded)
{
    // A file where the section folder goes: the first present page cannot be saved.
    TTempFolder::WriteBytes(Target.File("creo"), "a file");
    struct TCase {
        const char* Name;
        QString Site;
        int ExitCode;
        QString Message;
    };
    const TCase cases[] = {
        {"a page that cannot be saved", Base(), 4, "kelvo32: Бля, не могу скинуть на винт " + Target.File("creo/")},
        {"a network failure", "http://127.0.0.1:1", 1, "kelvo32: Какая-то хуйня у тя с инетом, падонак! :-((\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TKelvoProcess kelvo;
        const TKelvoResult result = kelvo.Run({"--site", c.Site, "--from", "1", "--to", "30", "--sections", "creo",
                                               "--pictures", "none", "--dir", Target.Path(), "--quiet"});
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        EXPECT_TRUE(result.Err.startsWith(c.Message)) << result.Err.toStdString();
        EXPECT_EQ(result.Err.count(QLatin1Char('\n')), 1) << result.Err.toStdString();
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput)
{
    struct TCase {
        QStringList Arguments;
        QString Expected;
    };
    const TCase cases[] = {
        {{"--help"}, "kelvo32 --from"},
        {{"--version"}, "kelvo32 0.01\n"},
        {{"--version", "--from", "7"}, "kelvo32 0.01\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        TKelvoProcess kelvo;
        const TKelvoResult result = kelvo.Run(c.Arguments);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_TRUE(result.Out.contains(c.Expected)) << result.Out.toStdString();
        EXPECT_EQ(result.Err, QString());
    }
}

// Without options the program opens its window; without a desktop it says
// in one line what to do instead, rather than aborting inside Qt.
TEST(CommandLine, WithoutOptionsOrDesktopSaysSoInOneLine)
{
    // A display number on which no X server listens.
    int unserved = 4000;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unserved))
           || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(unserved)))
        ++unserved;
    struct TCase {
        const char* What;
        QString Display; // empty: none given
    };
    const TCase cases[] = {
        {"no display given", {}},
        {"a display that does not answer", QStringLiteral(":%1").arg(unserved)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TKelvoProcess kelvo;
        if (!c.Display.isEmpty())
            kelvo.Environment.insert(QStringLiteral("DISPLAY"), c.Display);
        const TKelvoResult result = kelvo.Run({});
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, 64);
        EXPECT_EQ(result.Out, QString());
        EXPECT_EQ(result.Err,
                  QStringLiteral("kelvo32: окну нужен рабочий стол, а его здесь нет; без окна копию делают ключи "
                                 "(см. kelvo32 --help)\n"));
    }
}

TEST_F(CommandLineRun, ChoosesTheSiteFromOptionEnvironmentStoreInThisOrder)
{
    const QString good = Base();
    const QString dead = QStringLiteral("http://127.0.0.1:1"); // nothing listens: a network failure
    const QString unusable = QStringLiteral("no address");
    struct TCase {
        const char* Name;
        std::optional<QString> Option;
        std::optional<QString> Environment;
        std::optional<QString> Stored;
        int ExitCode;
    };
    const TCase cases[] = {
        {"the option before everything", good, dead, unusable, 0},
        {"the option even when it fails", dead, good, good, 1},
        {"an empty option is refused", QString(), good, good, 64},
        {"the environment before the store", {}, good, dead, 0},
        {"the environment, failing, before the store", {}, dead, good, 1},
        {"an empty environment counts as unset", {}, QString(), good, 0},
        {"the store without the others", {}, {}, good, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Site.ClearRequests();
        QFile::remove(Folders.IniPath());
        if (c.Stored)
            WriteStore(QStringLiteral("[Settings]\nSiteUrl=%1\n").arg(*c.Stored));
        TKelvoProcess kelvo;
        if (c.Environment)
            kelvo.Environment.insert(QStringLiteral("KELVO_SITE_URL"), *c.Environment);
        QStringList arguments{"--from", "1",          "--to", "1",     "--sections",
                              "creo",   "--pictures", "none", "--dir", Target.Path()};
        if (c.Option)
            arguments << "--site" << *c.Option;
        const TKelvoResult result = kelvo.Run(arguments);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        EXPECT_EQ(Site.Requests().size(), c.ExitCode == 0 ? 1u : 0u);
    }
}

} // namespace
