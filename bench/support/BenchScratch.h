// What the whole-run benchmarks set up before they measure: a scratch folder
// that the per-user store and the data folder point into, so that a
// benchmark never reads or writes the user's settings, and the demo site
// program serving on a free loopback port.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace kelvo::bench {

// A scratch folder that $XDG_CONFIG_HOME and $XDG_DATA_HOME point into for
// the life of the process.
class TBenchScratch {
public:
    TBenchScratch()
    {
        qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", FDir.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    QString Path() const { return FDir.path(); }
    QString FilePath(const QString& name) const { return FDir.filePath(name); }

private:
    QTemporaryDir FDir;
};

// Starts the demo site program on a free port of 127.0.0.1 and gives its
// base address, or an empty text (with a message) when it does not start.
inline QString StartDemoSiteProgram(QProcess& site, const QString& program)
{
    site.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!site.waitForStarted() || !site.waitForReadyRead(10000)) {
        std::fprintf(stderr, "cannot start the demo site\n");
        return {};
    }
    return QString::fromLocal8Bit(site.readLine()).trimmed();
}

} // namespace kelvo::bench
