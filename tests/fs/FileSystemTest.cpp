#include "fs/FileSystem.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
