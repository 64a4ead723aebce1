// The main of the window tests on a real desktop: it starts a private X
// server with a window manager and a notification area before the
// application exists, and ends them after the tests.  Where no X server can
// start, every test is skipped with the reason.
//
// KELVO_TEST_FONTS=core runs the tests with a font setup that holds only the
// core DejaVu faces, as on a machine without the extra DejaVu package.
#include "gui/DesktopSession.h"
#include "gui/DesktopTest.h"
#include "support/TempFolder.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

namespace kelvo::test {
QString DesktopProblem;
bool CoreFontsOnly = false;
} // namespace kelvo::test

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    kelvo::test::TScopedUserFolders userFolders;
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    qunsetenv("QT_QPA_PLATFORMTHEME");

    kelvo::test::TDesktopSession session;
    kelvo::test::CoreFontsOnly = qEnvironmentVariable("KELVO_TEST_FONTS") == QLatin1String("core");
    if (kelvo::test::CoreFontsOnly && !session.UseCoreFontsOnly())
        kelvo::test::DesktopProblem = QStringLiteral("the core-font setup could not be written");
    else if (!session.Start())
        kelvo::test::DesktopProblem = session.Problem();
    if (kelvo::test::DesktopProblem.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        std::fprintf(stderr, "No private desktop, the real-desktop tests are skipped: %s\n",
                     kelvo::test::DesktopProblem.toLocal8Bit().constData());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    session.Stop();
    return result;
}
