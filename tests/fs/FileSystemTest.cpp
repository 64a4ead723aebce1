#include "fs/FileSystem.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

using namespace kelvo;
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
        EXPECT_THROW(PrepareOutputFolder(c.Link), TFileError);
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
    PrepareOutputFolder(chosen + QStringLiteral("/creo"));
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

TEST(FileSystem, OnlyThePartialFilesOfTheProgramAreRemovedWhenAFolderIsFirstPrepared)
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

    PrepareOutputFolder(folder.Path());

    QStringList expected = LookAlikes;
    expected << QStringLiteral("a.gif") << QStringLiteral(".kelvo32-00000000000000aa.part");
    if (linked)
        expected << QStringLiteral(".kelvo32-00000000000000bb.part");
    expected.sort();
    QStringList entries = EntriesOf(folder.Path());
    entries.sort();
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(TTempFolder::ReadBytes(folder.File(QStringLiteral("a.gif"))), "a complete picture");
    EXPECT_EQ(TTempFolder::ReadBytes(elsewhere.File), "the user's own file");

    // Later preparations in the same process leave the folder alone: the
    // look-up is once per folder, not once per file.
    TTempFolder::WriteBytes(folder.File(leftover), "half a picture");
    PrepareOutputFolder(folder.Path());
    EXPECT_TRUE(QFile::exists(folder.File(leftover)));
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

    PrepareOutputFolder(folder.Path());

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
