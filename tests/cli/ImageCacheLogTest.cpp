// ImageCache.log beside the program is the record of the last run's
// pictures: only a process that ran a copy writes it.  --search,
// --update-library, --help and a run refused before it copies leave the
// last run's log as it was.
#include "KelvoProcess.h"
#include "support/LoopbackServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace kelvo::test;

namespace {

TEST(ImageCacheLog, OnlyAProcessThatRanACopyWritesIt)
{
    TScopedUserFolders folders;
    TLoopbackServer site;
    site.SetPage("/creo/1.html", "<html><body><img src=\"/wog/img/a.gif\"></body></html>");
    site.SetPage("/creo/2.html", "<html><body><img src=\"/wog/img/b.gif\"></body></html>");
    TTempFolder target;
    TTempFolder programFolder;
    const QString program = TKelvoProcess::CopyInto(programFolder.Path());
    const QString log = programFolder.File("ImageCache.log");
    const QString base = QString::fromStdString(site.BaseAddress());
    const QStringList run = {"--site", base,    "--sections",  "creo",   "--pictures",
                             "gif",    "--dir", target.Path(), "--quiet"};

    TKelvoResult result = TKelvoProcess(program).Run(run + QStringList{"--from", "1", "--to", "1"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const std::string first = TTempFolder::ReadBytes(log);
    EXPECT_EQ(first, "/wog/img/a.gif=../images/a.gif\r\n");

    const QStringList leaveIt[] = {
        {"--search", "anything", "--dir", target.Path()},
        {"--update-library", "--dir", target.Path(), "--site", base},
        {"--help"},
        {"--from", "1", "--to", "1", "--dir", target.Path(), "--site", "ftp://refused"},
    };
    for (const QStringList& arguments : leaveIt) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        result = TKelvoProcess(program).Run(arguments);
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(TTempFolder::ReadBytes(log), first);
    }

    result = TKelvoProcess(program).Run(run + QStringList{"--from", "2", "--to", "2"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(TTempFolder::ReadBytes(log), "/wog/img/b.gif=../images/b.gif\r\n");
}

} // namespace
