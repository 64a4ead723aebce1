// Whole runs of kelvo32 from the command line against the demo site on the
// loopback, compared with a run of the window's controller over the same
// range and settings; the refusals with their exit status; the order in
// which the site address is chosen.
#include "KelvoProcess.h"
#include "cli/Usage.h"
#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/SettingDeclarations.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// What one run leaves behind, in the form the tests compare. Requests keeps the order in which the
// site got them. Files maps a path relative to the run's folder, such as "creo/5.html", to the
// file's bytes, so runs into different folders can be compared with ==.
struct TWindowRun {
    std::vector<std::string> Requests;
    std::map<QString, std::string> Files;
    // The text of the controller's image map; a program run is expected to write the same text to
    // ImageCache.log beside its executable.
    std::string ImageCacheLog;
};

// The run as the window makes it: the controller on a window, with the
// given settings, into a folder of its own.
TWindowRun WindowRun(TDemoSite& site, std::int32_t from, std::int32_t to, TPictureSet pictures)
{
    // The files are read into the result before this folder goes out of scope, so nothing in the
    // returned value depends on it.
    TTempFolder folder;
    TSettings settings{TStoreAccess::ReadOnly};
    settings.Pictures = pictures;
    TImageMap imageMap;
    TFakeRunView view;
    view.Directory = folder.Path();
    view.From = from;
    view.To = to;
    // Cleared before the run so that the list holds this run's requests alone, and again after
    // they are copied, so that the program's run which follows starts from an empty list.
    site.ClearRequests();
    // The results are read as soon as Start returns, so this relies on the whole run being done
    // within the call.
    TRunController(view, MakeRunContext(settings, imageMap, site.BaseAddress())).Start();

    TWindowRun run{site.Requests(), TTempFolder::FilesUnder(folder.Path()), imageMap.Text()};
    site.ClearRequests();
    return run;
}

// Counts the paths that IsArticlePath accepts; pictures and other files of the copy add nothing.
// The progress lines and the summary are checked against this number.
std::size_t PageCount(const std::map<QString, std::string>& files)
{
    std::size_t pages = 0;
    for (const auto& [path, bytes] : files)
        pages += IsArticlePath(path) ? 1 : 0;
    return pages;
}

class CommandLineRun : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest leave out the test body, so no test runs against a
    // site that did not start.
    void SetUp() override { ASSERT_TRUE(Site.Start()); }

    QString Base() const { return QString::fromStdString(Site.BaseAddress()); }
    // Puts the text, as UTF-8, where the program looks for its stored settings. Tests that loop
    // over cases remove the file first, so that a case without a store does not see the one before
    // it.
    void WriteStore(const QString& text) const { TTempFolder::WriteBytes(Folders.IniPath(), text.toStdString()); }

    // Declared first, so the substitute user folders are in place before the site and the target
    // are made, and are given up last.
    TScopedUserFolders Folders;
    TDemoSite Site;
    TTempFolder Target;
};

// The strictest comparison with the window: the same requests in the same order, the same files,
// the same image log. It also fixes the form of the progress output when it does not go to a
// terminal.
TEST_F(CommandLineRun, MakesTheWindowsCopyAndPrintsPlainLinesOnAPipe)
{
    const TWindowRun window = WindowRun(Site, 3, 40, TPictureSet::Of({0, 1, 2}));
    // Guards the comparisons below: two runs that copied next to nothing would be equal too.
    ASSERT_GT(PageCount(window.Files), 10u);

    TTempFolder programFolder;
    // The program runs from a copy in a folder of its own, because ImageCache.log is looked for
    // beside the executable and must come from this run alone.
    TKelvoProcess kelvo(TKelvoProcess::CopyInto(programFolder.Path()));
    // The range given backwards, as the window accepts it; one connection
    // asks for what the window asks for, in its order.
    const TKelvoResult result = kelvo.Run({"--site", Base(), "--from", "40", "--to", "3", "--dir", Target.Path(),
                                           "--pictures", "gif,jpg,png", "--sections", "creo,news,politsru",
                                           "--connections", "1"});
    ASSERT_FALSE(result.Crashed) << result.Err.toStdString();
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    // Comparing the lists in order makes sense only with one connection; with several, requests
    // may overtake each other.
    EXPECT_EQ(Site.Requests(), window.Requests);
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);
    EXPECT_EQ(TTempFolder::ReadBytes(programFolder.File("ImageCache.log")), window.ImageCacheLog);
    // No store existed before the run, and a run from the command line must not create one.
    EXPECT_TRUE(QDir(Folders.ConfigFolder()).isEmpty()) << "the store was written";
    EXPECT_TRUE(result.Out.isEmpty());

    // On a pipe: what the run copies, one plain line per saved page, then
    // the summary.
    ASSERT_TRUE(result.Err.endsWith(QLatin1Char('\n')));
    // A carriage return or an escape character would mean that the program redraws its line as on
    // a terminal, which would spoil a log file.
    EXPECT_FALSE(result.Err.contains(QLatin1Char('\r')));
    EXPECT_FALSE(result.Err.contains(QLatin1Char('\x1b')));
    // The text ends with a line end, so split gives an empty last item; it is dropped before
    // counting. What is left is one line per page and two more: the opening note and the summary.
    QStringList lines = result.Err.split(QLatin1Char('\n'));
    lines.removeLast();
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), PageCount(window.Files) + 2);
    // The note gives the range in rising order although the options gave 40 first. takeFirst also
    // removes it, so that only page lines and the summary remain for the checks below.
    EXPECT_EQ(lines.takeFirst(), QStringLiteral("Номера с 3 по 40 в каталог ") + Target.Path());
    std::set<QString> printed;
    // Stops one short of the end to leave out the summary. The total in the brackets counts
    // numbers, not pages: 40 - 3 + 1 = 38.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(QStringLiteral("% [")) && lines[i].contains(QStringLiteral("/38] ")))
            << lines[i].toStdString();
        // The last field between spaces is the path of the saved page. As there are exactly as
        // many page lines as pages, finding each page's path in this set also proves that none was
        // printed twice.
        printed.insert(lines[i].section(QLatin1Char(' '), -1));
    }
    for (const auto& [path, bytes] : window.Files) {
        if (IsArticlePath(path)) {
            EXPECT_TRUE(printed.count(path)) << path.toStdString();
        }
    }
    // Only the beginning is compared, as far as the page count; the amount of text after it is
    // left open.
    EXPECT_TRUE(
        lines.last().startsWith(QStringLiteral("100% [38/38]  Страниц: %1  Текста: ").arg(PageCount(window.Files))))
        << lines.last().toStdString();
}

// With several connections the order of requests is no longer fixed, so this test compares the
// results (files, image log, page count) and puts limits on the requests instead of expecting the
// window's list.
TEST_F(CommandLineRun, SeveralConnectionsMakeTheWindowsCopyAsWell)
{
    const TWindowRun window = WindowRun(Site, 1, 60, TPictureSet::Of({0, 1, 2}));
    // The empty string stands for leaving the option out, so the default is tested by the same
    // steps as 2 and 16.
    for (const char* connections : {"", "2", "16"}) {
        SCOPED_TRACE(connections);
        TTempFolder target;
        TTempFolder programFolder;
        TKelvoProcess kelvo(TKelvoProcess::CopyInto(programFolder.Path()));
        QStringList arguments{"--site", Base(),        "--from",     "1",           "--to",       "60",
                              "--dir",  target.Path(), "--pictures", "gif,jpg,png", "--sections", "creo,news,politsru"};
        if (*connections)
            arguments << "--connections" << connections; // else the default, 4
        // Each pass counts its own requests; those of the pass before would break both the check
        // for repeats and the upper limit.
        Site.ClearRequests();
        const TKelvoResult result = kelvo.Run(arguments);
        ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        EXPECT_EQ(TTempFolder::FilesUnder(target.Path()), window.Files);
        EXPECT_EQ(TTempFolder::ReadBytes(programFolder.File("ImageCache.log")), window.ImageCacheLog);
        // Lines in number order, and a summary of the same counts.
        QStringList lines = result.Err.trimmed().split(QLatin1Char('\n'));
        lines.removeFirst(); // what the run copies
        const std::vector<std::string> requests = Site.Requests();
        // No page asked for twice (a picture may be: guessed for a page off
        // the walk, dropped, and wanted by a later page), and the guesses
        // stay within bounds.
        std::map<std::string, int> asked;
        // A missing key starts at 0, so the first request for a page makes 1 and a second one
        // makes 2 and fails.
        for (const std::string& request : requests) {
            if (request.ends_with(".html")) {
                EXPECT_EQ(++asked[request], 1) << request << " asked for again";
            }
        }
        // Pages and pictures asked for ahead of need may be wasted, but at most as many again as
        // the window asks for: if the window makes 100 requests, from 100 to 200 are accepted.
        EXPECT_LE(requests.size(), 2 * window.Requests.size());
        EXPECT_GE(requests.size(), window.Requests.size());
        EXPECT_EQ(static_cast<std::size_t>(lines.size()), PageCount(window.Files) + 1);
        int previous = 0;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            // Takes the number between "[" and "/": "[7/60]" gives 7. It must rise from line to
            // line, so lines out of order or two lines for one number fail. Text that is no number
            // gives 0 and fails as well, since previous starts at 0.
            const int done = lines[i].section(QLatin1Char('['), 1).section(QLatin1Char('/'), 0, 0).toInt();
            EXPECT_GT(done, previous) << lines[i].toStdString();
            previous = done;
        }
    }
}

TEST_F(CommandLineRun, OnATerminalRewritesOneLineInPlace)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    const TKelvoResult result = TKelvoProcess::RunOnTerminal(
        script, {"--site", Base(), "--from", "1", "--to", "20", "--pictures", "gif", "--dir", Target.Path()}, 250);
    EXPECT_EQ(result.ExitCode, 0) << result.Out.toStdString();

    // What the run copies on a line of its own, then the live line: the
    // terminal turns its one line end into "\r\n"; before it the line was
    // drawn again and again.
    const QString note = QStringLiteral("Номера с 1 по 20 в каталог ") + Target.Path() + QStringLiteral("\r\n");
    ASSERT_TRUE(result.Out.startsWith(note)) << result.Out.toStdString();
    ASSERT_TRUE(result.Out.endsWith(QStringLiteral("\r\n"))) << result.Out.toStdString();
    const QString line = result.Out.mid(note.size()).chopped(2);
    EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << result.Out.toStdString();
    const QStringList drawings = line.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    EXPECT_GT(drawings.size(), 5);
    EXPECT_TRUE(drawings.first().contains(QStringLiteral("Скорасть: "))) << drawings.first().toStdString();
    EXPECT_TRUE(drawings.last().startsWith(QStringLiteral("100% [20/20]  Страниц: "))) << drawings.last().toStdString();
    EXPECT_TRUE(drawings.last().contains(QStringLiteral("Время: "))) << drawings.last().toStdString();
}

// However narrow the terminal (down to 40 columns), the live line of the
// download keeps its percentage, count, speed and time left, the library
// step's line its percentage, count and time left, and neither reaches the
// last column, where a line wraps (or an echoed "^C" would wrap it); the
// summary goes on lines of its own instead.
TEST_F(CommandLineRun, TheLiveLineFitsTheTerminal)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    static const QRegularExpression download(
        QStringLiteral("^\\d{1,3}% \\[\\d+/30\\]\\s.*\\d+(,\\d)?\\d? [КМ]б/с\\s+(Осталось где-то: |осталось |ещё |~)"
                       "(\\d+:\\d\\d:\\d\\d|\\?:\\?\\?:\\?\\?)$"));
    static const QRegularExpression step(
        QStringLiteral("^(Шью ссылки\\.\\.\\.|\\d{1,3}% (Шью ссылки|Пешу поиск) \\[\\d+/\\d+\\]\\s.*"
                       "(Осталось где-то: |осталось |ещё |~)(\\d+:\\d\\d:\\d\\d|\\?:\\?\\?:\\?\\?))$"));
    for (const int columns : {80, 60, 40}) {
        SCOPED_TRACE(columns);
        TTempFolder target;
        const TKelvoResult result = TKelvoProcess::RunOnTerminal(
            script,
            {"--site", Base(), "--from", "1", "--to", "30", "--pictures", "gif,jpg,png", "--dir", target.Path()},
            columns);
        ASSERT_EQ(result.ExitCode, 0) << result.Out.toStdString();
        QStringList lines = result.Out.split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 4) << result.Out.toStdString();
        EXPECT_EQ(lines.takeLast(), QString());
        lines.removeFirst(); // what the run copies: a line of its own, which the terminal may wrap
        // The live line drawn again and again, the summary's first line in its place.
        const QStringList drawings = lines.takeFirst().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        int downloads = 0;
        int steps = 0;
        for (qsizetype i = 0; i + 1 < drawings.size(); ++i) {
            QString drawing = drawings[i];
            while (drawing.endsWith(QLatin1Char('\b')))
                drawing.chop(1);
            EXPECT_LT(drawing.size(), columns) << drawing.toStdString(); // blanks over the line before included
            const QString text = drawing.trimmed();
            EXPECT_LE(text.size(), columns - 3) << text.toStdString();
            downloads += download.match(text).hasMatch() ? 1 : 0;
            steps += step.match(text).hasMatch() ? 1 : 0;
            EXPECT_TRUE(download.match(text).hasMatch() || step.match(text).hasMatch()) << text.toStdString();
        }
        EXPECT_GT(downloads, 5);
        EXPECT_GT(steps, 0);
        QString last = drawings.last();
        while (last.endsWith(QLatin1Char('\b')))
            last.chop(1);
        lines.prepend(last.trimmed());
        QStringList fields;
        for (const QString& line : lines) {
            EXPECT_LE(line.size(), columns - 3) << line.toStdString();
            fields += line.split(QStringLiteral("  "));
        }
        EXPECT_EQ(fields.first(), QStringLiteral("100% [30/30]"));
        for (const char* label : {"Страниц: ", "Текста: ", "Картинок: ", "Слито всего: ", "Время: "})
            EXPECT_EQ(
                std::count_if(fields.begin(), fields.end(),
                              [label](const QString& field) { return field.startsWith(QString::fromUtf8(label)); }),
                1)
                << label << " in " << lines.join(QLatin1Char('|')).toStdString();
    }
}

// Folder, range, sections, pictures and site all come from the store here; the command line gives
// only how to print and how many connections to use.
TEST_F(CommandLineRun, TakesWhatIsNotGivenFromTheStoreAndLeavesItAsItWas)
{
    // Made before the store is written, so the stored text cannot influence the run it is compared
    // with. The pictures passed here must be the set that the stored DownloadPictures value gives,
    // or the files and requests differ.
    const TWindowRun window = WindowRun(Site, 5, 30, TPictureSet::Of({1, 2}));
    // The range is stored backwards, 30 to 5, and must be accepted just as it is from the options.
    // Visible and DownloadBufferSize are there so that the comparison at the end covers more than
    // the values the window's run depends on.
    const QString store = QStringLiteral("[MainForm]\nDirectoryEdit_Text=%1\nFromIntervalSpinEdit_Value=30\n"
                                         "ToIntervalSpinEdit_Value=5\nVisible=1\n\n"
                                         "[Settings]\nDownloadBufferSize=4096\nDownloadPaths=67\n"
                                         "DownloadPictures=6\nSiteUrl=%2\n")
                              .arg(Target.Path(), Base());
    WriteStore(store);

    TKelvoProcess kelvo;
    // One connection, because the order of the requests is compared below.
    const TKelvoResult result = kelvo.Run({"--quiet", "--connections", "1"});
    ASSERT_FALSE(result.Crashed);
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(result.Err, QString()) << "--quiet prints only errors";
    EXPECT_EQ(Site.Requests(), window.Requests);
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);
    // Compared byte for byte, so even a rewrite that kept the values but changed their order or
    // spacing would fail.
    EXPECT_EQ(TTempFolder::ReadBytes(Folders.IniPath()), store.toStdString());
}

// Stored range values beyond the largest number are read as the window's
// range inputs read them: as the largest number, however long.  (Read as 1,
// the range would start at page 1, which fails the run at once.)
TEST_F(CommandLineRun, StoredRangeValuesBeyondTheLargestNumberAreTheLargest)
{
    // The first value is beyond 2147483647 but still fits in 64 bits; the second does not fit in
    // 64 bits either, so a plain conversion to a wider integer would not be enough to read it.
    for (const char* stored : {"3000000000", "99999999999999999999999"}) {
        SCOPED_TRACE(stored);
        TLoopbackServer site;
        site.Set("/creo/1.html", TAnswer::Page("<html>one</html>", 503));
        site.SetPage("/creo/2147483646.html", "<html>next to last</html>");
        site.SetPage("/creo/2147483647.html", "<html>last</html>");
        // The oversized value is the start and 2147483646 the end, so once read as 2147483647 the
        // range is backwards and covers exactly two numbers. The last of them is the largest a
        // signed 32-bit integer holds, so the run must also end without counting past it.
        WriteStore(QStringLiteral("[MainForm]\nDirectoryEdit_Text=%1\nFromIntervalSpinEdit_Value=%2\n"
                                  "ToIntervalSpinEdit_Value=2147483646\n")
                       .arg(Target.Path(), QString::fromLatin1(stored)));
        TKelvoProcess kelvo;
        const TKelvoResult result = kelvo.Run({"--site", QString::fromStdString(site.BaseAddress()), "--sections",
                                               "creo", "--pictures", "none", "--quiet"});
        EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        EXPECT_EQ(site.Requests(), (std::vector<std::string>{"/creo/2147483646.html", "/creo/2147483647.html"}));
    }
}

TEST_F(CommandLineRun, ContinueSkipsWhatTheFolderHoldsAndSaysHowMuch)
{
    // Both runs use the same arguments; the second only adds --continue, so any difference between
    // them comes from that option.
    const QStringList run{"--site", Base(),        "--from",     "1",           "--to",       "25",
                          "--dir",  Target.Path(), "--pictures", "gif,jpg,png", "--sections", "creo,news,politsru"};
    TKelvoProcess first;
    // The second run needs a complete copy to continue from, so a failure here ends the test at
    // once.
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
    // The second run may still ask for numbers that no section had the first time, but for no
    // picture and for no number already held. mid(1) drops the leading slash. A number counts as
    // held if it is in any of the three sections: with creo/7.html saved, a request for
    // /news/7.html fails too.
    for (const std::string& request : Site.Requests()) {
        const QString path = QString::fromStdString(request).mid(1);
        EXPECT_TRUE(path.endsWith(QStringLiteral(".html"))) << request;
        for (const char* section : {"creo/", "news/", "politsru/"})
            EXPECT_FALSE(copied.contains(QString::fromLatin1(section) + QFileInfo(path).fileName())) << request;
    }
    QStringList lines = result.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The skipped numbers are the pages of the first run. The pictures are 0 because no page was
    // fetched again, so none of their pictures came up.
    EXPECT_EQ(lines.last(), QStringLiteral("Уже было в каталоге, пропущено: номеров %1, картинок 0").arg(pages));
}

TEST_F(CommandLineRun, RefusesBeforeAnyRequestWithStatus64)
{
    const QString file = Target.File("file.txt");
    TTempFolder::WriteBytes(file, "not a folder");
    const QString blocked = Target.File("blocked");
    QDir().mkpath(blocked);
    TTempFolder::WriteBytes(blocked + QStringLiteral("/images"), "a file where the picture folder goes");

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
        {"folder that is a file", {"--dir", file}, {}, "«" + file + "» — это файл, а не каталог; укажи каталог"},
        {"folder below a file",
         {"--dir", file + "/sub"},
         {},
         "не могу создать каталог «" + file + "/sub»: «" + file + "» — это файл, а не каталог"},
        {"no folder given or stored",
         {"--site", Base()},
         {},
         "не задан каталог, куда сливать: укажи его ключом --dir КАТАЛОГ",
         true},
        {"stored folder gone",
         {"--site", Base()},
         "[MainForm]\nDirectoryEdit_Text=" + Target.File("gone") + "\n",
         "нет каталога «" + Target.File("gone") + "» (из последних полей окна); укажи каталог ключом --dir",
         true},
        {"stored folder a file",
         {"--site", Base()},
         "[MainForm]\nDirectoryEdit_Text=" + file + "\n",
         "«" + file + "» (из последних полей окна) — это файл",
         true},
        {"empty folder", {"--dir", ""}, {}, "--dir: пустое имя каталога"},
        {"unusable folder", {"--dir", blocked}, {}, "Не могу сохранить рисурсы. Ачисть каталог назначения, бля."},
        {"no section given", {"--sections", ""}, {}, noSection},
        {"no section stored", {}, "[Settings]\nDownloadPaths=0\n", noSection},
        {"range not a number", {"--from", "abc"}, {}, "«abc»"},
        {"range below 1", {"--to", "0"}, {}, "--to: «0» — нет такого номера; нужно целое число от 1 до 2147483647"},
        {"range beyond 2147483647", {"--from", "2147483648"}, {}, "«2147483648»"},
        {"empty range", {"--to", ""}, {}, "«»"},
        {"unknown option", {"--bogus"}, {}, "«bogus»"},
        {"option without its value", {"--to"}, {}, "«--to»"},
        {"option whose value is another option", {"--to", "--from", "1"}, {}, "у ключа «--to» нет значения"},
        {"stray argument", {"extra"}, {}, "«extra»"},
        {"buffer of 0 bytes", {"--buffer", "0"}, {}, "«0»"},
        {"buffer beyond 65535 bytes",
         {"--buffer", "65536"},
         {},
         "--buffer: «65536» не годится; нужно целое число байт от 1 до 65535"},
        {"no connection", {"--connections", "0"}, {}, "--connections: «0»"},
        {"more connections than 16", {"--connections", "17"}, {}, "«17»"},
        {"connections not a number", {"--connections", "four"}, {}, "«four»"},
        {"--connections with --update-library", {"--update-library", "--connections", "2"}, {}, "--connections"},
        {"a download option with --update-library", {"--update-library", "--from", "1"}, {}, "--from тут ни к чему"},
        {"--no-library with --update-library", {"--update-library", "--no-library"}, {}, "--no-library"},
        {"--update-library of a missing folder",
         {"--update-library", "--dir", Target.File("missing")},
         {},
         "нет каталога «" + Target.File("missing") + "»; укажи ключом --dir каталог, в котором лежит копия"},
        {"--update-library with no folder", {"--update-library"}, {}, "не задан каталог", true},
        {"--search without words",
         {"--search", "--dir", Target.Path()},
         {},
         "--search: нет ни одного слова, чего искать-то?",
         true},
        {"--search without words last", {"--search"}, {}, "--search: нет ни одного слова"},
        {"--search of a missing folder", {"--search", "слово", "--dir", file}, {}, "это файл, а не каталог", true},
        {"site not http", {"--site", "ftp://127.0.0.1"}, {}, "Адрес сайта «ftp://127.0.0.1» не годится"},
        {"no tries", {"--tries", "0"}, {}, "--tries: «0» не годится"},
        {"too many tries", {"--tries", "101"}, {}, "--tries: «101» не годится"},
        {"a wait below 0", {"--wait", "-1"}, {}, "--wait: «-1» не годится"},
        {"a wait that is no number", {"--wait", "soon"}, {}, "--wait: «soon» не годится"},
        {"a rate of 0", {"--limit-rate", "0"}, {}, "--limit-rate: «0» не годится"},
        {"a rate in an unknown unit", {"--limit-rate", "10g"}, {}, "--limit-rate: «10g» не годится"},
        {"a proxy and none", {"--proxy", "http://127.0.0.1:3128", "--no-proxy"}, {}, "друг другу противоречат"},
        {"a proxy of another scheme", {"--proxy", "ftp://127.0.0.1"}, {}, "--proxy: «ftp://127.0.0.1» не годится"},
        {"a proxy that is a word", {"--proxy", "notaurl"}, {}, "--proxy: «notaurl» не годится: нет порта"},
        {"a network option with --update-library", {"--update-library", "--tries", "2"}, {}, "--tries тут ни к чему"},
        {"--new into a folder without a copy",
         {"--new"},
         {},
         "в каталоге «" + Target.Path() + "» нет ни одной статьи; --new докачивает новое в готовую копию"},
        {"--new into a missing folder", {"--new", "--dir", Target.File("missing")}, {}, "нет каталога"},
        {"--new with a range", {"--new", "--from", "1"}, {}, "--new сам находит номера"},
        {"--new with --continue", {"--new", "--continue"}, {}, "--continue тут ни к чему"},
        {"--new-gap without --new", {"--new-gap", "5"}, {}, "--new-gap бывает только вместе с --new"},
        {"--new-gap of 0", {"--new", "--new-gap", "0"}, {}, "--new-gap: «0» не годится; нужно целое число от 1 до"},
        {"--new and --update-library", {"--new", "--update-library"}, {}, "вместе не бывают"},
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

// The exit status, the messages of a run that fails, and the command that
// continues one that got somewhere.
TEST_F(CommandLineRun, ExitStatusSaysHowTheRunEnded)
{
    // A file where the section folder goes: the first present page cannot be saved.
    TTempFolder blocked;
    TTempFolder::WriteBytes(blocked.File("creo"), "a file");
    // An address where nothing answers, so the very first request fails and there is nothing to
    // continue from.
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(UnusedPort());
    // Page 1 is there and page 2 answers 503, so the run fails after it has saved something and
    // must offer to continue.
    TLoopbackServer flaky;
    flaky.SetPage("/creo/1.html", "<html><body>one</body></html>");
    flaky.Set("/creo/2.html", TAnswer::Page("busy", 503));
    const QString busy = QString::fromStdString(flaky.BaseAddress());
    struct TCase {
        const char* Name;
        QString Site;
        QString Folder;
        int ExitCode;
        QStringList Messages; // each line's beginning
        // Whether the two lines with the command for continuing must follow the messages.
        bool Continued;
    };
    const TCase cases[] = {
        {"a page that cannot be saved",
         Base(),
         blocked.Path(),
         4,
         {"kelvo32: Бля, не могу скинуть на винт " + blocked.File("creo/")},
         true}, // the demo site's first article of creo is past 1
        {"a network failure",
         dead,
         Target.Path(),
         1,
         {"kelvo32: " + dead + "/creo/1.html: Failed to connect to 127.0.0.1 port ",
          "kelvo32: Какая-то хуйня у тя с инетом, падонак! :-(("},
         false},
        {"a network failure after a page",
         busy,
         Target.Path(),
         1,
         {"kelvo32: " + busy + "/creo/2.html: 503 Service Unavailable",
          "kelvo32: Какая-то хуйня у тя с инетом, падонак! :-(("},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Kept apart from the range and the folder because the expected command repeats these
        // options first and puts --continue, the range and the folder after them. One try makes a
        // 503 final at once.
        const QStringList options{"--site", c.Site,    "--sections", "creo", "--pictures",
                                  "none",   "--quiet", "--tries",    "1"};
        TKelvoProcess kelvo;
        const TKelvoResult result = kelvo.Run(options + QStringList{"--from", "1", "--to", "30", "--dir", c.Folder});
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, c.ExitCode);
        // Stays empty for a run that got nowhere. Otherwise it holds a heading and an indented
        // command line, which names the program by the path it was started with.
        QStringList continuing;
        if (c.Continued)
            continuing << QStringLiteral("kelvo32: продолжить с того же места:")
                       << QStringLiteral("  ") + QStringLiteral(KELVO32_PROGRAM) + QLatin1Char(' ')
                    + options.join(QLatin1Char(' ')) + QStringLiteral(" --continue --from 1 --to 30 --dir ") + c.Folder;
        QStringList lines = result.Err.split(QLatin1Char('\n'));
        // The item after the last line end must be empty, which shows that the output ends with a
        // complete line; taking it off leaves just the lines to count.
        EXPECT_EQ(lines.takeLast(), QString());
        // Stops the test on a wrong count, since the loop below takes lines by index.
        ASSERT_EQ(lines.size(), c.Messages.size() + continuing.size()) << result.Err.toStdString();
        for (qsizetype i = 0; i < c.Messages.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.Messages[i])) << lines[i].toStdString();
        // The lines after the messages are compared in full, not just by their beginning. When
        // nothing is to be continued, both sides are empty.
        EXPECT_EQ(lines.mid(c.Messages.size()).join(QLatin1Char('\n')).toStdString(),
                  continuing.join(QLatin1Char('\n')).toStdString());
    }
}

// The statuses of a page's last picture fetched: 3 for a picture that
// answers with nothing, 2 for a fault inside the program (here: no memory
// for a large picture, the program's address space held small; without the
// library step, which would need memory of its own).  One connection: what
// is asked for is the page and its picture alone.
TEST_F(CommandLineRun, ExitStatusOfThePagesLastPicture)
{
    struct TCase {
        const char* Name;
        TAnswer Picture;
        rlim_t AddressSpace; // 0: as it is
        int ExitCode;
        QString Message;
    };
    TAnswer large = TAnswer::Page("GIF89a");
    // 200 MiB, more than the 192 MiB of address space allowed to the program below, so the picture
    // cannot fit in memory whatever else the program uses.
    large.Filler = std::size_t{200} << 20;
    // The memory case is left out under the address and thread sanitizers: they reserve far more
    // address space than the limit allows, and the program could not even start.
    const TCase cases[] = {
        {"an empty picture", TAnswer::Page(""), 0, 3, "kelvo32: Файло не найдено.\n"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        {"a picture the program cannot hold", large, rlim_t{192} << 20, 2, "kelvo32: Праграмныя ашыпка! :-((\n"},
#endif
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new site for each case, so its request list holds this case's run alone.
        TLoopbackServer site;
        site.SetPage("/creo/1.html", "<html><img src=/wog/img/a.gif></html>");
        site.Set("/wog/img/a.gif", c.Picture);
        TTempFolder folder;
        TKelvoProcess kelvo;
        if (c.AddressSpace != 0)
            kelvo.LimitAddressSpace(c.AddressSpace);
        const TKelvoResult result = kelvo.Run({"--site", QString::fromStdString(site.BaseAddress()), "--from", "1",
                                               "--to", "2", "--sections", "creo", "--pictures", "gif", "--dir",
                                               folder.Path(), "--quiet", "--no-library", "--connections", "1"});
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        EXPECT_TRUE(result.Err.contains(c.Message)) << result.Err.toStdString();
        // Number 2 is in the range but is not asked for: the failed picture ends the run on its
        // page.
        EXPECT_EQ(site.Requests(), (std::vector<std::string>{"/creo/1.html", "/wog/img/a.gif"}));
        // The page stays on the disk although its picture failed, while no picture file is left
        // behind, not even an empty or partial one.
        EXPECT_TRUE(QFileInfo::exists(folder.File("creo/1.html")));
        EXPECT_FALSE(QFileInfo::exists(folder.File("images/a.gif")));
    }
}

// The exit statuses of a run that --help lists (from the one table of them)
// are the ones README.md lists, in the same order: the README is written by
// hand.
TEST(CommandLine, TheReadmeListsTheExitStatusesOfTheHelp)
{
    // Gives the numbers listed in the sentence that begins with start, in the order of the text. A
    // full stop counts as the end only before white space or at the end of the text, so one inside
    // a number or a file name does not cut the list short.
    const auto statuses = [](const QString& text, const QString& start) {
        // The list is one sentence: it ends at the first full stop.
        const qsizetype from = text.indexOf(start);
        const qsizetype to = text.indexOf(QRegularExpression(QStringLiteral("\\.(\\s|$)")), from);
        std::vector<int> found;
        // Without the heading the list is empty. For the help the check on its size then fails,
        // for the README the comparison does.
        if (from < 0)
            return found;
        // A status is a number after a colon, semicolon or comma and before a space: "Exit status:
        // 0 done, 1 network." gives 0 and 1. Numbers elsewhere in the sentence are passed over.
        static const QRegularExpression number(QStringLiteral("[:;,]\\s+(\\d+) "));
        // If no full stop was found, the length -1 takes the text to its end.
        for (const QRegularExpressionMatch& match : number.globalMatch(text.mid(from, to < 0 ? -1 : to - from)))
            found.push_back(match.captured(1).toInt());
        return found;
    };
    TKelvoProcess kelvo;
    const TKelvoResult help = kelvo.Run({"--help"});
    ASSERT_EQ(help.ExitCode, 0);
    QFile readme(QStringLiteral(KELVO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const std::vector<int> listed = statuses(help.Out, QStringLiteral("Код выхода:"));
    // Keeps the comparison from passing on two empty or shortened lists, for instance after the
    // heading in the help was reworded.
    ASSERT_GE(listed.size(), 7u) << help.Out.toStdString();
    EXPECT_EQ(statuses(QString::fromUtf8(readme.readAll()), QStringLiteral("Exit status:")), listed);
}

// The ranges that help and the manual pages state are the declared ones, and
// every placeholder of a text is filled in.
TEST(CommandLine, TheTextsStateTheDeclaredRangesOfTheSettings)
{
    using kelvo::cli::TLanguage;
    const auto options = kelvo::cli::Options();
    // The iterator points into options, so that local copy must live as long as buffer is used.
    const auto buffer = std::find_if(options.begin(), options.end(),
                                     [](const kelvo::cli::TOptionUsage& option) { return option.Name == "buffer"; });
    ASSERT_NE(buffer, options.end());
    // Each arg call fills the lowest numbered place left, so the least value goes to %1 and the
    // greatest to %2.
    const auto numbers = [](const char* text, std::int32_t least, std::int32_t most) {
        return QString::fromUtf8(text).arg(least).arg(most);
    };
    EXPECT_EQ(buffer->Summary.In(TLanguage::Russian),
              numbers("размер буфера чтения (%1..%2)", BufferSizeSetting.Least, BufferSizeSetting.Most));
    EXPECT_EQ(buffer->Summary.In(TLanguage::English),
              numbers("the size of the read buffer of one transfer (%1 to %2)", BufferSizeSetting.Least,
                      BufferSizeSetting.Most));
    // The first and last offered sizes serve as the limits, so OfferedBufferSizes has to stay in
    // rising order for the sentence to be true.
    EXPECT_EQ(buffer->Details.In(TLanguage::Russian),
              numbers("Окно настроек предлагает степени двойки от %1 до %2.", OfferedBufferSizes.front(),
                      OfferedBufferSizes.back()));
    EXPECT_EQ(buffer->Details.In(TLanguage::English),
              numbers("The settings dialog offers the powers of two from %1 to %2.", OfferedBufferSizes.front(),
                      OfferedBufferSizes.back()));
    // The limits are spelled out here, not taken from the declaration, so a change of the declared
    // range is noticed; the spacing checks the columns of the help as well.
    EXPECT_TRUE(kelvo::cli::HelpText(QStringLiteral("kelvo32-cli"), kelvo::cli::TProgramKind::CommandLineOnly)
                    .contains(QStringLiteral("  --buffer БАЙТ                размер буфера чтения (1..65535)\n")));

    // Goes through all four texts of each option in both languages, not just those of --buffer.
    for (const kelvo::cli::TOptionUsage& option : options)
        for (const kelvo::cli::TText* text : {&option.Value, &option.Summary, &option.Details, &option.Does})
            for (const TLanguage language : {TLanguage::Russian, TLanguage::English})
                EXPECT_FALSE(text->In(language).contains(QLatin1Char('{'))) << option.Name;
}

// --no-library and OfflineLibrary=0 keep the pages as the site gave them;
// --update-library makes of such a folder, without any request, the copy a
// run with the library makes.
TEST_F(CommandLineRun, TheLibraryIsSwitchedOffAndMadeLaterWithoutARequest)
{
    const TWindowRun window = WindowRun(Site, 1, 40, TPictureSet::Of({0, 1, 2}));
    ASSERT_TRUE(window.Files.contains(QStringLiteral("index.html")));
    const QStringList run = {"--site", Base(), "--from", "1", "--to", "40", "--pictures", "gif,jpg,png", "--quiet"};

    TKelvoResult result = TKelvoProcess().Run(run + QStringList{"--dir", Target.Path(), "--no-library"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const std::map<QString, std::string> plain = TTempFolder::FilesUnder(Target.Path());
    EXPECT_EQ(PageCount(plain), PageCount(window.Files));
    for (const auto& [path, bytes] : plain)
        EXPECT_TRUE(IsArticlePath(path)
                    || (path.startsWith(QStringLiteral("images/")) && !path.contains(QStringLiteral("library"))))
            << path.toStdString();

    TTempFolder stored;
    WriteStore(QStringLiteral("[Settings]\nOfflineLibrary=0\n"));
    result = TKelvoProcess().Run(run + QStringList{"--dir", stored.Path()});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(stored.Path()), plain);

    Site.ClearRequests();
    result = TKelvoProcess().Run({"--update-library", "--dir", Target.Path(), "--site", Base()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_TRUE(Site.Requests().empty());
    EXPECT_TRUE(result.Err.contains(QStringLiteral("Статей в каталоге: %1").arg(PageCount(plain))))
        << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);

    // Once more: the folder's record gives the site address, and nothing changes.
    result = TKelvoProcess().Run({"--update-library", "--dir", Target.Path()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);

    // Copied over again without the library: the pages are the site's again
    // while the folder's record still knows every one of them.
    // --update-library reads every page all the same and points them anew.
    result = TKelvoProcess().Run(run + QStringList{"--dir", Target.Path(), "--no-library"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    result = TKelvoProcess().Run({"--update-library", "--dir", Target.Path()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(Target.Path()), window.Files);
}

// Both programs name the command the user typed, and only the one with a
// window offers it.
TEST(CommandLine, HelpVersionAndMessagesNameTheProgramAsStarted)
{
    struct TProgram {
        QString Path;
        bool HasWindow;
    };
    const TProgram programs[] = {{QStringLiteral(KELVO32_PROGRAM), KELVO32_HAS_WINDOW != 0},
                                 {QStringLiteral(KELVO32_CLI_PROGRAM), false}};
    for (const TProgram& program : programs) {
        const QString name = QFileInfo(program.Path).fileName();
        SCOPED_TRACE(name.toStdString());
        TKelvoProcess help(program.Path);
        const TKelvoResult helped = help.Run({"--help"});
        EXPECT_EQ(helped.ExitCode, 0);
        EXPECT_EQ(helped.Err, QString());
        EXPECT_TRUE(helped.Out.contains("\n  " + name + " --from N --to N --dir КАТАЛОГ [--sections"))
            << helped.Out.toStdString();
        EXPECT_TRUE(helped.Out.contains("\n  " + name + " --update-library [--dir КАТАЛОГ] [--site АДРЕС] [--quiet]\n"))
            << helped.Out.toStdString();
        EXPECT_TRUE(helped.Out.contains("\n  " + name + " --help | --version\n")) << helped.Out.toStdString();
        EXPECT_EQ(helped.Out.contains(QStringLiteral("окно программы")), program.HasWindow) << helped.Out.toStdString();
        for (const QString& line : helped.Out.split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), 80) << "wider than a terminal: " << line.toStdString();

        for (const QStringList& arguments : {QStringList{"--version"}, QStringList{"--version", "--from", "7"}}) {
            TKelvoProcess version(program.Path);
            const TKelvoResult result = version.Run(arguments);
            EXPECT_EQ(result.ExitCode, 0);
            EXPECT_EQ(result.Out, name + " 0.01\n");
            EXPECT_EQ(result.Err, QString());
        }

        TKelvoProcess refused(program.Path);
        const TKelvoResult result = refused.Run({"--bogus"});
        EXPECT_EQ(result.ExitCode, 64);
        EXPECT_EQ(result.Err, name + ": неизвестный ключ «bogus» (список ключей: " + name + " --help)\n");
    }
}

// Without options the program opens its window; without a desktop it says
// in one line what to do instead, rather than aborting inside Qt.
TEST(CommandLine, WithoutOptionsOrDesktopSaysSoInOneLine)
{
    if (KELVO32_HAS_WINDOW == 0)
        GTEST_SKIP() << "this build's kelvo32 has no window";
    // A display number on which no X server listens.
    int unserved = 4000;
    // An X server normally keeps a socket and a lock file under its display number. Counting up
    // from 4000 to a number that has neither gives a display nobody serves: if only 4000 is taken,
    // 4001 is used.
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
        // The first case adds nothing and relies on TKelvoProcess starting the program without a
        // display.
        if (!c.Display.isEmpty())
            kelvo.Environment.insert(QStringLiteral("DISPLAY"), c.Display);
        const TKelvoResult result = kelvo.Run({});
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, 64);
        EXPECT_EQ(result.Out, QString());
        // The whole error output is compared, so a message by Qt itself before or after this line
        // would fail the test.
        EXPECT_EQ(result.Err,
                  QStringLiteral("kelvo32: окну нужен рабочий стол, а его здесь нет; без окна копию делают ключи "
                                 "(см. kelvo32 --help)\n"));
    }
}

// Without options the program without a window has nothing to show: it
// points at --help and makes no run, even where the stored inputs would
// make one.
TEST_F(CommandLineRun, WithoutOptionsTheProgramWithoutAWindowPointsAtHelp)
{
    // A complete set of inputs: folder, range and a site that answers. Had the program started a
    // run, it would show in the site's request list or in the target folder, both checked at the
    // end.
    WriteStore(QStringLiteral("[MainForm]\nDirectoryEdit_Text=%1\nFromIntervalSpinEdit_Value=1\n"
                              "ToIntervalSpinEdit_Value=3\n\n[Settings]\nSiteUrl=%2\n")
                   .arg(Target.Path(), Base()));
    const QString name = QFileInfo(QStringLiteral(KELVO32_CLI_PROGRAM)).fileName();
    TKelvoProcess kelvo(QStringLiteral(KELVO32_CLI_PROGRAM));
    const TKelvoResult result = kelvo.Run({});
    EXPECT_FALSE(result.Crashed);
    EXPECT_EQ(result.ExitCode, 64);
    EXPECT_EQ(result.Out, QString());
    EXPECT_EQ(result.Err, name + ": не заданы ключи (список ключей: " + name + " --help)\n");
    EXPECT_TRUE(Site.Requests().empty());
    EXPECT_TRUE(QDir(Target.Path()).isEmpty());
}

TEST_F(CommandLineRun, ChoosesTheSiteFromOptionEnvironmentStoreInThisOrder)
{
    const QString good = Base();
    const QString dead = QStringLiteral("http://127.0.0.1:1"); // nothing listens: a network failure
    const QString unusable = QStringLiteral("no address");
    struct TCase {
        const char* Name;
        // In these three fields no value means that the source is not given at all, while an empty
        // string means that it is given but empty. The two differ: an empty --site is refused, an
        // empty environment variable is passed over.
        std::optional<QString> Option;
        std::optional<QString> Environment;
        std::optional<QString> Stored;
        int ExitCode;
    };
    // The exit status tells which source was used: a good address ends with 0, a dead one with 1,
    // an unusable one with 64. The sources that must lose therefore hold an address with another
    // outcome; in the first case a wrong choice would give 1 or 64 instead of 0.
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
        // One number, one section, no pictures and one try: a run that reaches the demo site makes
        // exactly one request.
        QStringList arguments{"--from",     "1",    "--to",  "1",           "--sections", "creo",
                              "--pictures", "none", "--dir", Target.Path(), "--tries",    "1"};
        if (c.Option)
            arguments << "--site" << *c.Option;
        const TKelvoResult result = kelvo.Run(arguments);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        // The demo site must stay untouched when the chosen address fails or is refused, even
        // where a later source holds its good address: there is no falling back to the next
        // source.
        EXPECT_EQ(Site.Requests().size(), c.ExitCode == 0 ? 1u : 0u);
    }
}

} // namespace
