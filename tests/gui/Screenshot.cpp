// kelvo32_screenshot <file.png>: takes the README's picture of the main
// window during a run against the demo site, offscreen.  Not a test.
#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "forms/MainForm.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "widgets/ProgressBar.h"
#include "widgets/SpinEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: kelvo32_screenshot <file.png>\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config, target;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("XDG_DATA_HOME", config.path().toUtf8());
    QApplication application(argc, argv);
    const QString output = QString::fromLocal8Bit(argv[1]);

    kelvo::TDemoSite site;
    if (!site.Start(0))
        return 1;
    kelvo::SetSiteBaseAddress(site.BaseAddress());
    kelvo::Settings = std::make_unique<kelvo::TSettings>();
    kelvo::ImageMap = std::make_unique<kelvo::TImageMap>();
    kelvo::Settings->Pictures = kelvo::TPictureSet::Of({0, 1, 2});

    kelvo::TMainForm form(kelvo::ProgramRunContext());
    form.Desktop.TrayAvailable = [] { return false; };
    form.show();
    form.FromIntervalSpinEdit->SetValue(1);
    form.ToIntervalSpinEdit->SetValue(60);
    form.DirectoryEdit->setText(target.path());

    // Once the run is a little past a third of the range, with a few
    // seconds of speed on the graph, take the picture and stop.
    bool taken = false;
    QTimer probe;
    probe.setInterval(50);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (taken || !form.Controller().Running() || form.ProgressBar->Position() < 37
            || form.Controller().Totals().MaxSpeed == 0)
            return;
        taken = true;
        form.grab().save(output);
        form.StopButton->click();
    });
    probe.start();
    form.StartButton->click();

    kelvo::ImageMap.reset();
    kelvo::Settings.reset();
    site.Stop();
    if (!taken) {
        std::fputs("kelvo32_screenshot: the run ended before the picture was taken\n", stderr);
        return 1;
    }
    return 0;
}
