// Two kelvo32 processes and one target folder: a second run started while
// the first is busy with a picture of 200 MB is refused before any request
// (status 64, one line naming the folder) and touches nothing of the first
// run's, whose files end complete; a run killed while it held the folder
// never blocks the next one.
#include "KelvoProcess.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include "fs/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    EXPECT_FALSE(QFileInfo::exists(target.File(TFolderLock::FileName)));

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
    ASSERT_TRUE(QFileInfo(target.File(TFolderLock::FileName)).isFile()) << "the killed run left no lock file";

    TLoopbackServer live;
    live.SetPage("/creo/1.html", Page);
    TKelvoProcess next;
    const TKelvoResult result = next.Run(RunArguments(live, target.Path()));
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::ReadBytes(target.File(QStringLiteral("images/big.gif"))),
              TLoopbackServer::DefaultPicture("/wog/img/big.gif"));
    EXPECT_FALSE(QFileInfo::exists(target.File(TFolderLock::FileName)));
#else
    GTEST_SKIP() << "the process is killed the POSIX way here";
#endif
}

} // namespace
