// kelvo32: makes an offline copy of the site's articles.
//
// Start-up: the settings object and the image map come first, then the main
// window.  Shut-down: the settings are saved and ImageCache.log is written
// before the window is destroyed.
#include "forms/MainForm.h"
#include "run/Lifecycle.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);

    kelvo::GeneralStartup();
    auto form = std::make_unique<kelvo::TMainForm>();
    form->show();
    const int result = QApplication::exec();
    kelvo::GeneralShutdown();
    form.reset();
    return result;
}
