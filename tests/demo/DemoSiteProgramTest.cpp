// The kelvo-demo-site program, started as a separate process.
#include "demo/DemoSite.h"

#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using kelvo::demo::TDemoSite;

namespace {

const QString Program = QStringLiteral(KELVO_DEMO_SITE_PROGRAM);

// The initial values describe a failed run, so a program that had to be killed cannot pass for one
// that ended with code 0.
struct TRun {
    int ExitCode = -1;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    QString Out, Err;
};

TRun RunToEnd(const QStringList& arguments)
{
    QProcess process;
    process.start(Program, arguments);
    TRun run;
    // After 20 seconds the program is killed and waited for, so that the QProcess is not destroyed
    // while its process still runs. The result then keeps its initial values and no output.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.ExitCode = process.exitCode();
    run.Status = process.exitStatus();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(DemoSiteProgram, HelpStatesWhatItServesAndTheRule)
{
    const TRun run = RunToEnd({QStringLiteral("--help")});
    EXPECT_EQ(run.Status, QProcess::NormalExit);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.toStdString(), TDemoSite::HelpText());
    EXPECT_TRUE(run.Out.contains(QStringLiteral("--port N")));
}

TEST(DemoSiteProgram, RefusesBadArguments)
{
    for (const QStringList& arguments : {QStringList{"--port"}, QStringList{"--port", "x"}, QStringList{"--port", "-1"},
                                         QStringList{"--port", "65536"}, QStringList{"--newest", "0"},
                                         QStringList{"--newest", "2147483648"}, QStringList{"--bogus"}}) {
        const TRun run = RunToEnd(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Usage:")));
    }
}

TEST(DemoSiteProgram, ServesOnAFreePortUntilTerminated)
{
    QProcess process;
    // Port 0 lets the system choose a free port, so the real number has to be read from the
    // program's output.
    process.start(Program, {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(process.waitForStarted(10000));
    QString line;
    // The line may arrive in several pieces, so they are joined until the line break comes or
    // nothing is heard for 10 seconds.
    while (!line.endsWith('\n') && process.waitForReadyRead(10000))
        line += QString::fromUtf8(process.readLine());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)\n$")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const int port = match.captured(1).toInt();
    ASSERT_GT(port, 0);

    // Pages can carry absolute references, so the expected bytes must be made with the very
    // address that the program printed.
    const std::string base = line.trimmed().toStdString();
    httplib::Client client("127.0.0.1", port);
    // Number 1 may be absent from every section, so the first present number is searched for.
    std::uint32_t present = 1;
    while (TDemoSite::PageSection(present) == TDemoSite::NoSection)
        ++present;
    auto page = client.Get(TDemoSite::PagePath(TDemoSite::PageSection(present), present).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, TDemoSite::PageBytes(present, base));
    auto picture = client.Get("/wog/img/logo.gif");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/gif");

    // On Unix this sends SIGTERM, whose default action would be reported as CrashExit. A normal
    // exit with code 0 therefore shows that the program handles the signal and shuts down by
    // itself.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
