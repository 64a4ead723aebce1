// Whole runs against the loopback server: a recording window, a target folder
// with a parent of its own (so that anything written beside or above it
// shows), and the checks every fault test makes afterwards.
#pragma once

#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "fs/FileSystem.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "support/LoopbackServer.h"
#include "support/TargetFolder.h"
#include "support/TempFolder.h"
#include "support/TestPages.h"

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

class TFaultRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Settings.Sections = TSectionSet::Of({0});
        View.Directory = TargetPath();
    }

    QString TargetPath() const { return Target.Path(); }
    QString TargetFile(const QString& relative) const { return Target.File(relative); }

    void RunRange(std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        Controller.Start();
    }

    void PlantEarlierFile(const QString& relative, const std::string& bytes)
    {
        Target.PlantEarlierFile(relative, bytes);
    }
    void ExpectEarlierFilesIntact(const std::vector<QString>& replaced = {}) const
    {
        Target.ExpectEarlierFilesIntact(replaced);
    }
    bool Saved(const QString& relative) const { return Target.Saved(relative); }
    std::string Bytes(const QString& relative) const { return Target.Bytes(relative); }
    QStringList Everything() const { return Target.Everything(); }
    void ExpectNothingOutsideTheTargetAndNoPartialFiles() const { Target.ExpectNothingOutsideAndNoPartialFiles(); }

    void ExpectIdleWindow()
    {
        EXPECT_TRUE(View.Visible[TRunControl::StartButton]);
        EXPECT_FALSE(View.Visible[TRunControl::StopButton]);
        EXPECT_FALSE(Controller.Running());
        EXPECT_FALSE(Controller.SessionOpen());
    }

    // The end every network fault leaves: no box, the earlier files intact
    // (but those the run replaced), nothing outside the target folder, no
    // partial file, and the window idle again.
    void ExpectQuietEnd(const std::vector<QString>& replaced = {})
    {
        EXPECT_TRUE(View.Errors.empty());
        Target.ExpectUnharmed(replaced);
        ExpectIdleWindow();
    }

    std::string LastRequest() const
    {
        const std::vector<std::string> requests = Server.Requests();
        return requests.empty() ? std::string() : requests.back();
    }

    QString Status() const { return View.Label(TRunLabel::StatusLabel); }
    QString Progress() const { return View.Label(TRunLabel::ProgressLabel); }

    TScopedUserFolders Folders;
    // The run's settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    TLoopbackServer Server;
    TTargetFolder Target;
    TFakeRunView View;
    TRunController Controller{View, MakeRunContext(Settings, ImageMap, Server.BaseAddress())};
};

} // namespace kelvo::test
