// The main of every test binary.
//
// Before anything else it points the per-user store and the data folder at
// a temporary folder of the process, so that no test reads or writes the
// user's real settings even if it forgets to set up its own.  GUI test
// binaries get a QApplication on the offscreen platform; the others a
// QCoreApplication.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#ifdef KELVO_TEST_GUI
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Headless runs must never reach the user's desktop services.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");

    testing::InitGoogleTest(&argc, argv);

    kelvo::test::TScopedUserFolders userFolders;

#ifdef KELVO_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
