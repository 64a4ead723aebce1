// Ctrl-C and SIGTERM during a fetch: they act as the stop button, so the
// page under way is dropped, the complete file saved by an earlier run stays
// as it was, ImageCache.log is written, the run says it was stopped and how
// to continue it, and the status is 130.  A second Ctrl-C ends the program
// at once with one line that says how to go on.  Ctrl-C during the library
// step stops the step and says how it gets done.
#include "KelvoProcess.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <signal.h>
#endif

using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

const std::string EarlierPage = "<html><body>the page as an earlier run saved it</body></html>";

// A present page of `size` bytes sent `step` bytes every interval.
TAnswer Trickled(std::size_t size, std::size_t step, std::chrono::milliseconds interval)
{
    TAnswer answer = TAnswer::Page(std::string(size, 'x'));
    answer.TrickleBytes = step;
    answer.TrickleInterval = interval;
    return answer;
}

struct TInterruptedRun {
    TTempFolder Target;
    TTempFolder ProgramFolder;
    QString Program = TKelvoProcess::CopyInto(ProgramFolder.Path());
    TKelvoProcess Kelvo{Program};

    explicit TInterruptedRun(const TLoopbackServer& site)
    {
        QDir(Target.Path()).mkpath(QStringLiteral("creo"));
        TTempFolder::WriteBytes(Target.File("creo/1.html"), EarlierPage);
        Kelvo.Start({"--site", QString::fromStdString(site.BaseAddress()), "--from", "1", "--to", "1", "--sections",
                     "creo", "--pictures", "none", "--dir", Target.Path()});
    }
    bool ImageCacheLogWritten() const { return QFileInfo::exists(ProgramFolder.File("ImageCache.log")); }
};

TEST(CommandLineInterrupt, StopsLikeTheStopButton)
{
#ifdef Q_OS_UNIX
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        TLoopbackServer site;
        site.Set("/creo/1.html", Trickled(40000, 20, 20ms)); // 40 s for the whole page
        TInterruptedRun run(site);
        ASSERT_TRUE(site.WaitForBodyBytes(1, 10s));
        ::kill(static_cast<pid_t>(run.Kelvo.Pid()), signal);
        const TKelvoResult result = run.Kelvo.Finish(20000);
        EXPECT_FALSE(result.Crashed) << result.Err.toStdString();
        EXPECT_EQ(result.ExitCode, 130) << result.Err.toStdString();
        EXPECT_LT(site.BodyBytesSent(), 40000u);
        EXPECT_EQ(TTempFolder::ReadBytes(run.Target.File("creo/1.html")), EarlierPage);
        EXPECT_TRUE(run.ImageCacheLogWritten());
        // It says so, and how to go on from there.
        EXPECT_TRUE(result.Err.endsWith(
            QStringLiteral("\nkelvo32: закачка остановлена\nkelvo32: продолжить с того же места:\n  ") + run.Program
            + QStringLiteral(" --site ") + QString::fromStdString(site.BaseAddress())
            + QStringLiteral(" --sections creo --pictures none --continue --from 1 --to 1 --dir ") + run.Target.Path()
            + QLatin1Char('\n')))
            << result.Err.toStdString();
    }
#else
    GTEST_SKIP() << "signals are sent the POSIX way here";
#endif
}

// A Ctrl-C while the run waits to try again (a minute, as the server asks)
// ends the wait at once.
TEST(CommandLineInterrupt, EndsThePauseBeforeARetry)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site;
    TAnswer busy = TAnswer::Page("busy", 503);
    busy.Headers = {{"Retry-After", "3600"}};
    site.Set("/creo/1.html", busy);
    TInterruptedRun run(site);
    ASSERT_TRUE(site.WaitForRequests(1, 10s));
    ::kill(static_cast<pid_t>(run.Kelvo.Pid()), SIGINT);
    const TKelvoResult result = run.Kelvo.Finish(20000);
    EXPECT_FALSE(result.Crashed) << result.Err.toStdString();
    EXPECT_EQ(result.ExitCode, 130) << result.Err.toStdString();
    EXPECT_EQ(site.Requests().size(), 1u);
    EXPECT_EQ(TTempFolder::ReadBytes(run.Target.File("creo/1.html")), EarlierPage);
#else
    GTEST_SKIP() << "signals are sent the POSIX way here";
#endif
}

TEST(CommandLineInterrupt, SecondInterruptEndsAtOnce)
{
#ifdef Q_OS_UNIX
    // The fetch waits for headers that do not come: nothing is pumped while
    // an address is opened, so the first Ctrl-C is only noted.
    TLoopbackServer site;
    site.Set("/creo/1.html", TAnswer::Late(std::string(100, 'x'), 30s));
    TInterruptedRun run(site);
    ASSERT_TRUE(site.WaitForRequests(1, 10s));
    ::kill(static_cast<pid_t>(run.Kelvo.Pid()), SIGINT);
    std::this_thread::sleep_for(100ms); // two pending signals of a kind would merge into one
    ::kill(static_cast<pid_t>(run.Kelvo.Pid()), SIGINT);
    const TKelvoResult result = run.Kelvo.Finish(10000);
    EXPECT_FALSE(result.Crashed);
    EXPECT_EQ(result.ExitCode, 130);
    EXPECT_FALSE(run.ImageCacheLogWritten()) << "it ended without its clean-up";
    EXPECT_EQ(TTempFolder::ReadBytes(run.Target.File("creo/1.html")), EarlierPage);
    EXPECT_TRUE(
        result.Err.endsWith(QStringLiteral("\nkelvo32: прервано сразу; продолжить: ") + run.Program
                            + QStringLiteral(" --site ") + QString::fromStdString(site.BaseAddress())
                            + QStringLiteral(" --sections creo --pictures none --continue --from 1 --to 1 --dir ")
                            + run.Target.Path() + QLatin1Char('\n')))
        << result.Err.toStdString();
#else
    GTEST_SKIP() << "signals are sent the POSIX way here";
#endif
}

// The step, held still once it has begun (it has pointed the first page's
// link into the copy), gets its Ctrl-C: it ends after the page at hand, the
// pages whole, and says that the next run or --update-library finishes it.
// The next run does, and the folder is then the folder of a step never
// stopped.
TEST(CommandLineInterrupt, DuringTheLibraryStepSaysHowItGetsDone)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site; // nothing there: the run saves nothing, its step has the folder's pages to do
    const auto page = [](int number) {
        return "<html><head><title>" + std::to_string(number) + "</title></head><body><a href=\"/creo/"
            + std::to_string(number + 1) + ".html\">next</a></body></html>";
    };
    const auto fill = [&page](const TTempFolder& folder) {
        QDir(folder.Path()).mkpath(QStringLiteral("creo"));
        for (int number = 1; number <= 4000; ++number)
            TTempFolder::WriteBytes(folder.File(QStringLiteral("creo/%1.html").arg(number)), page(number));
    };
    const QStringList run{"--site",     QString::fromStdString(site.BaseAddress()),
                          "--from",     "5000",
                          "--to",       "5000",
                          "--sections", "creo",
                          "--pictures", "none",
                          "--dir"};
    TTempFolder reference;
    fill(reference);
    ASSERT_EQ(TKelvoProcess().Run(run + QStringList{reference.Path()}).ExitCode, 0);

    TTempFolder target;
    fill(target);
    TKelvoProcess kelvo;
    kelvo.Start(run + QStringList{target.Path()});
    const auto pid = static_cast<pid_t>(kelvo.Pid());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (TTempFolder::ReadBytes(target.File(QStringLiteral("creo/1.html"))) == page(1) && kelvo.Running()
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGCONT);
    const TKelvoResult stopped = kelvo.Finish();
    EXPECT_EQ(stopped.ExitCode, 130) << stopped.Err.toStdString();
    EXPECT_TRUE(stopped.Err.endsWith(
        QStringLiteral("kelvo32: ссылки и поиск не доделаны, страницы целы; их доделает следующая закачка в этот "
                       "каталог или:\n  " KELVO32_PROGRAM " --update-library --dir ")
        + target.Path() + QLatin1Char('\n')))
        << stopped.Err.toStdString();
    EXPECT_NE(TTempFolder::FilesUnder(target.Path()), TTempFolder::FilesUnder(reference.Path()));

    const TKelvoResult next = TKelvoProcess().Run(run + QStringList{target.Path()});
    EXPECT_EQ(next.ExitCode, 0) << next.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(target.Path()), TTempFolder::FilesUnder(reference.Path()));
#else
    GTEST_SKIP() << "signals are sent the POSIX way here";
#endif
}

} // namespace
