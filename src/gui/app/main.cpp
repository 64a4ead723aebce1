// kelvo32: makes an offline copy of the site's articles.
//
// Without arguments it opens its window (without a desktop it says so in
// one line and exits with status 64).  Start-up: the settings object and
// the image map come first, then the site address (KELVO_SITE_URL, else the
// stored one, else the built-in default), then the main window.  Shut-down:
// the settings are saved and ImageCache.log is written before the window is
// destroyed.
//
// With arguments it makes one run from the command line (see
// cli/CommandLine.h) without any window, widget or display, and exits.
#include "app/WindowApplication.h"
#include "cli/CommandLine.h"
#include "cli/CommandLineRun.h"
#include "forms/MainForm.h"
#include "run/Lifecycle.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>

int main(int argc, char** argv)
{
    if (kelvo::cli::HasCommandLineArguments(argc)) {
        QCoreApplication application(argc, argv);
        return kelvo::cli::RunCommandLine(QCoreApplication::arguments());
    }

    const std::unique_ptr<QApplication> application = kelvo::MakeWindowApplication(argc, argv);

    kelvo::GeneralStartup();
    std::optional<std::string> stored;
    if (kelvo::Settings->SiteUrl)
        stored = kelvo::Settings->SiteUrl->toStdString();
    kelvo::UseSiteBaseAddress(std::nullopt, stored); // an unusable address is refused at the start of a run
    auto form = std::make_unique<kelvo::TMainForm>(kelvo::ProgramRunContext());
    form->show();
    const int result = QApplication::exec();
    kelvo::GeneralShutdown();
    form.reset();
    return result;
}
