#include "fs/FileSystem.h"
#include "fs/CopyLayout.h"
#include "support/PipeTrap.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using namespace kelvo;
using kelvo::test::TPipeTrap;
using kelvo::test::TTempFolder;

TEST(FileSystem, AWholeFileReplacesTheOldOneAndLeavesNothingElse)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("Кот.gif"));
    WriteWholeFile(path, "first");
    WriteWholeFile(path, std::string("second\0with a zero", 18));
    EXPECT_EQ(TTempFolder::ReadBytes(path), std::string("second\0with a zero", 18));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Кот.gif")});
    // A new file gets the permissions of any new file, not a private temporary file's.
    EXPECT_TRUE(QFileInfo(path).permissions() & QFile::ReadOther);
}

TEST(FileSystem, AFailedWriteKeepsTheEarlierFile)
{
    TTempFolder folder;
    QDir(folder.Path()).mkdir(QStringLiteral("taken"));
    // A folder of the same name cannot be replaced by a file.
    EXPECT_THROW(WriteWholeFile(folder.File(QStringLiteral("taken")), "bytes"), TFileError);
    EXPECT_TRUE(QFileInfo(folder.File(QStringLiteral("taken"))).isDir());
    // A missing folder cannot take a file.
    EXPECT_THROW(WriteWholeFile(folder.File(QStringLiteral("missing/x.html")), "bytes"), TFileError);
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("taken")});
}

TEST(FileSystem, FoldersAreMadeOneLevelAtATime)
{
    TTempFolder folder;
    CreateFolder(folder.File(QStringLiteral("a")));
    CreateFolder(folder.File(QStringLiteral("a"))); // an existing folder is fine
    EXPECT_TRUE(DirectoryExists(folder.File(QStringLiteral("a"))));
    EXPECT_THROW(CreateFolder(folder.File(QStringLiteral("b/c"))), TFileError);
    TTempFolder::WriteBytes(folder.File(QStringLiteral("f")), "a file");
    EXPECT_THROW(CreateFolder(folder.File(QStringLiteral("f"))), TFileError);
    EXPECT_FALSE(DirectoryExists(folder.File(QStringLiteral("f"))));
    EXPECT_FALSE(DirectoryExists(QString()));
}

TEST(FileSystem, UserDataFolderFollowsXdgDataHome)
{
    kelvo::test::TScopedUserFolders folders;
    EXPECT_EQ(UserDataFolder(), folders.DataFolder() + QStringLiteral("/kelvo32"));
}

namespace {

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList PartialFilesIn(const QString& folder)
{
    QStringList partial;
    for (const QString& name : EntriesOf(folder))
        if (IsPartialFileName(name))
            partial << name;
    return partial;
}

// Makes a symbolic link; false where the system does not let this process
// make one (Windows without the privilege).
bool MakeLink(const QString& target, const QString& link, bool toFolder)
{
    std::error_code error;
    const auto from = std::filesystem::path(target.toStdU16String());
    const auto at = std::filesystem::path(link.toStdU16String());
    if (toFolder)
        std::filesystem::create_directory_symlink(from, at, error);
    else
        std::filesystem::create_symlink(from, at, error);
    return !error;
}

// A folder and a file beside the folder under test, standing for the rest
// of the user's disk.
struct TElsewhere {
    TTempFolder Folder;
    QString File = Folder.File(QStringLiteral("x.gif"));
    TElsewhere() { TTempFolder::WriteBytes(File, "the user's own file"); }
};

} // namespace

// The name limit is the file system's (255 bytes here), not 255 less the
// partial file's extra characters.
TEST(FileSystem, EveryNameTheFileSystemTakesCanBeWritten)
{
    struct TCase {
        const char* Name;
        QString FileName;
        bool Fits;
    } cases[] = {
        {"255 bytes", QString(251, QLatin1Char('a')) + QStringLiteral(".gif"), true},
        {"254 bytes in two-byte letters", QString(125, QChar(0x041A)) + QStringLiteral(".gif"), true},
        {"256 bytes", QString(252, QLatin1Char('a')) + QStringLiteral(".gif"), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        const QString path = folder.File(c.FileName);
        if (c.Fits) {
            WriteWholeFile(path, "picture");
            EXPECT_EQ(TTempFolder::ReadBytes(path), "picture");
            EXPECT_EQ(EntriesOf(folder.Path()), QStringList{c.FileName});
        } else {
            EXPECT_THROW(WriteWholeFile(path, "picture"), TFileError);
            EXPECT_TRUE(EntriesOf(folder.Path()).isEmpty()) << EntriesOf(folder.Path()).join(' ').toStdString();
        }
    }
}

TEST(FileSystem, AFolderThatIsALinkIsRefusedAndNothingIsWrittenThroughIt)
{
    TElsewhere elsewhere;
    TTempFolder folder;
    struct TCase {
        const char* Name;
        QString Link;
        QString To;
    } cases[] = {
        {"a link to a folder", folder.File(QStringLiteral("images")), elsewhere.Folder.Path()},
        {"a link to nothing", folder.File(QStringLiteral("creo")), elsewhere.Folder.File(QStringLiteral("missing"))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!MakeLink(c.To, c.Link, true))
            GTEST_SKIP() << "cannot make symbolic links here";
        EXPECT_THROW(CreateFolder(c.Link), TFileError);
    }
    EXPECT_EQ(EntriesOf(elsewhere.Folder.Path()), QStringList{QStringLiteral("x.gif")});
    EXPECT_EQ(TTempFolder::ReadBytes(elsewhere.File), "the user's own file");
}

// The folder the user chose may itself be a link: only the folders the
// program makes inside it must be its own.
TEST(FileSystem, AFolderInsideALinkedFolderIsFine)
{
    TTempFolder real;
    TTempFolder folder;
    const QString chosen = folder.File(QStringLiteral("chosen"));
    if (!MakeLink(real.Path(), chosen, true))
        GTEST_SKIP() << "cannot make symbolic links here";
    CreateFolder(chosen + QStringLiteral("/creo"));
    WriteWholeFile(chosen + QStringLiteral("/creo/1.html"), "page");
    EXPECT_EQ(TTempFolder::ReadBytes(real.File(QStringLiteral("creo/1.html"))), "page");
}

TEST(FileSystem, AFileThatIsALinkIsReplacedNotWrittenThrough)
{
    TElsewhere elsewhere;
    TTempFolder folder;
    struct TCase {
        const char* Name;
        QString To;
    } cases[] = {
        {"a link to a file", elsewhere.File},
        {"a link to nothing", elsewhere.Folder.File(QStringLiteral("missing.gif"))},
        {"a link to a folder", elsewhere.Folder.Path()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder.File(QStringLiteral("a.gif"));
        QFile::remove(path);
        if (!MakeLink(c.To, path, QFileInfo(c.To).isDir()))
            GTEST_SKIP() << "cannot make symbolic links here";
        WriteWholeFile(path, "new picture");
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(TTempFolder::ReadBytes(path), "new picture");
    }
    EXPECT_EQ(EntriesOf(elsewhere.Folder.Path()), QStringList{QStringLiteral("x.gif")});
    EXPECT_EQ(TTempFolder::ReadBytes(elsewhere.File), "the user's own file");
}

// Lines in pieces of a mebibyte: a line across the end of a piece arrives
// whole, a line too long is skipped without being held, a last line without
// its line end is not handed over, and a file beyond the largest size is
// not read at all.
TEST(FileSystem, AFileIsReadLineByLineWithinItsBounds)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("record.txt"));
    std::string text;
    for (int i = 0; i < 1048; ++i)
        text += std::string(999, 'f') + "\n";
    const std::string across = std::string(1000, 'a') + "\r"; // from 1048000 to past 1 MiB
    const std::string tooLong(5000, 'L');
    text += across + "\n" + "b\n" + tooLong + "\n" + "\n" + "c\r\n" + "cut";
    TTempFolder::WriteBytes(path, text);
    std::vector<std::string> lines;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    const TLineReading reading = ReadFileLines(
        path, 4 << 20, 4096, [&](std::string_view line) { lines.emplace_back(line); },
        [&](std::uint64_t done, std::uint64_t size) {
            progress.emplace_back(done, size);
            return true;
        });
    const std::uint64_t size = text.size();
    EXPECT_EQ(reading.Status, TLinesRead::Read);
    EXPECT_EQ(reading.Size, size);
    EXPECT_EQ(reading.LongLines, 1u);
    EXPECT_TRUE(reading.Unterminated);
    ASSERT_EQ(lines.size(), 1052u);
    EXPECT_EQ(lines[1047], std::string(999, 'f'));
    EXPECT_EQ(lines[1048], across);
    EXPECT_EQ(lines[1049], "b");
    EXPECT_EQ(lines[1050], "");
    EXPECT_EQ(lines[1051], "c\r");
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1 << 20, size}, {size, size}}));

    // Abandoned after its first piece.
    lines.clear();
    EXPECT_EQ(ReadFileLines(
                  path, 4 << 20, 4096, [&](std::string_view line) { lines.emplace_back(line); },
                  [](std::uint64_t, std::uint64_t) { return false; })
                  .Status,
              TLinesRead::Stopped);
    EXPECT_EQ(lines.size(), 1048u); // the lines of the first piece

    EXPECT_EQ(ReadFileLines(path, size - 1, 4096, [](std::string_view) { FAIL(); }).Status, TLinesRead::TooLarge);
    EXPECT_EQ(ReadFileLines(folder.File(QStringLiteral("missing")), 4 << 20, 4096, [](std::string_view) {}).Status,
              TLinesRead::Missing);
    EXPECT_EQ(ReadFileLines(folder.Path(), 4 << 20, 4096, [](std::string_view) {}).Status, TLinesRead::Missing);
}

TEST(FileSystem, AFileWithAnotherNameIsNeverAppendedTo)
{
    TElsewhere elsewhere;
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("record.txt"));
    AppendToFile(path, "one\n");
    AppendToFile(path, "two\n");
    EXPECT_EQ(TTempFolder::ReadBytes(path), "one\ntwo\n");
    EXPECT_EQ(LinkCount(path), 1u);

    std::error_code error;
    std::filesystem::create_hard_link(elsewhere.File.toStdU16String(),
                                      folder.File(QStringLiteral("linked.txt")).toStdU16String(), error);
    if (error)
        GTEST_SKIP() << "cannot make hard links here: " << error.message();
    EXPECT_EQ(LinkCount(folder.File(QStringLiteral("linked.txt"))), 2u);
    EXPECT_THROW(AppendToFile(folder.File(QStringLiteral("linked.txt")), "appended"), TFileError);
    EXPECT_EQ(TTempFolder::ReadBytes(elsewhere.File), "the user's own file");
    // Written whole, it becomes a file of its own.
    WriteWholeFile(folder.File(QStringLiteral("linked.txt")), "fresh");
    EXPECT_EQ(LinkCount(folder.File(QStringLiteral("linked.txt"))), 1u);
    EXPECT_EQ(TTempFolder::ReadBytes(elsewhere.File), "the user's own file");
}

TEST(FileSystem, AFileWrittenInPiecesIsWholeOrNotThere)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("record.txt"));
    int piece = 0;
    WriteWholeFileInPieces(path, [&]() -> std::string_view {
        static const std::string pieces[] = {"first ", "second ", "third"};
        return piece < 3 ? std::string_view(pieces[piece++]) : std::string_view();
    });
    EXPECT_EQ(TTempFolder::ReadBytes(path), "first second third");

    // A piece that cannot be made leaves the earlier file and no partial file.
    piece = 0;
    EXPECT_THROW(WriteWholeFileInPieces(path,
                                        [&]() -> std::string_view {
                                            if (piece++ == 1)
                                                throw std::runtime_error("no more");
                                            return "new bytes";
                                        }),
                 std::runtime_error);
    EXPECT_EQ(TTempFolder::ReadBytes(path), "first second third");
    EXPECT_EQ(EntriesOf(folder.Path()), QStringList{QStringLiteral("record.txt")});
}

TEST(FileSystem, ADamagedFileIsSetAsideUnderAFreeName)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("kelvo32→index.txt"));
    for (const char* expected : {"kelvo32→index.damaged.txt", "kelvo32→index.damaged-2.txt"}) {
        TTempFolder::WriteBytes(path, expected);
        EXPECT_EQ(SetAsideAsDamaged(path), folder.File(QString::fromUtf8(expected)));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_EQ(TTempFolder::ReadBytes(folder.File(QStringLiteral("kelvo32→index.damaged.txt"))),
              "kelvo32→index.damaged.txt");
    EXPECT_EQ(TTempFolder::ReadBytes(folder.File(QStringLiteral("kelvo32→index.damaged-2.txt"))),
              "kelvo32→index.damaged-2.txt");
    EXPECT_THROW(SetAsideAsDamaged(path), TFileError); // nothing there to set aside
}

namespace {

// Names that look like partial files but are not the program's: they stay.
const QStringList LookAlikes = {
    QStringLiteral("kelvo32-0123456789abcdef.part"),       // not hidden
    QStringLiteral(".kelvo32-0123456789ABCDEF.part"),      // capital digits
    QStringLiteral(".kelvo32-0123456789abcde.part"),       // one digit short
    QStringLiteral(".kelvo32-0123456789abcdef.part.html"), // another extension
    QStringLiteral(".Кот.gif.k3x9.part"),
    QStringLiteral(".notes.part"),
};

void PlantLookAlikes(const QString& folder)
{
    for (const QString& name : LookAlikes)
        TTempFolder::WriteBytes(folder + QLatin1Char('/') + name, "the user's own file");
}

} // namespace

TEST(FileSystem, TheHolderOfAFoldersLockRemovesOnlyThePartialFilesOfTheProgram)
{
    TElsewhere elsewhere;
    TTempFolder folder;
    const QString leftover = QStringLiteral(".kelvo32-0123456789abcdef.part");
    ASSERT_TRUE(IsPartialFileName(leftover));
    TTempFolder::WriteBytes(folder.File(leftover), "half a picture");
    TTempFolder::WriteBytes(folder.File(QStringLiteral("a.gif")), "a complete picture");
    PlantLookAlikes(folder.Path());
    // A folder or a link of that name is not a partial file either.
    QDir(folder.Path()).mkdir(QStringLiteral(".kelvo32-00000000000000aa.part"));
    const bool linked = MakeLink(elsewhere.File, folder.File(QStringLiteral(".kelvo32-00000000000000bb.part")), false);

    // Making the folder, or writing into it, cleans nothing up.
    CreateFolder(folder.Path());
    WriteWholeFile(folder.File(QStringLiteral("b.gif")), "another picture");
    EXPECT_TRUE(QFile::exists(folder.File(leftover)));

    const std::unique_ptr<TFolderLock> lock = TFolderLock::Acquire(folder.Path());
    ASSERT_TRUE(lock);
    lock->RemovePartialFiles(folder.Path());

    QStringList expected = LookAlikes;
    expected << QStringLiteral("a.gif") << QStringLiteral("b.gif") << QStringLiteral(".kelvo32-00000000000000aa.part")
             << LockFileName;
    if (linked)
        expected << QStringLiteral(".kelvo32-00000000000000bb.part");
    expected.sort();
    QStringList entries = EntriesOf(folder.Path());
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(TTempFolder::ReadBytes(folder.File(QStringLiteral("a.gif"))), "a complete picture");
    EXPECT_EQ(TTempFolder::ReadBytes(elsewhere.File), "the user's own file");
}

// One claim on a folder at a time, whoever asks; the claim ends with its
// object, and a folder that cannot hold the lock file says so.
TEST(FolderLock, OneClaimAtATime)
{
    TTempFolder folder;
    std::unique_ptr<TFolderLock> first = TFolderLock::Acquire(folder.Path());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Folder(), folder.Path());
    EXPECT_TRUE(QFileInfo(folder.File(LockFileName)).isFile());

    TFolderLock::TFailure failure = TFolderLock::TFailure::CannotWrite;
    EXPECT_FALSE(TFolderLock::Acquire(folder.Path(), &failure));
    EXPECT_EQ(failure, TFolderLock::TFailure::InUse);
    // The same folder by another path is the same folder.
    EXPECT_FALSE(TFolderLock::Acquire(folder.Path() + QStringLiteral("/."), &failure));
    EXPECT_EQ(failure, TFolderLock::TFailure::InUse);

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(folder.File(LockFileName)));
    EXPECT_TRUE(TFolderLock::Acquire(folder.Path()));

    failure = TFolderLock::TFailure::InUse;
    EXPECT_FALSE(TFolderLock::Acquire(folder.File(QStringLiteral("missing")), &failure));
    EXPECT_EQ(failure, TFolderLock::TFailure::CannotWrite);
}

// A run removes only the lock file it holds: with its file removed by hand
// a second run gets in, and the first one's end leaves the second one's
// lock file, so that no third run gets in beside the second.
TEST(FolderLock, AClaimRemovesOnlyTheLockFileItHolds)
{
    TTempFolder folder;
    std::unique_ptr<TFolderLock> first = TFolderLock::Acquire(folder.Path());
    ASSERT_TRUE(first);
    ASSERT_TRUE(QFile::remove(folder.File(LockFileName)));
    const std::unique_ptr<TFolderLock> second = TFolderLock::Acquire(folder.Path());
    ASSERT_TRUE(second);

    first.reset();
    EXPECT_TRUE(QFileInfo(folder.File(LockFileName)).isFile());
    TFolderLock::TFailure failure = TFolderLock::TFailure::CannotWrite;
    EXPECT_FALSE(TFolderLock::Acquire(folder.Path(), &failure));
    EXPECT_EQ(failure, TFolderLock::TFailure::InUse);
}

// Where the program expects a file of its own, a pipe is never waited on
// (an open of one waits for its other end): every read and append says
// "no file", and a lock file of that kind, or a link or a folder, is told
// apart from a folder that cannot be written.
TEST(FileSystem, APipeWhereAFileIsExpectedIsNeverWaitedOn)
{
    if (!TPipeTrap::Available())
        GTEST_SKIP() << "no named pipes here";
    TTempFolder folder;
    TPipeTrap trap;
    const QString pipe = folder.File(QStringLiteral("record.txt"));
    ASSERT_TRUE(trap.Make(pipe));
    ASSERT_TRUE(trap.Make(folder.File(LockFileName)));

    EXPECT_EQ(PathKind(pipe), TPathKind::Other);
    EXPECT_FALSE(FileExists(pipe));
    EXPECT_FALSE(ReadWholeFile(pipe));
    EXPECT_FALSE(ReadWholeFile(pipe, 1000));
    EXPECT_NE(ReadFileLines(pipe, 1000, 100, [](std::string_view) {}).Status, TLinesRead::Read);
    EXPECT_THROW(AppendToFile(pipe, "line\n"), TFileError);
    TFolderLock::TFailure failure = TFolderLock::TFailure::InUse;
    EXPECT_FALSE(TFolderLock::Acquire(folder.Path(), &failure));
    EXPECT_EQ(failure, TFolderLock::TFailure::NotAFile);
    EXPECT_FALSE(trap.LetGo()) << "something waited on a pipe";

    // A lock file's name held by a folder or a link is no lock file either.
    for (const bool link : {false, true}) {
        TTempFolder other;
        if (link ? !MakeLink(other.File(QStringLiteral("elsewhere")), other.File(LockFileName), false)
                 : !QDir(other.Path()).mkdir(LockFileName))
            continue;
        failure = TFolderLock::TFailure::InUse;
        EXPECT_FALSE(TFolderLock::Acquire(other.Path(), &failure)) << link;
        EXPECT_EQ(failure, TFolderLock::TFailure::NotAFile) << link;
    }
}

#if GTEST_HAS_DEATH_TEST && defined(SIGKILL)
namespace {

// Writes the file again and again while another thread kills the process
// the moment it sees a partial file: a program killed during a save.
[[noreturn]] void WriteUntilKilled(const QString& folder, const QString& path, const std::string& bytes)
{
    std::thread killer([folder] {
        for (;;) {
            if (!PartialFilesIn(folder).isEmpty())
                std::raise(SIGKILL);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 1000; ++i)
        WriteWholeFile(path, bytes);
    std::_Exit(0); // never killed: the expectation below fails
}

} // namespace

// A process killed while it holds a folder's lock leaves its lock file
// behind; the next claim takes the folder over.
TEST(FileSystemDeathTest, TheLockOfAKilledProcessNeverBlocksTheNextClaim)
{
    TTempFolder folder;
    EXPECT_EXIT(
        {
            const std::unique_ptr<TFolderLock> lock = TFolderLock::Acquire(folder.Path());
            std::raise(lock ? SIGKILL : SIGABRT);
        },
        testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(QFileInfo(folder.File(LockFileName)).isFile()) << "the killed process left no lock file";
    EXPECT_TRUE(TFolderLock::Acquire(folder.Path()));
}

TEST(FileSystemDeathTest, TheLeftoversOfAKilledSaveAreRemovedAndTheEarlierFileStays)
{
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("1.html"));
    const std::string earlier = "page 1, complete";
    const std::string bytes(4 << 20, 'x');
    TTempFolder::WriteBytes(path, earlier);
    // The kill may land just after a rename, with no partial file left: try again.
    for (int attempt = 0; attempt < 10 && PartialFilesIn(folder.Path()).isEmpty(); ++attempt)
        EXPECT_EXIT(WriteUntilKilled(folder.Path(), path, bytes), testing::KilledBySignal(SIGKILL), "");
    ASSERT_FALSE(PartialFilesIn(folder.Path()).isEmpty());
    const std::string after = TTempFolder::ReadBytes(path);
    EXPECT_TRUE(after == earlier || after == bytes) << after.size() << " bytes";
    PlantLookAlikes(folder.Path());

    TFolderLock::Acquire(folder.Path())->RemovePartialFiles(folder.Path());

    EXPECT_TRUE(PartialFilesIn(folder.Path()).isEmpty());
    QStringList expected = LookAlikes;
    expected << QStringLiteral("1.html");
    expected.sort();
    QStringList entries = EntriesOf(folder.Path());
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(TTempFolder::ReadBytes(path), after);
}
#endif
