// The command line against wget: kelvo32 from the command line over a range
// of demo-site numbers with every picture type, then `wget -p -k -nd` over
// the pages that kelvo32 saved (with the pictures they need), from the same
// demo site in the same run.  Prints both wall times, their ratio and both
// peak resident sizes.  Then kelvo32 --continue over the same range into the
// folder that the first run filled, against a demo site served in this
// process so that its requests can be counted: its wall time and requests
// (pages and pictures), which should be only the numbers without a page.
// Where the build has the window, the program without it (kelvo32-cli) makes
// the first run's copy too, into a folder of its own: its wall time and its
// peak resident size beside the window program's.
//
//   kelvo-cli-bench [--numbers N] [--from F]
//
// Each program runs under a copy of this benchmark started with --measure,
// so that the peak resident size of its children is that of the one program.
#include "BenchScratch.h"
#include "MeasuredChild.h"
#include "ProcessMemory.h"

#include "demo/DemoSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

struct TMeasured {
    double Wall = 0;
    long PeakKilobytes = -1;
    int ExitCode = -1;
    QByteArray Errors; // the program's standard error
};

TMeasured Measured(const QString& workingFolder, const QString& program, const QStringList& arguments)
{
    QProcess measure;
    measure.setWorkingDirectory(workingFolder);
    measure.start(QCoreApplication::applicationFilePath(), QStringList{"--measure", program} + arguments);
    measure.waitForFinished(-1);
    TMeasured result;
    const kelvo::bench::TChildFigures figures = kelvo::bench::ChildFigures(measure);
    result.Wall = figures.Wall;
    result.PeakKilobytes = figures.PeakKilobytes;
    result.ExitCode = figures.ExitCode;
    result.Errors = measure.readAllStandardError();
    return result;
}

double Megabytes(long kilobytes)
{
    return static_cast<double>(kilobytes) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--measure"))
        return kelvo::bench::MeasureChild(args.mid(2));

    int numbers = 1000;
    int from = 1;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--numbers") && i + 1 < args.size())
            numbers = args[++i].toInt();
        else if (args[i] == QLatin1String("--from") && i + 1 < args.size())
            from = args[++i].toInt();
        else {
            std::fprintf(stderr, "usage: kelvo-cli-bench [--numbers N] [--from F]\n");
            return 2;
        }
    }
    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    if (wget.isEmpty()) {
        std::fprintf(stderr, "wget is not installed: nothing to compare with\n");
        return 1;
    }

    const kelvo::bench::TBenchScratch scratch;
    qunsetenv("KELVO_SITE_URL");
    QDir(scratch.Path()).mkpath(QStringLiteral("kelvo32"));
    QDir(scratch.Path()).mkpath(QStringLiteral("wget"));
    QDir(scratch.Path()).mkpath(QStringLiteral("without-window"));

    QProcess site;
    const QString base = kelvo::bench::StartDemoSiteProgram(site, QStringLiteral(KELVO_DEMO_SITE_PROGRAM));
    if (base.isEmpty())
        return 1;

    const QString to = QString::number(from + numbers - 1);
    const auto copy = [&](const QString& program, const QString& folder) {
        return Measured(scratch.Path(), program,
                        {"--site", base, "--from", QString::number(from), "--to", to, "--dir", scratch.FilePath(folder),
                         "--pictures", "gif,jpg,png"});
    };
    const TMeasured kelvo = copy(QStringLiteral(KELVO32_PROGRAM), QStringLiteral("kelvo32"));
    const QString windowlessProgram = QStringLiteral(KELVO32_CLI_PROGRAM);
    const bool hasWindowless = windowlessProgram != QStringLiteral(KELVO32_PROGRAM);
    const TMeasured windowless = hasWindowless ? copy(windowlessProgram, QStringLiteral("without-window"))
                                               : TMeasured();
    const auto summary = [](const TMeasured& run) { return run.Errors.split('\n').value(run.Errors.count('\n') - 1); };

    // One plain line per saved page, ending in <section>/<number>.html; the
    // summary last.
    QStringList pages;
    for (const QByteArray& line : kelvo.Errors.split('\n'))
        if (line.endsWith(".html"))
            pages.push_back(base + QLatin1Char('/') + QString::fromUtf8(line.split(' ').last()));
    QFile list(scratch.FilePath(QStringLiteral("pages.txt")));
    list.open(QIODevice::WriteOnly);
    list.write(pages.join(QLatin1Char('\n')).toUtf8() + '\n');
    list.close();

    const TMeasured fetcher = Measured(
        scratch.FilePath(QStringLiteral("wget")), wget,
        {"-q", "--no-proxy", "-e", "robots=off", "-p", "-k", "-nd", "-i", list.fileName()});
    const qsizetype wgetFiles = QDir(scratch.FilePath(QStringLiteral("wget"))).entryList(QDir::Files).size();

    std::printf("numbers %d..%s, sections creo news politsru, pictures gif jpg png, demo site %s\n", from,
                to.toLocal8Bit().constData(), base.toLocal8Bit().constData());
    std::printf("  %-34s %9s %12s %6s\n", "", "wall s", "peak RSS MB", "exit");
    std::printf("  %-34s %9.3f %12.1f %6d\n", "kelvo32 (command line)", kelvo.Wall, Megabytes(kelvo.PeakKilobytes),
                kelvo.ExitCode);
    if (hasWindowless)
        std::printf("  %-34s %9.3f %12.1f %6d\n", "kelvo32-cli (no Qt Gui or Widgets)", windowless.Wall,
                    Megabytes(windowless.PeakKilobytes), windowless.ExitCode);
    std::printf("  %-34s %9.3f %12.1f %6d\n", "wget -p -k -nd (the saved pages)", fetcher.Wall,
                Megabytes(fetcher.PeakKilobytes), fetcher.ExitCode);
    std::printf("  kelvo32:     %s\n", summary(kelvo).constData());
    if (hasWindowless)
        std::printf("  kelvo32-cli: %s\n", summary(windowless).constData());
    std::printf("  wget: %lld pages given, %lld files saved (it also takes what kelvo32 leaves: .jpeg,\n"
                "        addresses with a query, letter-case twins of a picture met before)\n",
                static_cast<long long>(pages.size()), static_cast<long long>(wgetFiles));
    std::printf("ratio kelvo32 / wget   %.2f (target at most 1.00)\n",
                fetcher.Wall > 0 ? kelvo.Wall / fetcher.Wall : 0.0);

    site.terminate();
    site.waitForFinished(5000);

    // The same range again into the same folder, continued.
    kelvo::demo::TDemoSite counted;
    if (!counted.Start()) {
        std::fprintf(stderr, "cannot start the demo site in this process\n");
        return 1;
    }
    const TMeasured continued = Measured(
        scratch.Path(), QStringLiteral(KELVO32_PROGRAM),
        {"--site", QString::fromStdString(counted.BaseAddress()), "--from", QString::number(from), "--to", to, "--dir",
         scratch.FilePath(QStringLiteral("kelvo32")), "--pictures", "gif,jpg,png", "--continue"});
    std::size_t pageRequests = 0;
    std::size_t pictureRequests = 0;
    for (const std::string& request : counted.Requests())
        (request.ends_with(".html") ? pageRequests : pictureRequests) += 1;
    const QList<QByteArray> continuedLines = continued.Errors.trimmed().split('\n');
    std::printf("continued over the folder it made (kelvo32 --continue, same range)\n");
    std::printf("  %-34s %9.3f %12.1f %6d\n", "kelvo32 --continue", continued.Wall, Megabytes(continued.PeakKilobytes),
                continued.ExitCode);
    std::printf("  requests: %zu pages (the numbers without a page), %zu pictures\n", pageRequests, pictureRequests);
    std::printf("  %s\n", continuedLines.value(continuedLines.size() - 1).constData());
    return 0;
}
