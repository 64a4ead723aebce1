// A private desktop for the window tests that need a real one: an X server
// (Xvfb) on a display number of its own, the openbox window manager and the
// trayer notification area.  Each program is started by the session and
// ended by its process id when the session ends; the user's display is
// never touched.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kelvo::test {

class TDesktopSession {
public:
    TDesktopSession() = default;
    ~TDesktopSession();
    TDesktopSession(const TDesktopSession&) = delete;
    TDesktopSession& operator=(const TDesktopSession&) = delete;

    // Starts the three programs and sets DISPLAY for this process.  False,
    // with the reason in Problem(), when no X server could be started.
    bool Start();
    void Stop();

    const QString& Display() const { return FDisplay; }
    const QString& Problem() const { return FProblem; }

    // Points fontconfig at a private configuration that holds only the core
    // DejaVu faces (no condensed ones).  Call before the application exists.
    bool UseCoreFontsOnly();

private:
    bool StartServer();
    bool StartProgram(const QString& program, const QStringList& arguments);
    bool WaitForWindowManager();

    std::unique_ptr<QProcess> FServer;
    std::vector<std::unique_ptr<QProcess>> FPrograms;
    std::unique_ptr<QTemporaryDir> FFonts;
    QString FDisplay;
    QString FProblem;
};

} // namespace kelvo::test
