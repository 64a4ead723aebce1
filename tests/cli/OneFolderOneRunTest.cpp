// Two kelvo32 processes and one target folder: a second run started while
// the first is busy with a picture of 200 MB is refused before any request
// (status 64, one line naming the folder) and touches nothing of the first
// run's, whose files end complete; a run killed while it held the folder
// never blocks the next one; --update-library, which rewrites the folder's
// pages, holds the folder as a run does and is refused as a second run is.
#include "KelvoProcess.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "run/RunTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <signal.h>
#endif

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

const std::string Page = "<html><body><img src=\"/wog/img/big.gif\"></body></html>";
constexpr std::size_t BigPicture = 200u * 1024 * 1024;

QStringList RunArguments(const TLoopbackServer& site, const QString& folder)
{
    return {"--site",     QString::fromStdString(site.BaseAddress()),
            "--from",     "1",
            "--to",       "1",
            "--sections", "creo",
            "--pictures", "gif",
            "--dir",      folder};
}

// The picture's bytes are all "x": its size and a look at both ends and the
// middle tell a complete one from any other.
void ExpectWholePicture(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(static_cast<std::size_t>(file.size()), BigPicture);
    for (const qint64 at : {qint64{0}, qint64{BigPicture / 2}, qint64{BigPicture - 4096}}) {
        file.seek(at);
        EXPECT_EQ(file.read(4096), QByteArray(4096, 'x')) << "at " << at;
    }
}

TEST(OneFolderOneRun, ASecondRunIsRefusedWhileTheFirstSavesABigPicture)
{
    TLoopbackServer site;
    TTempFolder target;
    site.SetPage("/creo/1.html", Page);
    // The picture holds still halfway, so that the second run surely meets
    // the first one at work; the first run's partial file of an earlier
    // picture lies in the picture folder meanwhile.
    TAnswer big = TAnswer::Stalled({}, BigPicture / 2);
    big.Filler = BigPicture;
    site.Set("/wog/img/big.gif", big);

    TKelvoProcess first;
    first.Start(RunArguments(site, target.Path()));
    ASSERT_TRUE(site.WaitForBodyBytes(Page.size() + BigPicture / 2, 60s));
    const QString partial = target.File(QStringLiteral("images/.kelvo32-0123456789abcdef.part"));
    TTempFolder::WriteBytes(partial, "part of a picture that the first run is writing");

    TKelvoProcess second;
    const TKelvoResult refused = second.Run(RunArguments(site, target.Path()));
    EXPECT_FALSE(refused.Crashed);
    EXPECT_EQ(refused.ExitCode, 64) << refused.Err.toStdString();
    EXPECT_EQ(refused.Err,
              QStringLiteral("kelvo32: В каталог ") + NativePath(target.Path())
                  + QStringLiteral(" уже сливает другой Kelvo32, бля. Падажди, пака он закончит.\n"));
    EXPECT_EQ(site.Requests(), (std::vector<std::string>{"/creo/1.html", "/wog/img/big.gif"}));
    EXPECT_TRUE(QFile::exists(partial));

    site.Release();
    const TKelvoResult done = first.Finish();
    EXPECT_FALSE(done.Crashed);
    EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    ExpectWholePicture(target.File(QStringLiteral("images/big.gif")));
    EXPECT_EQ(TTempFolder::ReadBytes(target.File(QStringLiteral("creo/1.html"))),
              "<html><body><img src=\"../images/big.gif\"></body></html>");
    EXPECT_FALSE(QFileInfo::exists(target.File(LockFileName)));

    // The folder is free again; the next run's clean-up takes what was left.
    TKelvoProcess third;
    const TKelvoResult next = third.Run(RunArguments(site, target.Path()) + QStringList{"--continue"});
    EXPECT_EQ(next.ExitCode, 0) << next.Err.toStdString();
    EXPECT_FALSE(QFile::exists(partial));
}

TEST(OneFolderOneRun, ARunKilledWhileItHeldTheFolderNeverBlocksTheNextOne)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site;
    TTempFolder target;
    site.Set("/creo/1.html", TAnswer::Late(Page)); // never answered
    TKelvoProcess killed;
    killed.Start(RunArguments(site, target.Path()));
    ASSERT_TRUE(site.WaitForRequests(1, 60s));
    ::kill(static_cast<pid_t>(killed.Pid()), SIGKILL);
    const TKelvoResult gone = killed.Finish();
    ASSERT_TRUE(gone.Crashed);
    ASSERT_TRUE(QFileInfo(target.File(LockFileName)).isFile()) << "the killed run left no lock file";

    TLoopbackServer live;
    live.SetPage("/creo/1.html", Page);
    TKelvoProcess next;
    const TKelvoResult result = next.Run(RunArguments(live, target.Path()));
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::ReadBytes(target.File(QStringLiteral("images/big.gif"))),
              TLoopbackServer::DefaultPicture("/wog/img/big.gif"));
    EXPECT_FALSE(QFileInfo::exists(target.File(LockFileName)));
#else
    GTEST_SKIP() << "the process is killed the POSIX way here";
#endif
}

#ifdef Q_OS_UNIX

// A folder of article pages saved without the library (and its picture
// folder): each page links to the next one as the site writes it.
void WritePlainPages(const QString& folder, int count)
{
    QDir().mkpath(folder + QStringLiteral("/creo"));
    QDir().mkpath(folder + QStringLiteral("/images"));
    for (int number = 1; number <= count; ++number)
        TTempFolder::WriteBytes(folder + QStringLiteral("/creo/%1.html").arg(number),
                                "<html><head><title>" + std::to_string(number) + "</title></head><body><a href=\"/creo/"
                                    + std::to_string(number + 1) + ".html\">&raquo;</a></body></html>");
}

QString InUseLine(const QString& folder)
{
    return QStringLiteral("kelvo32: В каталог ") + NativePath(folder)
        + QStringLiteral(" уже сливает другой Kelvo32, бля. Падажди, пака он закончит.\n");
}

#endif

// --update-library of a folder that a run holds is refused as a second run
// would be, and it reads, writes and removes nothing there.
TEST(OneFolderOneRun, UpdatingTheLibraryOfAFolderThatARunHoldsIsRefused)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site;
    TTempFolder target;
    WritePlainPages(target.Path(), 3);
    site.Set("/creo/4.html", TAnswer::Late(Page)); // holds the run until the end of the test
    TKelvoProcess run;
    run.Start({"--site", QString::fromStdString(site.BaseAddress()), "--from", "4", "--to", "4", "--sections", "creo",
               "--dir", target.Path()});
    ASSERT_TRUE(site.WaitForRequests(1, 60s));
    const QString partial = target.File(QStringLiteral("creo/.kelvo32-0123456789abcdef.part"));
    TTempFolder::WriteBytes(partial, "part of a page that the run is writing");
    const std::map<QString, std::string> before = TTempFolder::FilesUnder(target.Path());

    const TKelvoResult refused = TKelvoProcess().Run(
        {"--update-library", "--dir", target.Path(), "--site", QString::fromStdString(site.BaseAddress())});
    EXPECT_FALSE(refused.Crashed);
    EXPECT_EQ(refused.ExitCode, 64);
    EXPECT_EQ(refused.Err, InUseLine(target.Path()));
    EXPECT_EQ(TTempFolder::FilesUnder(target.Path()), before); // not a page read and pointed, nothing cleaned up

    ::kill(static_cast<pid_t>(run.Pid()), SIGKILL);
    run.Finish();

    // A lock file that is a link to another place is never followed: the
    // folder is refused with a line that says what is in the way.
    TTempFolder elsewhere;
    const QString lockFile = target.File(LockFileName);
    ASSERT_TRUE(QFile::remove(lockFile));
    ASSERT_TRUE(QFile::link(elsewhere.File(QStringLiteral("lock")), lockFile));
    const TKelvoResult linked = TKelvoProcess().Run(
        {"--update-library", "--dir", target.Path(), "--site", QString::fromStdString(site.BaseAddress())});
    EXPECT_EQ(linked.ExitCode, 64);
    EXPECT_EQ(linked.Err.toStdString(),
              (QStringLiteral("kelvo32: ") + InTheWayText(lockFile) + QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(TTempFolder::FilesUnder(elsewhere.Path()).empty());
#else
    GTEST_SKIP() << "the run is ended the POSIX way here";
#endif
}

// While --update-library works on a folder (held still by SIGSTOP), a run
// and a second --update-library into it are refused before they do
// anything; once it goes on, it ends as if nobody had tried, the partial
// file that a killed run had left removed.
TEST(OneFolderOneRun, UpdatingTheLibraryHoldsTheFolderAsARunDoes)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site;
    const QString address = QString::fromStdString(site.BaseAddress());
    constexpr int Pages = 1500;
    TTempFolder undisturbed;
    WritePlainPages(undisturbed.Path(), Pages);
    const TKelvoResult alone = TKelvoProcess().Run(
        {"--update-library", "--dir", undisturbed.Path(), "--site", address});
    ASSERT_EQ(alone.ExitCode, 0) << alone.Err.toStdString();

    // Caught holding the folder: stopped while its lock file stands and
    // its lock is taken (a probe of our own is refused).  A step that ends
    // before it is caught is simply made again on a fresh copy.
    TTempFolder target;
    TKelvoProcess update;
    bool caught = false;
    for (int attempt = 0; attempt < 50 && !caught; ++attempt) {
        QDir(target.Path()).removeRecursively();
        QDir().mkpath(target.Path());
        WritePlainPages(target.Path(), Pages);
        // A killed run's leftover, which the holder of the folder removes.
        TTempFolder::WriteBytes(target.File(QStringLiteral("creo/.kelvo32-0123456789abcdef.part")), "left over");
        update.Start({"--update-library", "--dir", target.Path(), "--site", address});
        const QString lockFile = target.File(LockFileName);
        while (!QFileInfo::exists(lockFile) && update.Running())
            ;
        if (update.Running()) {
            ::kill(static_cast<pid_t>(update.Pid()), SIGSTOP);
            // kill() returns before the process has stopped: probed earlier,
            // it might still remove its lock file, and a run would then be
            // let in beside its lock.
            TFolderLock::TFailure failure = TFolderLock::TFailure::CannotWrite;
            caught = update.WaitUntilStopped() && !TFolderLock::Acquire(target.Path(), &failure)
                && failure == TFolderLock::TFailure::InUse;
            if (!caught)
                ::kill(static_cast<pid_t>(update.Pid()), SIGCONT);
        }
        if (!caught) {
            ASSERT_EQ(update.Finish().ExitCode, 0);
        }
    }
    ASSERT_TRUE(caught) << "--update-library was never seen holding the folder";

    const TKelvoResult run = TKelvoProcess().Run(RunArguments(site, target.Path()));
    EXPECT_EQ(run.ExitCode, 64);
    EXPECT_EQ(run.Err, InUseLine(target.Path()));
    EXPECT_TRUE(site.Requests().empty());
    const TKelvoResult second = TKelvoProcess().Run({"--update-library", "--dir", target.Path(), "--site", address});
    EXPECT_EQ(second.ExitCode, 64);
    EXPECT_EQ(second.Err, InUseLine(target.Path()));

    ::kill(static_cast<pid_t>(update.Pid()), SIGCONT);
    const TKelvoResult done = update.Finish();
    EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_EQ(TTempFolder::FilesUnder(target.Path()), TTempFolder::FilesUnder(undisturbed.Path()));
#else
    GTEST_SKIP() << "the program is held still the POSIX way here";
#endif
}

} // namespace
