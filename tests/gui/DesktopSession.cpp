/*
 * Starts Xvfb on an unused display number, points this process's environment at it, then runs
 * openbox and trayer as its clients. Each step waits for the one before: the server must answer a
 * probe before DISPLAY is set, and the window manager must announce itself before trayer starts. A
 * step that fails leaves its reason in FProblem and ends the start, and what already runs stays up
 * until Stop(). The font setup is independent of the server and works through the environment too,
 * so programs started later inherit it.
 */
#include "gui/DesktopSession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace kelvo::test {
namespace {

// Generous: a loaded machine may take a while to bring a server up.
constexpr int StartTimeoutMs = 20000;

void EndProcess(QProcess& process)
{
    // Also covers a process that never started or has already ended.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate(); // SIGTERM to this process's own id
    // A process that ignores SIGTERM can hold the caller for about ten seconds, five before the
    // kill and five after it.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Runs a small X client to completion; its standard output, or an empty
// text when it failed.
QString RunClient(const QString& program, const QStringList& arguments)
{
    QProcess client;
    client.start(program, arguments);
    // A client that cannot be started fails here too. One that hangs is killed when the QProcess
    // goes out of scope.
    if (!client.waitForFinished(10000) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(client.readAllStandardOutput());
}

} // namespace

TDesktopSession::~TDesktopSession()
{
    // Harmless after an explicit Stop(), which leaves no programs and no server behind.
    Stop();
}

bool TDesktopSession::Start()
{
    // Checked before anything is started or the environment changes. xdotool is not run by the
    // session itself; the window tests call it.
    for (const char* program : {"Xvfb", "openbox", "trayer", "xprop", "xdotool"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            FProblem = QStringLiteral("%1 is not installed").arg(QLatin1String(program));
            return false;
        }
    if (!StartServer())
        return false;
    // The children take their environment from this process, so this must precede openbox, trayer
    // and the xprop call that has no -display argument.
    qputenv("DISPLAY", FDisplay.toLocal8Bit());
    qunsetenv("WAYLAND_DISPLAY");
    if (!StartProgram(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}) || !WaitForWindowManager())
        return false;
    // True means only that trayer was launched. A test that needs the notification area has to
    // wait for it itself.
    return StartProgram(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("24")});
}

bool TDesktopSession::StartServer()
{
    // A display number of our own: the first free one from a place that
    // depends on the process id, far from the usual :0 and :1.
    const int first = 200 + static_cast<int>(QCoreApplication::applicationPid() % 500);
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The remainder applies to the step alone, not to the sum. Process id 1234 gives first =
        // 434, then 471 and 508; attempt 14 wraps to 434 + 518 % 500 = 452. The twenty numbers are
        // all different.
        const int number = first + attempt * 37 % 500;
        const QString display = QStringLiteral(":%1").arg(number);
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        auto server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server->setStandardOutputFile(QProcess::nullDevice());
        server->start(QStringLiteral("Xvfb"),
                      {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // A launch that fails would fail on another number as well, so this gives up instead of
        // trying the next.
        if (!server->waitForStarted(StartTimeoutMs)) {
            FProblem = QStringLiteral("Xvfb does not start: %1").arg(server->errorString());
            return false;
        }
        // Ready once a client can talk to it; gone when the display was
        // taken after all.
        const QDeadlineTimer deadline(StartTimeoutMs);
        bool ready = false;
        while (!deadline.hasExpired() && server->state() == QProcess::Running) {
            QProcess probe;
            probe.start(
                QStringLiteral("xprop"),
                {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("_XKB_RULES_NAMES")});
            // Only the exit code counts; what xprop prints about the property is ignored.
            if (probe.waitForFinished(5000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
                ready = true;
                break;
            }
            QThread::msleep(50);
        }
        if (ready) {
            // The members are set together and only for a server that answered, so FServer never
            // holds a failed attempt.
            FServer = std::move(server);
            FDisplay = display;
            return true;
        }
        EndProcess(*server);
    }
    FProblem = QStringLiteral("no X server could be started on a free display");
    return false;
}

bool TDesktopSession::StartProgram(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    if (!process->waitForStarted(StartTimeoutMs)) {
        FProblem = QStringLiteral("%1 does not start").arg(program);
        return false;
    }
    // Kept in starting order, which Stop() walks backwards.
    FPrograms.push_back(std::move(process));
    return true;
}

bool TDesktopSession::WaitForWindowManager()
{
    const QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        // The property names a window once a window manager runs. A failed xprop gives an empty
        // text, which counts as not yet.
        if (RunClient(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id")))
            return true;
        QThread::msleep(50);
    }
    FProblem = QStringLiteral("openbox did not take over the display");
    return false;
}

bool TDesktopSession::UseCoreFontsOnly()
{
    // The faces of the core DejaVu package, without the condensed and
    // light faces that the extra package adds.
    const QString system = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
    const QStringList core = {QStringLiteral("DejaVuSans.ttf"),     QStringLiteral("DejaVuSans-Bold.ttf"),
                              QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("DejaVuSansMono-Bold.ttf"),
                              QStringLiteral("DejaVuSerif.ttf"),    QStringLiteral("DejaVuSerif-Bold.ttf")};
    // A member, because the folder is deleted with its QTemporaryDir and the fonts must last as
    // long as the session.
    FFonts = std::make_unique<QTemporaryDir>();
    if (!FFonts->isValid())
        return false;
    const QDir folder(FFonts->path());
    folder.mkpath(QStringLiteral("fonts"));
    folder.mkpath(QStringLiteral("cache"));
    // A face that is not installed is skipped; only a link that cannot be made is a failure.
    for (const QString& name : core)
        if (QFileInfo::exists(system + name)
            && !QFile::link(system + name, folder.filePath(QStringLiteral("fonts/") + name)))
            return false;
    QFile config(folder.filePath(QStringLiteral("fonts.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                "  <dir>%1</dir>\n  <cachedir>%2</cachedir>\n"
                                "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n")
                     .arg(folder.filePath(QStringLiteral("fonts")), folder.filePath(QStringLiteral("cache")))
                     .toUtf8());
    config.close();
    qputenv("FONTCONFIG_FILE", config.fileName().toLocal8Bit());
    return true;
}

void TDesktopSession::Stop()
{
    // The last started goes first, and the server outlives its clients so that they can end in an
    // orderly way.
    for (auto it = FPrograms.rbegin(); it != FPrograms.rend(); ++it)
        EndProcess(**it);
    FPrograms.clear();
    if (FServer) {
        EndProcess(*FServer);
        FServer.reset();
    }
}

} // namespace kelvo::test
