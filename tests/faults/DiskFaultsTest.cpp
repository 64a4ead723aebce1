// Disk faults through whole runs: the target folder read-only from the
// start or from the middle of a run, removed during a run, and full.  The
// run stops with its message, the earlier complete files stay as they were
// (a failed write never leaves a partial file in place of a complete one),
// and nothing is written outside the target folder, not even through a link
// inside it.  The partial files of a killed run go with the next run.
//
// The read-only and full cases need a small file system of their own: a
// tmpfs mounted on the target folder, which needs root and CAP_SYS_ADMIN.
// Where mounting is refused they are skipped with the reason.
#include "FaultRun.h"

#include "run/RunTexts.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <memory>
#include <system_error>

using namespace kelvo;
using namespace kelvo::test;

namespace {

// A tmpfs mounted on a folder for the life of the object.
class TScopedTmpfs {
public:
    // Null, with the reason in why, when it cannot be mounted here.
    static std::unique_ptr<TScopedTmpfs> Mount(const QString& folder, const QString& options, QString& why)
    {
        QString output;
        if (!RunMount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                       QStringLiteral("tmpfs"), folder},
                      output)) {
            why = QStringLiteral("cannot mount a tmpfs here (that needs root and CAP_SYS_ADMIN): ") + output;
            return nullptr;
        }
        return std::unique_ptr<TScopedTmpfs>(new TScopedTmpfs(folder));
    }

    ~TScopedTmpfs()
    {
        QString output;
        if (!RunProgram(QStringLiteral("umount"), {FFolder}, output))
            RunProgram(QStringLiteral("umount"), {QStringLiteral("-l"), FFolder}, output);
    }

    bool RemountReadOnly()
    {
        QString output;
        return RunMount({QStringLiteral("-o"), QStringLiteral("remount,ro"), FFolder}, output);
    }

private:
    explicit TScopedTmpfs(QString folder)
        : FFolder(std::move(folder))
    {
    }

    static bool RunMount(const QStringList& arguments, QString& output)
    {
        return RunProgram(QStringLiteral("mount"), arguments, output);
    }

    static bool RunProgram(const QString& name, const QStringList& arguments, QString& output)
    {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) {
            output = QStringLiteral("no %1 program").arg(name);
            return false;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool finished = process.waitForFinished(10000);
        output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString FFolder;
};

const QString FailureCaption = QStringLiteral("Ашыпка!");
const QString RefusalCaption = QStringLiteral("Ашыпка");
const QString CannotSaveResources = QStringLiteral("Не могу сохранить рисурсы. Ачисть каталог назначения, бля.");

// Makes a symbolic link; false where the system does not let this process
// make one (Windows without the privilege).
bool MakeLink(const QString& target, const QString& link)
{
    std::error_code error;
    const auto from = std::filesystem::path(target.toStdU16String());
    const auto at = std::filesystem::path(link.toStdU16String());
    if (QFileInfo(target).isDir())
        std::filesystem::create_directory_symlink(from, at, error);
    else
        std::filesystem::create_symlink(from, at, error);
    return !error;
}

// A partial file as a save that was killed leaves it.
const QString Leftover = QStringLiteral(".kelvo32-0123456789abcdef.part");

class DiskFaultsTest : public TFaultRunTest {
protected:
    QString CannotWrite(const QString& relative) const
    {
        return QStringLiteral("Бля, не могу скинуть на винт ") + NativePath(TargetFile(relative)) + QStringLiteral(".");
    }

    QString Fetching(const char* prefix, const std::string& target) const
    {
        return QString::fromUtf8(prefix) + QString::fromStdString(Server.BaseAddress() + target)
            + QStringLiteral("...");
    }

    // Runs hook once, at the first pump that shows the status.
    void AtStatus(const QString& status, const std::function<void()>& hook)
    {
        View.OnPump = [this, status, hook, done = false]() mutable {
            if (!done && View.Label(TRunLabel::StatusLabel) == status) {
                done = true;
                hook();
            }
        };
    }

    void ExpectOneFailureBox(const QString& text)
    {
        ASSERT_EQ(View.Errors.size(), 1u);
        EXPECT_EQ(View.Errors[0].first, text);
        EXPECT_EQ(View.Errors[0].second, FailureCaption);
    }

    // A folder beside the target with files of the user's own, which no run
    // may touch.
    QString Elsewhere() const { return Target.Beside(QStringLiteral("elsewhere")); }

    void PlantElsewhere()
    {
        QDir(Elsewhere()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Elsewhere()));
        for (const char* name : {"1.html", "a.gif", "main.css", "favicon.ico"})
            TTempFolder::WriteBytes(Elsewhere() + QLatin1Char('/') + QLatin1String(name), "the user's own file");
    }

    void ExpectElsewhereUntouched() const
    {
        QStringList entries
            = QDir(Elsewhere()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        entries.sort();
        EXPECT_EQ(entries,
                  (QStringList{QStringLiteral("1.html"), QStringLiteral("a.gif"), QStringLiteral("favicon.ico"),
                               QStringLiteral("main.css")}));
        for (const QString& name : entries)
            EXPECT_EQ(TTempFolder::ReadBytes(Elsewhere() + QLatin1Char('/') + name), "the user's own file")
                << name.toStdString();
    }

    void ServeThreePagesWithPicturesOnTheSecond()
    {
        Server.SetPage("/creo/1.html", PresentPage("one"));
        Server.SetPage("/creo/2.html", PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"));
        Server.SetPage("/creo/3.html", PresentPage("three"));
    }
};

TEST_F(DiskFaultsTest, AReadOnlyTargetFolderRefusesTheRun)
{
    QString why;
    auto mount = TScopedTmpfs::Mount(TargetPath(), QStringLiteral("size=1m"), why);
    if (!mount)
        GTEST_SKIP() << why.toStdString();
    PlantEarlierFile("creo/1.html", "page 1 of an earlier run");
    ASSERT_TRUE(mount->RemountReadOnly());
    Server.SetPage("/creo/1.html", PresentPage("one"));
    RunRange(1, 3);

    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].first, QStringLiteral("Не могу сохранить рисурсы. Ачисть каталог назначения, бля."));
    EXPECT_EQ(View.Errors[0].second, QStringLiteral("Ашыпка"));
    EXPECT_TRUE(Server.Requests().empty());
    EXPECT_TRUE(View.Visible.empty()); // the window never left idle
    Target.ExpectUnharmed();
}

// Where permissions stop writes (not as root), a folder without write
// permission refuses the run the same way.
TEST_F(DiskFaultsTest, ATargetFolderWithoutWritePermissionRefusesTheRun)
{
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
        | QFileDevice::ExeUser;
    const QFileDevice::Permissions before = QFile::permissions(TargetPath());
    ASSERT_TRUE(QFile::setPermissions(TargetPath(), readOnly));
    QFile probe(TargetFile("probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        QFile::setPermissions(TargetPath(), before);
        GTEST_SKIP() << "permissions do not stop writes here (running as root): the read-only mount covers this";
    }
    Server.SetPage("/creo/1.html", PresentPage("one"));
    RunRange(1, 3);
    QFile::setPermissions(TargetPath(), before);

    ASSERT_EQ(View.Errors.size(), 1u);
    EXPECT_EQ(View.Errors[0].first, QStringLiteral("Не могу сохранить рисурсы. Ачисть каталог назначения, бля."));
    EXPECT_TRUE(Server.Requests().empty());
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

// The target folder fails while the run asks for page 2 or for its second
// picture: removed by the pump (works anywhere; the run does not make it
// again), or turned read-only (a tmpfs of its own).  Either way the run
// stops with the message of what it could not save, and what stood before
// stays as it was.
TEST_F(DiskFaultsTest, ATargetFolderThatFailsDuringTheRunStopsItWithItsMessage)
{
    enum class TFault { Removed, TurnsReadOnly };
    struct TCase {
        const char* Name;
        TFault Fault;
        bool AtAPicture;
    } const cases[] = {
        {"removed at a page", TFault::Removed, false},
        {"removed at a picture", TFault::Removed, true},
        {"turning read-only at a page", TFault::TurnsReadOnly, false},
        {"turning read-only at a picture", TFault::TurnsReadOnly, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        View = TFakeRunView();
        View.Directory = TargetPath();
        QDir().mkpath(TargetPath());
        const bool readOnly = c.Fault == TFault::TurnsReadOnly;
        std::unique_ptr<TScopedTmpfs> mount;
        if (readOnly) {
            QString why;
            mount = TScopedTmpfs::Mount(TargetPath(), QStringLiteral("size=1m"), why);
            if (!mount)
                GTEST_SKIP() << why.toStdString();
            PlantEarlierFile("creo/2.html", "page 2 of an earlier run, complete");
            PlantEarlierFile("images/b.gif", "picture b of an earlier run, complete");
        }
        Settings.Pictures = c.AtAPicture ? TPictureSet::Of({0}) : TPictureSet();
        ServeThreePagesWithPicturesOnTheSecond();
        const std::string failsAt = c.AtAPicture ? "/wog/img/b.gif" : "/creo/2.html";
        bool failed = false;
        AtStatus(Fetching(c.AtAPicture ? "Клянчу картинку " : "Клянчу страницу ", failsAt),
                 [&] { failed = readOnly ? mount->RemountReadOnly() : QDir(TargetPath()).removeRecursively(); });
        RunRange(1, 3);

        ASSERT_TRUE(failed);
        // The box names the first file that could not be written: at a page,
        // the library's note of it, which goes first.
        ExpectOneFailureBox(
            CannotWrite(c.AtAPicture ? QStringLiteral("images/b.gif") : QStringLiteral("images/") + LibraryNoteName));
        EXPECT_EQ(Status(), IdleStatus);
        EXPECT_EQ(Progress(), c.AtAPicture ? "67% [2/3]" : "33% [1/3]");
        EXPECT_EQ(LastRequest(), failsAt);
        if (readOnly) {
            EXPECT_EQ(Bytes("creo/1.html"), SavedPage("one"));
            EXPECT_FALSE(Saved("creo/3.html"));
            if (c.AtAPicture) {
                EXPECT_EQ(Bytes("images/a.gif"), TLoopbackServer::DefaultPicture("/wog/img/a.gif"));
            }
            Target.ExpectUnharmed(c.AtAPicture ? std::vector<QString>{"creo/2.html"} : std::vector<QString>{});
        } else {
            EXPECT_TRUE(Everything().isEmpty()) << Everything().join(' ').toStdString();
        }
        ExpectIdleWindow();
    }
}

TEST_F(DiskFaultsTest, AFullDiskStopsTheRunAndKeepsTheEarlierCompleteFile)
{
    struct TCase {
        const char* Name;
        bool Pictures;
        std::int32_t To;
        QString Message;
        QString EndProgress;
    } cases[] = {
        // 1 MB: three pages of 300 KB fit, the fourth does not.
        {"with a page", false, 5, CannotWrite("creo/4.html"), "60% [3/5]"},
        // Three pictures of 300 KB fit, the fourth does not.
        {"with a picture", true, 1, CannotWrite("images/d.gif"), "100% [1/1]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        View = TFakeRunView();
        View.Directory = TargetPath();
        QString why;
        auto mount = TScopedTmpfs::Mount(TargetPath(), QStringLiteral("size=1m"), why);
        if (!mount)
            GTEST_SKIP() << why.toStdString();
        const std::string big(300 * 1000, 'x');
        Settings.Pictures = c.Pictures ? TPictureSet::Of({0}) : TPictureSet();
        PlantEarlierFile("creo/4.html", "page 4 of an earlier run, complete");
        PlantEarlierFile("images/d.gif", "picture d of an earlier run, complete");
        for (int n = 1; n <= 5; ++n)
            Server.SetPage("/creo/" + std::to_string(n) + ".html", PresentPage(c.Pictures ? std::string() : big));
        Server.SetPage("/creo/1.html",
                       c.Pictures ? PresentPage("<img src=/wog/img/a.gif><img src=/wog/img/b.gif>"
                                                "<img src=/wog/img/c.gif><img src=/wog/img/d.gif>")
                                  : PresentPage(big));
        for (const char* name : {"a", "b", "c", "d"})
            Server.SetPage(std::string("/wog/img/") + name + ".gif", big);
        RunRange(1, c.To);

        ExpectOneFailureBox(c.Message);
        EXPECT_EQ(Status(), IdleStatus);
        EXPECT_EQ(Progress(), c.EndProgress);
        if (c.Pictures) {
            EXPECT_EQ(Controller.Totals().Images, 3u);
        } else {
            EXPECT_EQ(Bytes("creo/3.html"), SavedPage(big));
        }
        Target.ExpectUnharmed();
        ExpectIdleWindow();
    }
}

// A section or picture folder inside the target that is a link to another
// folder is refused before the run asks for anything, with a box that names
// it: nothing is written through it.
TEST_F(DiskFaultsTest, ASectionOrPictureFolderThatIsALinkRefusesTheRunAndNothingIsWrittenThroughIt)
{
    struct TCase {
        const char* Name;
        QString Linked;
    } cases[] = {
        {"the picture folder", QStringLiteral("images")},
        {"a section folder", QStringLiteral("creo")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        View = TFakeRunView();
        View.Directory = TargetPath();
        TLoopbackServer server;
        TRunController controller(View, MakeRunContext(Settings, ImageMap, server.BaseAddress()));
        QDir(TargetPath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(TargetPath()));
        PlantElsewhere();
        if (!MakeLink(Elsewhere(), TargetFile(c.Linked)))
            GTEST_SKIP() << "cannot make symbolic links here";
        Settings.Pictures = TPictureSet::Of({0});
        server.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif>"));
        View.From = 1;
        View.To = 2;
        controller.Start();

        ASSERT_EQ(View.Errors.size(), 1u);
        EXPECT_EQ(View.Errors[0].first, InTheWayText(TargetFile(c.Linked)));
        EXPECT_EQ(View.Errors[0].second, RefusalCaption);
        EXPECT_TRUE(server.Requests().empty());
        ExpectElsewhereUntouched();
        EXPECT_TRUE(View.Visible.empty()); // refused: the window never left idle
    }
}

// The folder the user chose may be a link: the run writes into the folder
// it leads to.  A page or picture file that is a link is replaced by the
// new file, never written through.
TEST_F(DiskFaultsTest, AChosenFolderThatIsALinkIsUsedAndFileLinksInsideAreReplaced)
{
    PlantElsewhere();
    const QString chosen = Target.Beside(QStringLiteral("chosen"));
    QDir().mkpath(TargetFile(QStringLiteral("creo")));
    QDir().mkpath(TargetFile(QStringLiteral("images")));
    if (!MakeLink(TargetPath(), chosen)
        || !MakeLink(Elsewhere() + QStringLiteral("/1.html"), TargetFile(QStringLiteral("creo/1.html")))
        || !MakeLink(Elsewhere() + QStringLiteral("/a.gif"), TargetFile(QStringLiteral("images/a.gif")))
        || !MakeLink(Elsewhere() + QStringLiteral("/main.css"), TargetFile(QStringLiteral("images/main.css"))))
        GTEST_SKIP() << "cannot make symbolic links here";
    View.Directory = chosen;
    Settings.Pictures = TPictureSet::Of({0});
    Server.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif>"));
    RunRange(1, 1);

    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Status(), IdleStatus);
    for (const char* name : {"creo/1.html", "images/a.gif", "images/main.css"})
        EXPECT_FALSE(QFileInfo(TargetFile(QLatin1String(name))).isSymLink()) << name;
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("<img src=../images/a.gif>"));
    EXPECT_EQ(Bytes("images/a.gif"), TLoopbackServer::DefaultPicture("/wog/img/a.gif"));
    ExpectElsewhereUntouched();
}

// The library's note with another name (a copy made with hard links) would
// take the run's lines in the other copy's note too: it becomes a file of
// its own, with its lines, and the run goes on.
TEST_F(DiskFaultsTest, ALibraryNoteWithAnotherNameBecomesOneOfItsOwn)
{
    TTempFolder otherCopy;
    const QString otherNote = otherCopy.File(LibraryNoteName);
    TTempFolder::WriteBytes(otherNote, "creo/7\r\n");
    ASSERT_TRUE(QDir().mkpath(TargetFile(QStringLiteral("images"))));
    std::error_code error;
    std::filesystem::create_hard_link(otherNote.toStdString(), LibraryNotePath(TargetPath()).toStdString(), error);
    if (error)
        GTEST_SKIP() << "cannot make hard links here";
    Server.SetPage("/creo/1.html", PresentPage("one"));
    Server.SetPage("/creo/2.html", PresentPage("two"));
    // Between the two pages the copy's note holds the other's line and page 1.
    std::string between;
    View.OnPump = [&] {
        if (between.empty() && Status().endsWith(QStringLiteral("/creo/2.html...")))
            between = Bytes(QStringLiteral("images/") + LibraryNoteName);
    };
    RunRange(1, 2);

    EXPECT_EQ(between, "creo/7\r\ncreo/1\r\n");
    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("one"));
    EXPECT_EQ(TTempFolder::ReadBytes(otherNote), "creo/7\r\n");
}

// A run killed during a save leaves partial files; the next run that saves
// into their folder (pages, pictures, the search's data) removes them, and
// only them.
TEST_F(DiskFaultsTest, TheLeftoversOfAKilledRunGoWhenARunSavesIntoTheirFolder)
{
    ASSERT_TRUE(IsPartialFileName(Leftover));
    for (const QString& folder : {QStringLiteral("creo/"), QStringLiteral("images/"), QStringLiteral("search/")}) {
        PlantEarlierFile(folder + QStringLiteral("2.html"), "an earlier complete file");
        PlantEarlierFile(folder + QStringLiteral(".2.html.k3x9.part"), "the user's own file");
        PlantEarlierFile(folder + QStringLiteral(".kelvo32-0123456789ABCDEF.part"), "the user's own file");
        TTempFolder::WriteBytes(TargetFile(folder + Leftover), "half a page of a killed run");
    }
    Settings.Pictures = TPictureSet::Of({0});
    Server.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/a.gif>"));
    RunRange(1, 1);

    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Bytes("creo/1.html"), SavedPage("<img src=../images/a.gif>"));
    EXPECT_EQ(Bytes("images/a.gif"), TLoopbackServer::DefaultPicture("/wog/img/a.gif"));
    Target.ExpectUnharmed();
}

// A picture whose name is as long as the file system allows (255 bytes) is
// saved like any other, and the run goes on.
TEST_F(DiskFaultsTest, APictureWithTheLongestNameIsSavedAndTheRunGoesOn)
{
    const std::string name = std::string(251, 'a') + ".gif";
    Settings.Pictures = TPictureSet::Of({0});
    Server.SetPage("/creo/1.html", PresentPage("<img src=/wog/img/" + name + ">"));
    Server.SetPage("/creo/2.html", PresentPage("two"));
    RunRange(1, 2);

    EXPECT_TRUE(View.Errors.empty());
    EXPECT_EQ(Status(), IdleStatus);
    EXPECT_EQ(Bytes(QStringLiteral("images/") + QString::fromStdString(name)),
              TLoopbackServer::DefaultPicture("/wog/img/" + name));
    EXPECT_EQ(Bytes("creo/2.html"), SavedPage("two"));
    ExpectNothingOutsideTheTargetAndNoPartialFiles();
}

} // namespace
