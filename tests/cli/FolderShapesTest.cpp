// Copies in shapes that the program did not make: a pipe where one of its
// own files stands (an open of one waits for good), and a record or a
// folder of the copy that is a link to a folder outside it.  A run and
// --update-library refuse each with one line naming what is in the way and
// the status of a refused folder, and nothing outside the copy is written,
// removed or waited on.  And a lock file removed by hand while a run holds
// the folder: a second run gets in, and the first one's end leaves the
// second one's lock, so that no third gets in beside it.
#include "KelvoProcess.h"
#include "support/LoopbackServer.h"
#include "support/PipeTrap.h"
#include "support/TempFolder.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "run/RunTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#ifdef Q_OS_UNIX
#include <csignal>
#include <signal.h>
#endif

using namespace kelvo;
using namespace kelvo::test;
using namespace std::chrono_literals;

namespace {

const std::string Page = "<html><head><title>one</title></head><body><img src=\"/wog/img/a.gif\"> "
                         "<a href=\"/creo/2.html\">two</a></body></html>";

// Over one connection: every request a run makes is one it needs, and all
// are in when it ends.
QStringList RunArguments(const TLoopbackServer& site, const QString& folder)
{
    return {"--site",        QString::fromStdString(site.BaseAddress()),
            "--from",        "1",
            "--to",          "2",
            "--sections",    "creo",
            "--pictures",    "gif",
            "--connections", "1",
            "--dir",         folder};
}

// A folder outside the copy, with files as a copy would have them (a
// partial file of a save among them): whatever leads there from the copy,
// it stays as it is.
class TElsewhere {
public:
    TElsewhere()
    {
        for (const QString& name : {QStringLiteral("1.html"), QStringLiteral(".kelvo32-0123456789abcdef.part"),
                                    LibraryRecordName, SearchRecordName, QStringLiteral("index.html")})
            TTempFolder::WriteBytes(FFolder.File(name), "the user's own " + name.toStdString());
        FBefore = Snapshot();
    }
    QString Path() const { return FFolder.Path(); }
    QString File(const QString& name) const { return FFolder.File(name); }
    void ExpectUntouched() const { EXPECT_EQ(Snapshot(), FBefore); }

private:
    std::map<QString, std::string> Snapshot() const
    {
        std::map<QString, std::string> files;
        for (const QString& name :
             QDir(FFolder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            files[name] = TTempFolder::ReadBytes(FFolder.File(name));
        return files;
    }
    TTempFolder FFolder;
    std::map<QString, std::string> FBefore;
};

TEST(FolderShapes, WhatIsNotTheCopysOwnIsRefusedAndNothingOutsideIsTouched)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site;
    site.SetPage("/creo/1.html", Page);
    site.SetPage("/creo/2.html", Page);
    const QString address = QString::fromStdString(site.BaseAddress());

    enum class TShape { Pipe, Link, LinkToFolder };
    struct TCase {
        QString Entry; // below the copy's folder
        TShape Shape;
        bool RefusedByTheUpdate = true;
    } cases[] = {
        {LockFileName, TShape::Pipe},
        {QStringLiteral("images/") + PictureRecordName, TShape::Pipe},
        {QStringLiteral("images/") + LibraryRecordName, TShape::Pipe},
        {QStringLiteral("images/") + LibraryNoteName, TShape::Pipe},
        {QStringLiteral("images/") + SearchRecordName, TShape::Pipe},
        {LockFileName, TShape::Link},
        {QStringLiteral("images/") + PictureRecordName, TShape::Link},
        {QStringLiteral("images/") + LibraryRecordName, TShape::Link},
        {QStringLiteral("images/") + LibraryNoteName, TShape::Link},
        {QStringLiteral("images/") + SearchRecordName, TShape::Link},
        {QStringLiteral("images"), TShape::LinkToFolder},
        {QStringLiteral("search"), TShape::LinkToFolder},
        // A section folder that is a link is none of the copy's: the update
        // leaves it alone.
        {QStringLiteral("creo"), TShape::LinkToFolder, false},
    };
    for (const TCase& c : cases) {
        for (const bool update : {false, true}) {
            SCOPED_TRACE((c.Entry + (c.Shape == TShape::Pipe ? " a pipe" : " a link")
                          + (update ? " through --update-library" : " through a run"))
                             .toStdString());
            // A copy as a run makes it, a leftover of a killed run in each
            // of its folders; then the shape.
            TTempFolder root;
            const QString copy = root.File(QStringLiteral("copy"));
            QDir().mkpath(copy);
            ASSERT_EQ(TKelvoProcess().Run(RunArguments(site, copy)).ExitCode, 0);
            TTempFolder::WriteBytes(JoinPath(copy, QStringLiteral("images/") + LibraryNoteName), "creo/1\r\n");
            TElsewhere elsewhere;
            TPipeTrap trap;
            const QString entry = JoinPath(copy, c.Entry);
            QDir(entry).removeRecursively();
            QFile::remove(entry);
            if (c.Shape == TShape::Pipe)
                ASSERT_TRUE(trap.Make(entry));
            else
                ASSERT_TRUE(
                    QFile::link(c.Shape == TShape::Link ? elsewhere.File(LibraryRecordName) : elsewhere.Path(), entry));
            site.ClearRequests();

            const TKelvoResult result = update
                ? TKelvoProcess().Run({"--update-library", "--dir", copy, "--site", address})
                : TKelvoProcess().Run(RunArguments(site, copy));

            EXPECT_FALSE(result.Crashed) << result.Err.toStdString();
            EXPECT_FALSE(trap.LetGo()) << "it waited on the pipe";
            if (update && !c.RefusedByTheUpdate) {
                EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
            } else {
                EXPECT_EQ(result.ExitCode, 64) << result.Err.toStdString();
                EXPECT_EQ(result.Err.toStdString(),
                          (QStringLiteral("kelvo32: ") + InTheWayText(entry) + QLatin1Char('\n')).toStdString());
                EXPECT_TRUE(site.Requests().empty());
            }
            elsewhere.ExpectUntouched();
            EXPECT_EQ(c.Shape == TShape::Pipe ? TPathKind::Other : TPathKind::Link, PathKind(entry))
                << "what was in the way stays";
        }
    }
#else
    GTEST_SKIP() << "pipes and links are made the POSIX way here";
#endif
}

TEST(FolderShapes, ARunRemovesOnlyTheLockFileItHolds)
{
#ifdef Q_OS_UNIX
    TLoopbackServer site;
    site.Set("/creo/1.html", TAnswer::Late(Page)); // held until released
    TTempFolder copy;
    const QString lockFile = copy.File(LockFileName);
    // One page over one connection: a run's request says it holds the folder.
    const QStringList arguments{"--site",        QString::fromStdString(site.BaseAddress()),
                                "--from",        "1",
                                "--to",          "1",
                                "--sections",    "creo",
                                "--pictures",    "none",
                                "--connections", "1",
                                "--dir",         copy.Path()};

    TKelvoProcess first;
    first.Start(arguments);
    ASSERT_TRUE(site.WaitForRequests(1, 60s));
    ASSERT_TRUE(QFile::remove(lockFile)); // by hand
    TKelvoProcess second;
    second.Start(arguments);
    ASSERT_TRUE(site.WaitForRequests(2, 60s)) << "the second run did not get in";

    ::kill(static_cast<pid_t>(first.Pid()), SIGINT);
    EXPECT_EQ(first.Finish().ExitCode, 130);
    EXPECT_TRUE(QFileInfo(lockFile).isFile()) << "the first run removed the second one's lock file";
    const TKelvoResult third = TKelvoProcess().Run(
        {"--update-library", "--dir", copy.Path(), "--site", QString::fromStdString(site.BaseAddress())});
    EXPECT_EQ(third.ExitCode, 64) << third.Err.toStdString();
    EXPECT_EQ(third.Err.toStdString(),
              (QStringLiteral("kelvo32: ") + FolderInUseText(copy.Path()) + QLatin1Char('\n')).toStdString());

    site.Release();
    const TKelvoResult done = second.Finish();
    EXPECT_EQ(done.ExitCode, 0) << done.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockFile));
#else
    GTEST_SKIP() << "signals are sent the POSIX way here";
#endif
}

} // namespace
