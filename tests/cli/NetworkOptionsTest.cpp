// Runs of kelvo32 over a network that fails now and then: tries again, the
// pause between requests and the rate, the proxy of the environment or the
// options, and the lines that say what happened.
#include "KelvoProcess.h"

#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

const QString NetworkFailure = QStringLiteral("kelvo32: Какая-то хуйня у тя с инетом, падонак! :-((");

std::string Article(const std::string& text)
{
    return "<html><body>" + text + "</body></html>";
}

// The lines of standard error that start with "kelvo32: ", in order.
QStringList MessageLines(const QString& err)
{
    QStringList messages;
    for (const QString& line : err.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("kelvo32: ")))
            messages << line;
    return messages;
}

class NetworkOptions : public testing::Test {
protected:
    // One number in one section without pictures, into the target folder.
    TKelvoResult RunOne(const QStringList& options, const std::map<QString, QString>& environment = {})
    {
        TKelvoProcess kelvo;
        for (const auto& [name, value] : environment)
            kelvo.Environment.insert(name, value);
        return kelvo.Run(QStringList{"--site", QString::fromStdString(Site.BaseAddress()), "--from", "1", "--to", "1",
                                     "--sections", "creo", "--pictures", "none", "--dir", Target.Path()}
                         + options);
    }

    QString PageUrl() const { return QString::fromStdString(Site.Url("/creo/1.html")); }
    bool PageSaved() const { return QFile::exists(Target.File("creo/1.html")); }

    TScopedUserFolders Folders;
    TLoopbackServer Site;
    TTempFolder Target;
};

// What may pass is tried again, one line per retry unless --quiet, after the
// pause that doubles from 1 s or the one that Retry-After asks for; what will
// not change is asked once.
TEST_F(NetworkOptions, AFetchThatMayPassIsTriedAgain)
{
    const TAnswer page = TAnswer::Page(Article("one"));
    const TAnswer busy = TAnswer::Page("busy", 503);
    TAnswer busyNow = busy;
    busyNow.Headers = {{"Retry-After", "0"}};
    TAnswer busyUntilThen = busy;
    busyUntilThen.Headers = {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}};
    struct TCase {
        const char* Name;
        QStringList Options;
        std::vector<TAnswer> Answers;
        int ExitCode;
        std::size_t Requests;
        bool Saved;
        QStringList Messages; // the "kelvo32: " lines after the page address and ": "
    };
    const TCase cases[] = {
        {"503 twice, then the page",
         {},
         {busy, busy, page},
         0,
         3,
         true,
         {"503 Service Unavailable; попытка 2 из 3 через 1 с", "503 Service Unavailable; попытка 3 из 3 через 2 с"}},
        {"Retry-After in seconds and as a date gone by",
         {},
         {busyNow, busyUntilThen, page},
         0,
         3,
         true,
         {"503 Service Unavailable; попытка 2 из 3 через 0 с", "503 Service Unavailable; попытка 3 из 3 через 0 с"}},
        {"a reset connection",
         {},
         {TAnswer::ResetConnection(), page},
         0,
         2,
         true,
         {"Recv failure: Connection reset by peer; попытка 2 из 3 через 1 с"}},
        {"404 is asked once", {}, {TAnswer::Page("gone", 404), page}, 0, 1, false, {}},
        {"403 is asked once", {}, {TAnswer::Page("no", 403), page}, 1, 1, false, {"403 Forbidden"}},
        {"--tries 1 fails at once", {"--tries", "1"}, {busy, page}, 1, 1, false, {"503 Service Unavailable"}},
        {"a status line that would steer the terminal",
         {"--tries", "1"},
         {TAnswer::Bytes("HTTP/1.1 503 Busy\x1b[2J\x07 now\r\nContent-Length: 0\r\n\r\n")},
         1,
         1,
         false,
         {"503 Busy [2J  now"}},
        {"every attempt fails",
         {"--tries", "2"},
         {busyNow},
         1,
         2,
         false,
         {"503 Service Unavailable; попытка 2 из 2 через 0 с", "503 Service Unavailable; попыток: 2"}},
        {"--quiet", {"--quiet"}, {busyNow, page}, 0, 2, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(Target.File("creo/1.html"));
        Site.ClearRequests();
        Site.Set("/creo/1.html", c.Answers);
        const TKelvoResult result = RunOne(c.Options);
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        EXPECT_EQ(Site.Requests().size(), c.Requests);
        EXPECT_EQ(PageSaved(), c.Saved);

        QStringList expected;
        for (const QString& message : c.Messages)
            expected << QStringLiteral("kelvo32: ") + PageUrl() + QStringLiteral(": ") + message;
        if (c.ExitCode != 0)
            expected << NetworkFailure;
        EXPECT_EQ(MessageLines(result.Err).join(QLatin1Char('\n')).toStdString(),
                  expected.join(QLatin1Char('\n')).toStdString());
        const bool retried = c.ExitCode == 0 && !c.Messages.isEmpty();
        EXPECT_EQ(result.Err.contains(QStringLiteral("  Повторов: %1\n").arg(c.Messages.size())), retried)
            << result.Err.toStdString();
    }
}

// On a terminal a retry line takes the live line's place, whole, and the
// live line is drawn again below it.
TEST_F(NetworkOptions, OnATerminalARetryLineStandsAboveTheLiveLine)
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        GTEST_SKIP() << "no script(1) here to give the program a terminal";
    TAnswer busy = TAnswer::Page("busy", 503);
    busy.Headers = {{"Retry-After", "1"}};
    Site.Set("/creo/1.html", std::vector<TAnswer>{busy, TAnswer::Page(Article("one"))});
    const TKelvoResult result = TKelvoProcess::RunOnTerminal(script,
                                                             {"--site", QString::fromStdString(Site.BaseAddress()),
                                                              "--from", "1", "--to", "1", "--sections", "creo",
                                                              "--pictures", "none", "--dir", Target.Path()},
                                                             250);
    EXPECT_EQ(result.ExitCode, 0) << result.Out.toStdString();

    const QString retry = QStringLiteral("kelvo32: ") + PageUrl()
        + QStringLiteral(": 503 Service Unavailable; попытка 2 из 3 через 1 с\r\n");
    const qsizetype at = result.Out.indexOf(retry);
    ASSERT_GE(at, 0) << result.Out.toStdString();
    // The live line, drawn when the run began, is blanked out first (not
    // ended with a line of its own).
    const QString before = result.Out.left(at);
    EXPECT_TRUE(before.contains(QRegularExpression(QStringLiteral("\r0% \\[0/1\\]  Страниц: 0 [^\r\n]+\r +\r$"))))
        << before.toStdString();
    EXPECT_TRUE(result.Out.mid(at + retry.size()).contains(QStringLiteral("100% [1/1]  Страниц: 1")))
        << result.Out.toStdString();
}

// The proxy of the environment (lower case before upper case) takes every
// request, pictures too, unless no_proxy names the host or --no-proxy is
// given; --proxy beats the environment; a proxy that fails is named.
TEST_F(NetworkOptions, RequestsGoThroughTheProxyOfTheEnvironmentOrTheOptions)
{
    Site.SetPage("/creo/1.html", Article("<img src=/wog/img/a.gif>"));
    TLoopbackServer proxy;
    proxy.SetPage(Site.Url("/creo/1.html"), Article("<img src=/wog/img/a.gif>"));
    const QString proxyAddress = QString::fromStdString(proxy.BaseAddress());
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(UnusedPort());
    const QString other = QStringLiteral("http://127.0.0.1:%1").arg(UnusedPort());
    struct TCase {
        const char* Name;
        std::map<QString, QString> Environment;
        QStringList Options;
        bool ThroughProxy;
        QString Note; // what the range line says of the proxy
    };
    const TCase cases[] = {
        {"http_proxy", {{"http_proxy", proxyAddress}}, {}, true, "; через прокси " + proxyAddress + " (http_proxy)"},
        {"HTTP_PROXY", {{"HTTP_PROXY", proxyAddress}}, {}, true, "; через прокси " + proxyAddress + " (HTTP_PROXY)"},
        {"http_proxy before HTTP_PROXY",
         {{"http_proxy", proxyAddress}, {"HTTP_PROXY", dead}},
         {},
         true,
         "; через прокси " + proxyAddress + " (http_proxy)"},
        {"https_proxy is for https", {{"https_proxy", dead}}, {}, false, {}},
        {"no_proxy names the host", {{"http_proxy", dead}, {"no_proxy", "localhost,127.0.0.1"}}, {}, false, {}},
        {"NO_PROXY as a network", {{"http_proxy", dead}, {"NO_PROXY", "127.0.0.0/8"}}, {}, false, {}},
        {"--no-proxy", {{"http_proxy", dead}}, {"--no-proxy"}, false, {}},
        {"--proxy beats the environment",
         {{"http_proxy", other}},
         {"--proxy", proxyAddress},
         true,
         "; через прокси " + proxyAddress + " (--proxy)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Target.Path()).removeRecursively();
        Site.ClearRequests();
        proxy.ClearRequests();
        const TKelvoResult result = RunOne(c.Options + QStringList{"--pictures", "gif"}, c.Environment);
        EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        const std::vector<std::string> asked{"/creo/1.html", "/wog/img/a.gif"};
        if (c.ThroughProxy) {
            EXPECT_EQ(proxy.Requests(), (std::vector<std::string>{Site.Url(asked[0]), Site.Url(asked[1])}));
            EXPECT_TRUE(Site.Requests().empty());
        } else {
            EXPECT_TRUE(proxy.Requests().empty());
            EXPECT_EQ(Site.Requests(), asked);
        }
        EXPECT_TRUE(QFile::exists(Target.File("images/a.gif")));
        EXPECT_TRUE(result.Err.startsWith(QStringLiteral("Номера с 1 по 1 в каталог ") + Target.Path() + c.Note
                                          + QLatin1Char('\n')))
            << result.Err.toStdString();
    }

    // A proxy that fails is named with the failure; one that cannot be used
    // is refused before any request, with where it came from.
    const TKelvoResult failed = RunOne({"--tries", "1"}, {{"http_proxy", dead}});
    EXPECT_EQ(failed.ExitCode, 1);
    const QStringList messages = MessageLines(failed.Err);
    ASSERT_FALSE(messages.isEmpty()) << failed.Err.toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("kelvo32: ") + PageUrl() + QStringLiteral(": Failed to connect")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("; прокси ") + dead)) << messages[0].toStdString();

    Site.ClearRequests();
    const TKelvoResult refused = RunOne({}, {{"https_proxy", "ftp://127.0.0.1:21"}});
    EXPECT_EQ(refused.ExitCode, 64);
    EXPECT_EQ(refused.Err,
              QStringLiteral("kelvo32: прокси «ftp://127.0.0.1:21» из https_proxy не годится: прокси "
                             "бывают http, https, socks4, socks4a, socks5 и socks5h\n"));
    EXPECT_TRUE(Site.Requests().empty());
}

// --wait lets that long pass between two requests; --limit-rate holds the
// bytes per second of the whole run.
TEST_F(NetworkOptions, WaitAndRateSpaceTheRequests)
{
    for (int n = 1; n <= 3; ++n)
        Site.SetPage("/creo/" + std::to_string(n) + ".html", Article("article " + std::to_string(n)));
    TKelvoProcess waiting;
    const TKelvoResult waited = waiting.Run({"--site", QString::fromStdString(Site.BaseAddress()), "--from", "1",
                                             "--to", "3", "--sections", "creo", "--pictures", "none", "--dir",
                                             Target.Path(), "--wait", "0.2"});
    EXPECT_EQ(waited.ExitCode, 0) << waited.Err.toStdString();
    const std::vector<TSeenRequest> requests = Site.SeenRequests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].Arrived - requests[i - 1].Arrived, 200ms) << i;

    // 160 KiB at 64 KiB/s: the first quarter second's worth comes at once, the
    // rest takes more than 2 s.
    Site.SetPage("/creo/1.html", Article(std::string(160 * 1024, 'r')));
    QElapsedTimer clock;
    clock.start();
    const TKelvoResult limited = RunOne({"--limit-rate", "64k"});
    EXPECT_EQ(limited.ExitCode, 0) << limited.Err.toStdString();
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_EQ(QFile(Target.File("creo/1.html")).size(),
              static_cast<qint64>(Article(std::string(160 * 1024, 'r')).size()));
}

// The site sees the connections asked for: more than one at a time when
// more are given (and by default), never more than given, one with 1.
TEST_F(NetworkOptions, TheSiteSeesTheConnectionsAskedFor)
{
    for (int n = 1; n <= 12; ++n)
        Site.SetPage("/creo/" + std::to_string(n) + ".html", Article("article " + std::to_string(n)));
    const std::pair<QStringList, std::size_t> cases[] = {
        {{"--connections", "1"}, 1}, {{"--connections", "3"}, 3}, {{}, 4}};
    for (const auto& [options, connections] : cases) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        Site.ResetCounts();
        TTempFolder target;
        const TKelvoResult result = TKelvoProcess().Run(
            QStringList{"--site", QString::fromStdString(Site.BaseAddress()), "--from", "1", "--to", "12", "--sections",
                        "creo", "--pictures", "none", "--quiet", "--dir", target.Path()}
            + options);
        ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        EXPECT_LE(Site.MostConnectionsOpen(), connections);
        if (connections == 1)
            EXPECT_EQ(Site.MostConnectionsOpen(), 1u);
        else
            EXPECT_GT(Site.MostConnectionsOpen(), 1u);
    }
}

// What a run says of itself: the range and where it came from, the folder it
// made, that the pages come without pictures (the stored settings' default),
// how to give the site when only the built-in example is there.
TEST_F(NetworkOptions, TheRunSaysWhatItCopiesAndWhatIsMissing)
{
    // The stored range ends at 1: --from 9 alone copies 1 to 9, and says so.
    TTempFolder::WriteBytes(Folders.IniPath(), "[MainForm]\nToIntervalSpinEdit_Value=1\n");
    const QString deep = Target.File("a/b/c");
    TKelvoProcess kelvo;
    const TKelvoResult result = kelvo.Run(
        {"--site", QString::fromStdString(Site.BaseAddress()), "--from", "9", "--sections", "creo", "--dir", deep});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_TRUE(result.Err.startsWith(
        QStringLiteral("Номера с 1 по 9 в каталог ") + deep
        + QStringLiteral("; из последних полей окна: --to 1; без картинок, как в настройках (качать их: "
                         "--pictures gif,jpg,png)\n")))
        << result.Err.toStdString();
    EXPECT_EQ(Site.Requests().size(), 9u);
    EXPECT_TRUE(QDir(deep).exists()) << "the folder is made with its parents";

    const QString placeholder = QStringLiteral(KELVO_DEFAULT_SITE_URL_FOR_TESTS);
    if (!placeholder.endsWith(QStringLiteral(".example")))
        GTEST_SKIP() << "the program is built with a site address of its own";
    QFile::remove(Folders.IniPath());
    const TKelvoResult untold = TKelvoProcess().Run({"--from", "1", "--to", "1", "--dir", Target.Path()});
    EXPECT_EQ(untold.ExitCode, 64);
    EXPECT_EQ(untold.Err,
              QStringLiteral("kelvo32: адрес сайта не задан, а встроенный ") + placeholder
                  + QStringLiteral(" — только пример; задай настоящий ключом --site АДРЕС, переменной "
                                   "окружения KELVO_SITE_URL или значением SiteUrl в группе [Settings] "
                                   "настроек (")
                  + Folders.IniPath() + QStringLiteral(")\n"));
}

} // namespace
