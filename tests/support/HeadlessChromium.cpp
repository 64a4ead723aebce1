/*
 * Runs chromium as a child process on one address and returns the DOM it prints. DumpDom finds the
 * program through ChromiumProgram, then makes up to two attempts, and gives nothing when the
 * program is absent or both fail.
 */
#include "support/HeadlessChromium.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace kelvo::test {

QString ChromiumProgram()
{
    // The first name found on the search path wins.
    for (const char* name : {"chromium", "chromium-browser"})
        if (const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name)); !found.isEmpty())
            return found;
    return {};
}

std::optional<QString> DumpDom(const QString& url, const QStringList& extraArguments)
{
    const QString program = ChromiumProgram();
    if (program.isEmpty())
        return std::nullopt;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Declared before the process, so the folder is removed only after the process object is
        // gone.
        QTemporaryDir profile;
        QStringList arguments{QStringLiteral("--headless"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("--user-data-dir=") + profile.path(),
                              QStringLiteral("--virtual-time-budget=30000"),
                              QStringLiteral("--dump-dom")};
#ifndef _WIN32
        // Chromium refuses to start as root with its sandbox on.
        if (geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
#endif
        arguments << extraArguments << url;
        QProcess chromium;
        chromium.setProcessChannelMode(QProcess::SeparateChannels);
        chromium.start(program, arguments);
        // Waits up to two minutes; a program that could not start also ends up here.
        if (!chromium.waitForFinished(120000)) {
            chromium.kill();
            // Waits for the killed process to end, so that it no longer uses the profile when the
            // folder is removed.
            chromium.waitForFinished();
            continue;
        }
        if (chromium.exitStatus() == QProcess::NormalExit && chromium.exitCode() == 0)
            return QString::fromUtf8(chromium.readAllStandardOutput());
    }
    return std::nullopt;
}

} // namespace kelvo::test
