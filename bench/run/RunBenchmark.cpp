// Whole headless runs against the demo site on loopback, measured, and the
// same addresses fetched by wget from the same server for comparison.
//
//   kelvo-run-bench [--numbers N] [--from F] [--pictures off|all] [--no-wget]
//
// Prints pages per second, bytes per second, CPU time per page and peak
// memory of the run, then wget's wall time for the addresses the run asked
// for, in the same order, over one kept-alive connection, and the ratio.
#include "BenchScratch.h"
#include "HeadlessRunView.h"
#include "ProcessMemory.h"

#include "archive/ImageMap.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

using namespace kelvo;

namespace {

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int numbers = 1000;
    int from = 1;
    bool pictures = false;
    bool withWget = true;
    const QStringList args = app.arguments();
    // A flag that takes a value matches only when another argument follows it, so `--numbers` in
    // last place ends in the usage text and exit code 2, like an unknown flag. For `--pictures`,
    // every value but `all` means off.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--numbers") && i + 1 < args.size())
            numbers = args[++i].toInt();
        else if (args[i] == QLatin1String("--from") && i + 1 < args.size())
            from = args[++i].toInt();
        else if (args[i] == QLatin1String("--pictures") && i + 1 < args.size())
            pictures = args[++i] == QLatin1String("all");
        else if (args[i] == QLatin1String("--no-wget"))
            withWget = false;
        else {
            std::fprintf(stderr, "usage: kelvo-run-bench [--numbers N] [--from F] [--pictures off|all] [--no-wget]\n");
            return 2;
        }
    }

    // Must come before GeneralStartup, and before the site program starts, since its constructor
    // sets the environment variables that redirect the settings and data folders. Declared first,
    // it is also destroyed last, after everything that may use the folder.
    const kelvo::bench::TBenchScratch scratch;
    QDir(scratch.Path()).mkpath(QStringLiteral("run"));
    QDir(scratch.Path()).mkpath(QStringLiteral("wget"));

    // A process of its own keeps the server's CPU time and memory out of the figures for the run.
    QProcess site;
    const std::string base
        = kelvo::bench::StartDemoSiteProgram(site, QStringLiteral(KELVO_DEMO_SITE_PROGRAM)).toStdString();
    // StartDemoSiteProgram has already printed the reason.
    if (base.empty())
        return 1;
    TProgram program = GeneralStartup();
    program.SiteAddress = CheckSiteBaseAddress(base);
    if (!program.SiteAddress.Ok()) {
        std::fprintf(stderr, "%s\n", program.SiteAddress.Error.toLocal8Bit().constData());
        return 1;
    }
    program.Settings->Pictures = pictures ? TPictureSet::Of({0, 1, 2}) : TPictureSet();

    bench::THeadlessRunView view;
    view.Directory = scratch.FilePath(QStringLiteral("run"));
    view.From = from;
    // Both ends of the range count: `--from 5 --numbers 10` gives 5..14.
    view.To = from + numbers - 1;
    TRunController controller(view, ProgramRunContext(program));

    // The CPU clock covers all threads of this process but hardly moves while the view sleeps in a
    // pause, whereas the wall clock runs on. Both start after the setup, so startup is not
    // measured.
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    controller.Start();
    const double wall = Seconds(std::chrono::steady_clock::now() - wallStart);
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // The high-water mark covers the whole life of the process, startup included. It is read
    // before the report and the wget part can raise it.
    const long peak = bench::StatusKilobytes("VmHWM");

    // Counts the addresses that the view picked out of the status texts, so with pictures on the
    // per-request figures cover pictures as well as pages. A double keeps the divisions below
    // fractional.
    const auto requests = static_cast<double>(view.Requested.size());
    std::printf("run: numbers %d..%d, sections 0 1 6, pictures %s\n", view.From, view.To, pictures ? "all" : "off");
    std::printf("  status           %s\n", view.Status.toLocal8Bit().constData());
    for (const QString& error : view.Errors)
        std::printf("  error            %s\n", error.toLocal8Bit().constData());
    std::printf("  requests         %zu (pictures saved %u)\n", view.Requested.size(), controller.Totals().Images);
    std::printf("  wall time        %.3f s (of it paused for the scan reports: %.3f s)\n", wall,
                static_cast<double>(view.PausedMs) / 1000.0);
    std::printf("  pages per second %.1f\n", requests / wall);
    std::printf("  bytes per second %.0f (%llu bytes)\n", static_cast<double>(controller.Totals().Downloaded) / wall,
                static_cast<unsigned long long>(controller.Totals().Downloaded));
    // 1.5 s of CPU time over 3000 requests prints 0.500 ms.
    std::printf("  CPU per request  %.3f ms\n", 1000.0 * cpu / requests);
    std::printf("  peak memory      %.1f MB\n", static_cast<double>(peak) / 1024.0);
    GeneralShutdown(program);

    if (withWget) {
        const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
        if (wget.isEmpty()) {
            std::printf("wget: not installed, no comparison\n");
        } else {
            // Closed before wget starts, so that buffered lines are on disk when wget reads the
            // list.
            QFile list(scratch.FilePath(QStringLiteral("addresses.txt")));
            list.open(QIODevice::WriteOnly);
            for (const std::string& address : view.Requested)
                list.write((address + "\n").c_str());
            list.close();
            QProcess fetcher;
            fetcher.setWorkingDirectory(scratch.FilePath(QStringLiteral("wget")));
            // Started before the launch, so wget's time includes starting its process.
            const auto wgetStart = std::chrono::steady_clock::now();
            // `-x` saves into folders that follow the address, which keeps equal file names from
            // different sections apart. `--content-on-error` makes wget keep the body of error
            // answers too.
            fetcher.start(wget,
                          {QStringLiteral("-q"), QStringLiteral("--no-proxy"), QStringLiteral("-x"),
                           QStringLiteral("--content-on-error"), QStringLiteral("-i"), list.fileName()});
            // -1 lifts QProcess's default limit of 30 seconds, which a long list could exceed.
            fetcher.waitForFinished(-1);
            const double wgetWall = Seconds(std::chrono::steady_clock::now() - wgetStart);
            std::printf("wget: %zu addresses in %.3f s (exit %d)\n", view.Requested.size(), wgetWall,
                        fetcher.exitCode());
            std::printf("ratio run / wget   %.2f\n", wall / wgetWall);
            // SkipPauses stays false here, so the pauses were really slept and are part of the
            // wall time. With 12 s of wall time, 3000 ms paused and 6 s for wget, the ratios are
            // 2.00 and 1.50.
            if (view.PausedMs > 0)
                std::printf("  (without the scan pauses the ratio would be %.2f)\n",
                            (wall - static_cast<double>(view.PausedMs) / 1000.0) / wgetWall);
        }
    }

    // The site has to serve until wget is done, so it is stopped only here.
    site.terminate();
    site.waitForFinished(5000);
    return 0;
}
