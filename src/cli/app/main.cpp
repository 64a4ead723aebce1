// The program without a window: kelvo32 of a build for machines without a
// desktop (KELVO_GUI off), kelvo32-cli beside the window program otherwise.
// It makes one run from the command line (see cli/CommandLine.h) with the
// same options, rules and exit statuses as the window program given options;
// without options it prints a hint at --help and exits with status 64.
// Qt Core only: no Qt Gui, no Qt Widgets, no display.
#include "cli/CommandLineRun.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return kelvo::cli::RunCommandLine(QCoreApplication::arguments(), kelvo::cli::TProgramKind::CommandLineOnly);
}
