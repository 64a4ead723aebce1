#include "TargetFolder.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvo::test {

TTargetFolder::TTargetFolder()
    : FPath(FRoot.File(QStringLiteral("target")))
{
    if (!QDir().mkpath(FPath))
        ADD_FAILURE() << "cannot make the target folder " << FPath.toStdString();
}

bool TTargetFolder::Saved(const QString& relative) const
{
    return QFile::exists(File(relative));
}

std::string TTargetFolder::Bytes(const QString& relative) const
{
    return TTempFolder::ReadBytes(File(relative));
}

void TTargetFolder::PlantEarlierFile(const QString& relative, const std::string& bytes)
{
    // Opening a file for writing creates no folders, so the parents of a nested path are made
    // first.
    QDir().mkpath(QFileInfo(File(relative)).absolutePath());
    TTempFolder::WriteBytes(File(relative), bytes);
    FEarlier[relative] = bytes;
}

void TTargetFolder::ExpectEarlierFilesIntact(const std::vector<QString>& replaced) const
{
    for (const auto& [relative, bytes] : FEarlier) {
        if (std::find(replaced.begin(), replaced.end(), relative) != replaced.end())
            continue;
        // A planted file that is gone makes the read throw instead of comparing unequal.
        EXPECT_EQ(Bytes(relative), bytes) << relative.toStdString();
    }
}

QStringList TTargetFolder::Everything() const
{
    QStringList entries;
    // Hidden and System also list dot files and broken links.
    QDirIterator it(FRoot.Path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(FRoot.Path()).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

void TTargetFolder::ExpectNothingOutsideAndNoPartialFiles() const
{
    for (const QString& entry : Everything()) {
        // The slash matters: "target2/a.gif" must count as outside.
        EXPECT_TRUE(entry == QLatin1String("target") || entry.startsWith(QLatin1String("target/")))
            << entry.toStdString();
        EXPECT_FALSE(IsPartialFileName(QFileInfo(entry).fileName())) << entry.toStdString();
    }
}

void TTargetFolder::ExpectUnharmed(const std::vector<QString>& replaced) const
{
    ExpectEarlierFilesIntact(replaced);
    ExpectNothingOutsideAndNoPartialFiles();
}

} // namespace kelvo::test
