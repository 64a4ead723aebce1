// The fixture of the run controller's tests: whole runs against a loopback
// site whose answers each test sets, observed through the files on disk, the
// requests in order and a recording window.
#pragma once

#include "support/FakeRunView.h"

#include "archive/ImageMap.h"
#include "fs/CopyLayout.h"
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
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <new>
#include <ostream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kelvo::test {

inline const QString Idle = QStringLiteral("Нихуя не делаю...");

class RunTest : public testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        Settings.Sections = TSectionSet::Of({0});
        View.Directory = Target.Path();
    }

    void RunRange(std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        Controller.Start();
    }

    // The same with a controller of its own against another site.
    void RunRange(const std::string& siteAddress, std::int32_t from, std::int32_t to)
    {
        View.From = from;
        View.To = to;
        TRunController(View, MakeRunContext(Settings, ImageMap, siteAddress)).Start();
    }

    // The request targets of the site, in order.
    std::vector<std::string> Requests() const { return Site.Requests(); }

    // The status line while the run reads a page or picture of the site ("страницу", "картинку").
    QString Reading(const char* what, const std::string& path) const
    {
        return QStringLiteral("Заливаю ") + QString::fromUtf8(what) + QLatin1Char(' ')
            + QString::fromStdString(Site.BaseAddress() + path) + QStringLiteral(" - [");
    }
    // Presses the stop button from inside the pump once the status line
    // begins with status, while path is the last request (any, when empty).
    void StopAtStatus(const QString& status, const std::string& path = {})
    {
        View.OnPump = [this, status, path] {
            if (!View.Label(TRunLabel::StatusLabel).startsWith(status))
                return;
            const std::vector<std::string> requests = Site.Requests();
            if (path.empty() || (!requests.empty() && requests.back() == path))
                Controller.Stop();
        };
    }

    bool Saved(const QString& relative) const { return QFile::exists(Target.File(relative)); }
    std::string Bytes(const QString& relative) const { return TTempFolder::ReadBytes(Target.File(relative)); }

    const std::vector<QString>& History(TRunLabel label) { return View.History[label]; }

    void ExpectIdle()
    {
        EXPECT_TRUE(View.Visible[TRunControl::StartButton]);
        EXPECT_FALSE(View.Visible[TRunControl::StopButton]);
        EXPECT_FALSE(View.Visible[TRunControl::TimeRemainLabel]);
        for (auto control : {TRunControl::SettingsButton, TRunControl::ExitButton, TRunControl::IntervalGroupBox,
                             TRunControl::DirectoryEdit, TRunControl::BrowseButton})
            EXPECT_TRUE(View.Enabled[control]) << static_cast<int>(control);
        EXPECT_FALSE(View.TimerEnabled);
        EXPECT_EQ(View.Title, "Kelvo32");
        EXPECT_EQ(View.TrayHint, "Kelvo32");
        EXPECT_EQ(View.Label(TRunLabel::SpeedLabel), "Скорасть: 0,00 Кб/с");
        EXPECT_EQ(View.BarPosition(TRunBar::ProgressBar), 0);
        EXPECT_EQ(View.BarPosition(TRunBar::SpeedProgressBar), 0);
        EXPECT_FALSE(Controller.SessionOpen());
        EXPECT_FALSE(Controller.Running());
    }

    TScopedUserFolders Folders;
    // The run's settings (loaded from the temporary store) and image map.
    TSettings Settings;
    TImageMap ImageMap;
    TLoopbackServer Site;
    TTargetFolder Target;
    TFakeRunView View;
    TRunController Controller{View, MakeRunContext(Settings, ImageMap, Site.BaseAddress())};
};

} // namespace kelvo::test
