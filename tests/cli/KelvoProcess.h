// kelvo32 run as a child process, as a user runs it from a shell: no
// desktop in its environment (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM), no KELVO_SITE_URL and no proxy variables unless a test
// sets them, and the per-user store and data folder of the test process (a
// temporary folder).
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <QString>
#include <QStringList>
#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace kelvo::test {

struct TKelvoResult {
    int ExitCode = -1;
    bool Crashed = true;
    QString Out;
    QString Err;
};

class TKelvoProcess {
public:
    explicit TKelvoProcess(QString program = QStringLiteral(KELVO32_PROGRAM))
        : FProgram(std::move(program))
    {
        Environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KELVO_SITE_URL", "http_proxy",
                                 "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            Environment.remove(QString::fromLatin1(name));
    }

    void Start(const QStringList& arguments)
    {
        FProcess.setProcessEnvironment(Environment);
        FProcess.start(FProgram, arguments);
        FProcess.waitForStarted(10000);
    }

    // The child's address space is held to at most bytes (setrlimit), so
    // that an allocation beyond it fails.
    void LimitAddressSpace(rlim_t bytes)
    {
        FProcess.setChildProcessModifier([bytes] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        });
    }

    qint64 Pid() const { return FProcess.processId(); }

    // Whether the process is seen stopped by a signal within 10 s (where
    // /proc does not tell, it is taken as stopped): kill() returns before
    // the process has stopped.
    bool WaitUntilStopped() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid()));
        if (!QFileInfo::exists(stat.fileName()))
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            stat.close();
            // "<pid> (<name>) <state> ...": the name may hold anything, the
            // state follows its last closing bracket.
            const qsizetype bracket = line.lastIndexOf(')');
            if (bracket >= 0 && bracket + 2 < line.size() && (line[bracket + 2] == 'T' || line[bracket + 2] == 't'))
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    // Still running: neither finished nor reaped (a process held still by
    // SIGSTOP runs).
    bool Running()
    {
        FProcess.waitForFinished(0);
        return FProcess.state() != QProcess::NotRunning;
    }

    TKelvoResult Finish(int timeoutMs = 120000)
    {
        TKelvoResult result;
        if (!FProcess.waitForFinished(timeoutMs)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
            result.Err = QStringLiteral("(did not finish)");
            return result;
        }
        result.ExitCode = FProcess.exitCode();
        result.Crashed = FProcess.exitStatus() != QProcess::NormalExit;
        result.Out = QString::fromUtf8(FProcess.readAllStandardOutput());
        result.Err = QString::fromUtf8(FProcess.readAllStandardError());
        return result;
    }

    TKelvoResult Run(const QStringList& arguments)
    {
        Start(arguments);
        return Finish();
    }

    // kelvo32 with the arguments on a terminal of its own, through the
    // given script(1), columns wide when given (otherwise as wide as the
    // terminal of the test, or of unknown width): what it wrote there, both
    // streams, comes back as Out.
    static TKelvoResult RunOnTerminal(const QString& script, const QStringList& arguments, int columns = 0)
    {
        QStringList words{QStringLiteral(KELVO32_PROGRAM)};
        words += arguments;
        for (QString& word : words)
            word = QLatin1Char('\'') + word + QLatin1Char('\'');
        const QString width = columns > 0 ? QStringLiteral("stty cols %1 rows 24; ").arg(columns) : QString();
        return TKelvoProcess(script).Run({"-qec", width + words.join(QLatin1Char(' ')), "/dev/null"});
    }

    // A copy of the program in the folder, so that what it writes beside
    // itself (ImageCache.log) lands there.
    static QString CopyInto(const QString& folder)
    {
        QString copy = folder + QStringLiteral("/kelvo32");
        QFile::copy(QStringLiteral(KELVO32_PROGRAM), copy);
        QFile::setPermissions(copy, QFile::permissions(QStringLiteral(KELVO32_PROGRAM)));
        return copy;
    }

    QProcessEnvironment Environment;

private:
    QString FProgram;
    QProcess FProcess;
};

} // namespace kelvo::test
