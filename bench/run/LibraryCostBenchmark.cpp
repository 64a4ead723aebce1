// What the offline library costs a run: command-line copies of the demo
// site with the library (the default) and with --no-library, side by side,
// at several sizes; the first --update-library over a copy made without it
// (of --update-numbers numbers: 96,000 hold about 50,000 pages); and the
// CPU time of a default 1,000-number run against curl -Z --parallel-max 4
// fetching the same addresses.
//
//   kelvo-library-cost-bench [--numbers 1000,10000,50000] [--update-numbers 96000]
//                            [--repeat 3] [--program PATH] [--no-curl]
//
// Each figure is the median of the repeats.  Every program runs as the only
// child of a copy of this benchmark started with --measure, so that its
// peak resident size and CPU time are its own.  The runs take the
// program's default settings (sections creo, news, politsru; no pictures;
// 4 connections).  --program measures another build of the program (the
// one before a change, say) with this benchmark.
#include "BenchScratch.h"
#include "MeasuredChild.h"

#include "demo/DemoSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kelvo::bench::TChildFigures;

TChildFigures Measured(const QString& workingFolder, const QString& program, const QStringList& arguments)
{
    QProcess measure;
    measure.setWorkingDirectory(workingFolder);
    measure.setProcessChannelMode(QProcess::SeparateChannels);
    measure.setStandardErrorFile(QProcess::nullDevice());
    measure.start(QCoreApplication::applicationFilePath(), QStringList{"--measure", program} + arguments);
    measure.waitForFinished(-1);
    return kelvo::bench::ChildFigures(measure);
}

// Medians of several measurements of the same work.
struct TMedians {
    std::vector<double> Walls, Peaks, Cpus;
    std::vector<int> Exits;
    void Add(const TChildFigures& figures)
    {
        Walls.push_back(figures.Wall);
        Peaks.push_back(static_cast<double>(figures.PeakKilobytes) / 1024.0);
        Cpus.push_back(figures.CpuSeconds);
        Exits.push_back(figures.ExitCode);
    }
    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
    double Wall() const { return Median(Walls); }
    double PeakMegabytes() const { return Median(Peaks); }
    double Cpu() const { return Median(Cpus); }
    int WorstExit() const { return Exits.empty() ? -1 : *std::max_element(Exits.begin(), Exits.end()); }
};

struct TFolderSize {
    std::size_t Files = 0;
    std::size_t Bytes = 0;
};

TFolderSize SizeOf(const QString& folder)
{
    TFolderSize size;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++size.Files;
        size.Bytes += static_cast<std::size_t>(it.fileInfo().size());
    }
    return size;
}

void Remove(const QString& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder.toStdString(), ignored);
}

void PrintRow(const char* name, const TMedians& m)
{
    std::printf("  %-36s %8.2f %9.1f %8.2f %5d\n", name, m.Wall(), m.PeakMegabytes(), m.Cpu(), m.WorstExit());
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

void WriteLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--measure"))
        return kelvo::bench::MeasureChild(args.mid(2));

    QList<int> sizes{1000, 10000, 50000};
    int updateNumbers = 96000;
    int repeat = 3;
    QString program = QStringLiteral(KELVO32_PROGRAM);
    bool withCurl = true;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--numbers") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString& value : args[++i].split(QLatin1Char(',')))
                sizes.push_back(value.toInt());
        } else if (args[i] == QLatin1String("--update-numbers") && i + 1 < args.size()) {
            updateNumbers = args[++i].toInt();
        } else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--program") && i + 1 < args.size()) {
            program = QFileInfo(args[++i]).absoluteFilePath();
        } else if (args[i] == QLatin1String("--no-curl")) {
            withCurl = false;
        } else {
            std::fprintf(stderr,
                         "usage: kelvo-library-cost-bench [--numbers 1000,10000,50000] "
                         "[--update-numbers 96000] [--repeat 3] [--program PATH] [--no-curl]\n");
            return 2;
        }
    }

    const kelvo::bench::TBenchScratch scratch;
    qunsetenv("KELVO_SITE_URL");
    kelvo::demo::TDemoSite site;
    if (!site.Start()) {
        std::fprintf(stderr, "cannot start the demo site\n");
        return 1;
    }
    const QString base = QString::fromStdString(site.BaseAddress());
    const auto copy = [&](const QString& folder, int numbers, const QStringList& more) {
        Remove(folder);
        site.ClearRequests();
        return Measured(
            scratch.Path(), program,
            QStringList{"--site", base, "--from", "1", "--to", QString::number(numbers), "--dir", folder, "--quiet"}
                + more);
    };

    std::printf("%s, default settings (sections creo news politsru, no pictures, 4 connections), %d repeats, "
                "medians\n",
                QFileInfo(program).fileName().toLocal8Bit().constData(), repeat);
    std::printf("  %-36s %8s %9s %8s %5s\n", "", "wall s", "peak MB", "CPU s", "exit");
    const QString plain = scratch.FilePath(QStringLiteral("no-library"));
    const QString library = scratch.FilePath(QStringLiteral("library"));
    double lastRatio = 0;
    std::vector<double> libraryPeaks;
    for (const int numbers : sizes) {
        TMedians without, with;
        TFolderSize withoutSize, withSize;
        for (int i = 0; i < repeat; ++i) {
            without.Add(copy(plain, numbers, {"--no-library"}));
            withoutSize = SizeOf(plain);
            Remove(plain);
            with.Add(copy(library, numbers, {}));
            withSize = SizeOf(library);
            Remove(library);
        }
        std::printf("%d numbers\n", numbers);
        PrintRow("--no-library", without);
        PrintRow("library on (default)", with);
        lastRatio = Ratio(with.Wall(), without.Wall());
        libraryPeaks.push_back(with.PeakMegabytes());
        std::printf("  saved: %zu files %.1f MB without, %zu files %.1f MB with the library; wall with / without "
                    "%.2f, CPU %.2f\n",
                    withoutSize.Files, static_cast<double>(withoutSize.Bytes) / 1048576.0, withSize.Files,
                    static_cast<double>(withSize.Bytes) / 1048576.0, lastRatio, Ratio(with.Cpu(), without.Cpu()));
    }
    if (libraryPeaks.size() >= 2)
        std::printf("peak with the library, largest / second largest: %.2f (target at most 1.10); wall ratio at "
                    "%d numbers %.2f (target at most 1.30)\n",
                    Ratio(libraryPeaks.back(), libraryPeaks[libraryPeaks.size() - 2]), sizes.back(), lastRatio);

    if (updateNumbers > 0) {
        TMedians update;
        std::size_t pages = 0;
        for (int i = 0; i < repeat; ++i) {
            copy(plain, updateNumbers, {"--no-library"});
            pages = 0;
            for (const QString& section : QDir(plain).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (section != QLatin1String("images"))
                    pages += static_cast<std::size_t>(QDir(plain + '/' + section).entryList(QDir::Files).size());
            update.Add(Measured(scratch.Path(), program, {"--update-library", "--dir", plain, "--quiet"}));
            Remove(plain);
        }
        std::printf("first --update-library over a --no-library copy of %d numbers (%zu pages)\n", updateNumbers,
                    pages);
        PrintRow("--update-library", update);
    }

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (!withCurl || curl.isEmpty())
        return 0;
    // The same addresses for curl: every request the run made, fetched ahead or not.
    TMedians kelvoRun, curlRun;
    TFolderSize kelvoSize, curlSize;
    std::size_t requests = 0;
    const QString curlFolder = scratch.FilePath(QStringLiteral("curl"));
    for (int i = 0; i < repeat; ++i) {
        kelvoRun.Add(copy(library, 1000, {}));
        kelvoSize = SizeOf(library);
        const std::vector<std::string> asked = site.Requests();
        requests = asked.size();
        QStringList config;
        for (std::size_t k = 0; k < asked.size(); ++k)
            config << QStringLiteral("url = \"%1%2\"").arg(base, QString::fromStdString(asked[k]))
                   << QStringLiteral("output = \"%1.out\"").arg(k);
        const QString list = scratch.FilePath(QStringLiteral("curl.txt"));
        WriteLines(list, config);
        Remove(curlFolder);
        QDir().mkpath(curlFolder);
        curlRun.Add(Measured(curlFolder, curl, {"-s", "--noproxy", "*", "-Z", "--parallel-max", "4", "-K", list}));
        curlSize = SizeOf(curlFolder);
        Remove(library);
    }
    std::printf("1000 numbers, the same %zu requests\n", requests);
    PrintRow("kelvo32 (library on, 4 connections)", kelvoRun);
    PrintRow("curl -Z --parallel-max 4", curlRun);
    std::printf("  saved: kelvo32 %zu files %.1f MB (pages, library), curl %zu files %.1f MB (every answer)\n",
                kelvoSize.Files, static_cast<double>(kelvoSize.Bytes) / 1048576.0, curlSize.Files,
                static_cast<double>(curlSize.Bytes) / 1048576.0);
    std::printf("CPU kelvo32 / curl -Z: %.2f (target at most 1.50)\n", Ratio(kelvoRun.Cpu(), curlRun.Cpu()));
    return 0;
}
