// Whole runs against the fault server: a recording window, a target folder
// with a parent of its own (so that anything written beside or above it
// shows), and the checks every fault test makes afterwards.
#pragma once

#include "FaultServer.h"

#include "FakeRunView.h"

#include "archive/ImageMap.h"
#include "fs/FileSystem.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/StartedProgram.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kelvo::test {

inline const QString IdleStatus = QStringLiteral("Нихуя не делаю...");
inline const QString NetworkFailureStatus = QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((");
inline const QString NotFoundStatus = QStringLiteral("Файло не найдено.");

inline std::string PresentPage(const std::string& body)
{
    return "<html><head><link rel=stylesheet href=\"/wog/styles/main.css\"></head><body>" + body
        + "</body></html>";
}

// The page as a run saves it when it has no picture references of its own.
inline std::string SavedPage(const std::string& body)
{
    return "<html><head><link rel=stylesheet href=\"../images/main.css\"></head><body>" + body + "</body></html>";
}

class TFaultRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Settings->Sections = TSectionSet::Of({0});
        SetSiteBaseAddress(Server.BaseAddress());
        ASSERT_TRUE(QDir(Root.Path()).mkdir(QStringLiteral("target")));
        View.Directory = TargetPath();
    }

    void TearDown() override
    {
        ReloadSiteBaseAddress();
    }

    QString TargetPath() const { return Root.File(QStringLiteral("target")); }
    QString TargetFile(const QString& relative) const { return TargetPath() + QLatin1Char('/') + relative; }

    void RunRange(std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        Controller.Start();
    }

    // Files that an earlier run left complete; ExpectEarlierFilesIntact
    // compares them afterwards.
    void PlantEarlierFile(const QString& relative, const std::string& bytes)
    {
        QDir().mkpath(QFileInfo(TargetFile(relative)).absolutePath());
        TTempFolder::WriteBytes(TargetFile(relative), bytes);
        FEarlier[relative] = bytes;
    }

    void ExpectEarlierFilesIntact(std::initializer_list<QString> replaced = {}) const
    {
        for (const auto& [relative, bytes] : FEarlier) {
            if (std::find(replaced.begin(), replaced.end(), relative) != replaced.end())
                continue;
            EXPECT_EQ(TTempFolder::ReadBytes(TargetFile(relative)), bytes) << relative.toStdString();
        }
    }

    bool Saved(const QString& relative) const { return QFile::exists(TargetFile(relative)); }
    std::string Bytes(const QString& relative) const { return TTempFolder::ReadBytes(TargetFile(relative)); }

    // Everything under the target folder's parent, relative to it, sorted.
    QStringList Everything() const
    {
        QStringList entries;
        QDirIterator it(Root.Path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(Root.Path()).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    // Nothing beside or above the target folder, and no partial file anywhere.
    void ExpectNothingOutsideTheTargetAndNoPartialFiles() const
    {
        for (const QString& entry : Everything()) {
            EXPECT_TRUE(entry == QLatin1String("target") || entry.startsWith(QLatin1String("target/")))
                << entry.toStdString();
            const QString name = QFileInfo(entry).fileName();
            EXPECT_FALSE(IsPartialFileName(name))
                << entry.toStdString();
        }
    }

    void ExpectIdleWindow()
    {
        EXPECT_TRUE(View.Visible[TRunControl::StartButton]);
        EXPECT_FALSE(View.Visible[TRunControl::StopButton]);
        EXPECT_FALSE(Controller.Running());
        EXPECT_FALSE(Controller.SessionOpen());
    }

    std::string LastRequest() const
    {
        const std::vector<std::string> requests = Server.Requests();
        return requests.empty() ? std::string() : requests.back();
    }

    QString Status() const { return View.Label(TRunLabel::StatusLabel); }
    QString Progress() const { return View.Label(TRunLabel::ProgressLabel); }

    TScopedUserFolders Folders;
    TStartedProgram Program;
    TFaultServer Server;
    TTempFolder Root;
    TFakeRunView View;
    TRunController Controller{View, MakeRunContext(*Settings, *ImageMap, Server.BaseAddress())};

private:
    std::map<QString, std::string> FEarlier;
};

} // namespace kelvo::test
