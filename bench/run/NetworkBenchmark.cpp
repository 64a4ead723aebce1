// Command-line runs at the network's pace: kelvo32 with one and with several
// connections over a range of demo-site numbers with every picture type,
// through a loopback proxy that gives the connections a round trip, against
// other fetchers doing the same work over the same proxy:
//
//   wget -p -k -nd          the page addresses that the one-connection run
//                           tried (wget takes the pictures of the pages)
//   wget2 --max-threads=5   every address the one-connection run asked for
//   curl, curl -Z           every address the one-connection run asked for,
//                           one after another and 4 at once
//
// For each it prints the wall time, the requests that reached the site
// (pages and pictures), the bytes that came back, the most connections open
// at once and the peak resident size of the program itself; then the ratios
// to wget and wget2, the requests that kelvo32 made beyond one connection's,
// and whether the folders of one and several connections are the same byte
// for byte.  First the same two kelvo32 runs on the bare loopback.
//
//   kelvo-network-bench [--numbers N] [--from F] [--round-trips 20,50,100] [--connections C]
//
// Each program runs under a copy of this benchmark started with --measure,
// so that the peak resident size of its children is that of the one program.
#include "BenchScratch.h"
#include "DelayingProxy.h"
#include "MeasuredChild.h"
#include "ProcessMemory.h"

#include "demo/DemoSite.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

namespace {

struct TMeasured {
    double Wall = 0;
    long PeakKilobytes = -1;
    int ExitCode = -1;
    std::size_t Pages = 0;
    std::size_t Pictures = 0;
    std::size_t Bytes = 0;
    std::size_t MostOpen = 0;
    std::vector<std::string> Requests;
};

// Runs the program in the folder (made empty) and counts what reached the site.
TMeasured Measured(kelvo::demo::TDemoSite& site, kelvo::bench::TDelayingProxy* proxy, const QString& folder,
                   const QString& program, const QStringList& arguments)
{
    // Byte names that are no text of the locale (wget's) go too.
    std::error_code ignored;
    std::filesystem::remove_all(folder.toStdString(), ignored);
    QDir().mkpath(folder);
    site.ClearRequests();
    if (proxy)
        proxy->ResetCounts();
    QProcess measure;
    measure.setWorkingDirectory(folder);
    measure.setProcessChannelMode(QProcess::SeparateChannels);
    measure.setStandardErrorFile(QProcess::nullDevice());
    measure.start(QCoreApplication::applicationFilePath(), QStringList{"--measure", program} + arguments);
    measure.waitForFinished(-1);
    TMeasured result;
    const kelvo::bench::TChildFigures figures = kelvo::bench::ChildFigures(measure);
    result.Wall = figures.Wall;
    result.PeakKilobytes = figures.PeakKilobytes;
    result.ExitCode = figures.ExitCode;
    result.Requests = site.Requests();
    for (const std::string& request : result.Requests)
        (request.ends_with(".html") ? result.Pages : result.Pictures) += 1;
    if (proxy) {
        result.Bytes = proxy->BytesDown();
        result.MostOpen = proxy->MostOpenAtOnce();
    }
    return result;
}

// Every file under the folder by its relative path, with its bytes.
std::map<QString, QByteArray> Files(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

void WriteLines(const QString& path, const QStringList& lines)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
}

void PrintRow(const char* name, const TMeasured& m, int connections)
{
    std::printf("  %-28s %8.2f %6zu %6zu %8.1f %5zu %9.1f %5d", name, m.Wall, m.Pages, m.Pictures,
                static_cast<double>(m.Bytes) / (1024.0 * 1024.0), m.MostOpen,
                static_cast<double>(m.PeakKilobytes) / 1024.0, m.ExitCode);
    if (connections > 0)
        std::printf("   (%d)", connections);
    std::printf("\n");
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--measure"))
        return kelvo::bench::MeasureChild(args.mid(2));

    int numbers = 200;
    int from = 1;
    int connections = 4;
    QList<int> roundTrips{20, 50, 100};
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--numbers") && i + 1 < args.size()) {
            numbers = args[++i].toInt();
        } else if (args[i] == QLatin1String("--from") && i + 1 < args.size()) {
            from = args[++i].toInt();
        } else if (args[i] == QLatin1String("--connections") && i + 1 < args.size()) {
            connections = args[++i].toInt();
        } else if (args[i] == QLatin1String("--round-trips") && i + 1 < args.size()) {
            roundTrips.clear();
            for (const QString& value : args[++i].split(QLatin1Char(',')))
                roundTrips.push_back(value.toInt());
        } else {
            std::fprintf(stderr,
                         "usage: kelvo-network-bench [--numbers N] [--from F] [--round-trips 20,50,100] "
                         "[--connections C]\n");
            return 2;
        }
    }
    const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
    const QString wget2 = QStandardPaths::findExecutable(QStringLiteral("wget2"));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));

    const kelvo::bench::TBenchScratch scratch;
    qunsetenv("KELVO_SITE_URL");
    kelvo::demo::TDemoSite site;
    if (!site.Start()) {
        std::fprintf(stderr, "cannot start the demo site\n");
        return 1;
    }
    const QString to = QString::number(from + numbers - 1);
    const auto kelvoRun = [&](kelvo::bench::TDelayingProxy* proxy, const QString& base, const QString& folder,
                              int count) {
        return Measured(site, proxy, folder, QStringLiteral(KELVO32_PROGRAM),
                        {"--site", base, "--from", QString::number(from), "--to", to, "--dir", folder, "--pictures",
                         "gif,jpg,png", "--sections", "creo,news,politsru", "--connections", QString::number(count),
                         "--quiet"});
    };
    const QByteArray name = QFileInfo(QStringLiteral(KELVO32_PROGRAM)).fileName().toLocal8Bit();
    const QString one = scratch.FilePath(QStringLiteral("kelvo32-1"));
    const QString many = scratch.FilePath(QStringLiteral("kelvo32-n"));

    std::printf("numbers %d..%s, sections creo news politsru, pictures gif jpg png, %s with 1 and %d "
                "connections\n",
                from, to.toLocal8Bit().constData(), name.constData(), connections);
    std::printf("  %-28s %8s %6s %6s %8s %5s %9s %5s\n", "", "wall s", "pages", "pics", "MB", "conns", "peak MB",
                "exit");

    {
        const QString base = QString::fromStdString(site.BaseAddress());
        const TMeasured single = kelvoRun(nullptr, base, one, 1);
        const TMeasured several = kelvoRun(nullptr, base, many, connections);
        std::printf("loopback, no round trip\n");
        PrintRow(name.constData(), single, 1);
        PrintRow(name.constData(), several, connections);
        std::printf("  %d connections / 1: %.2f (target at most 1.10); folders %s\n", connections,
                    Ratio(several.Wall, single.Wall), Files(one) == Files(many) ? "the same" : "DIFFER");
    }

    for (const int roundTrip : roundTrips) {
        kelvo::bench::TDelayingProxy proxy(site.Port(), std::chrono::milliseconds(roundTrip));
        if (!proxy.Start()) {
            std::fprintf(stderr, "cannot start the proxy\n");
            return 1;
        }
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port());
        std::printf("round trip %d ms (through the proxy)\n", roundTrip);
        const TMeasured single = kelvoRun(&proxy, base, one, 1);
        const TMeasured several = kelvoRun(&proxy, base, many, connections);
        PrintRow(name.constData(), single, 1);
        PrintRow(name.constData(), several, connections);

        // The same work for the others: the addresses the one-connection run asked for.
        QStringList pages;
        QStringList addresses;
        for (const std::string& request : single.Requests) {
            const QString address = base + QString::fromStdString(request);
            addresses.push_back(address);
            if (request.ends_with(".html"))
                pages.push_back(address);
        }
        const QString pageList = scratch.FilePath(QStringLiteral("pages.txt"));
        const QString addressList = scratch.FilePath(QStringLiteral("addresses.txt"));
        WriteLines(pageList, pages);
        WriteLines(addressList, addresses);
        QStringList curlConfig;
        for (qsizetype i = 0; i < addresses.size(); ++i)
            curlConfig << QStringLiteral("url = \"%1\"").arg(addresses[i])
                       << QStringLiteral("output = \"%1.out\"").arg(i);
        const QString curlList = scratch.FilePath(QStringLiteral("curl.txt"));
        WriteLines(curlList, curlConfig);
        const QString other = scratch.FilePath(QStringLiteral("other"));

        std::optional<TMeasured> wgetRun;
        std::optional<TMeasured> wget2Run;
        if (!wget.isEmpty()) {
            wgetRun = Measured(site, &proxy, other, wget,
                               {"-q", "--no-proxy", "-e", "robots=off", "-p", "-k", "-nd", "-i", pageList});
            PrintRow("wget -p -k -nd", *wgetRun, 0);
        }
        if (!wget2.isEmpty()) {
            wget2Run = Measured(site, &proxy, other, wget2,
                                {"-q", "--no-proxy", "--robots=off", "--max-threads=5", "-nd", "-i", addressList});
            PrintRow("wget2 --max-threads=5", *wget2Run, 0);
        }
        std::optional<TMeasured> curlRun;
        std::optional<TMeasured> curlParallelRun;
        if (!curl.isEmpty()) {
            curlRun = Measured(site, &proxy, other, curl, {"-s", "--noproxy", "*", "-K", curlList});
            PrintRow("curl", *curlRun, 0);
            curlParallelRun = Measured(site, &proxy, other, curl,
                                       {"-s", "--noproxy", "*", "-Z", "--parallel-max", "4", "-K", curlList});
            PrintRow("curl -Z --parallel-max 4", *curlParallelRun, 0);
        }
        const std::size_t requestsOne = single.Pages + single.Pictures;
        const std::size_t requestsMany = several.Pages + several.Pictures;
        std::printf("  %s %d / 1 connection: %.2f; requests %+.1f %%; folders %s\n", name.constData(), connections,
                    Ratio(several.Wall, single.Wall),
                    requestsOne > 0 ? 100.0 * (static_cast<double>(requestsMany) - static_cast<double>(requestsOne))
                            / static_cast<double>(requestsOne)
                                    : 0.0,
                    Files(one) == Files(many) ? "the same" : "DIFFER");
        if (wgetRun)
            std::printf("  / wget: 1 connection %.2f, %d connections %.2f (target at most 0.30)\n",
                        Ratio(single.Wall, wgetRun->Wall), connections, Ratio(several.Wall, wgetRun->Wall));
        if (wget2Run)
            std::printf("  / wget2: %d connections %.2f (target at most 0.80)\n", connections,
                        Ratio(several.Wall, wget2Run->Wall));
        if (curlRun)
            std::printf("  / curl (the same requests): 1 connection %.2f, %d connections %.2f; / curl -Z: %.2f\n",
                        Ratio(single.Wall, curlRun->Wall), connections, Ratio(several.Wall, curlRun->Wall),
                        Ratio(several.Wall, curlParallelRun->Wall));
        std::error_code ignored;
        std::filesystem::remove_all(other.toStdString(), ignored);
    }
    return 0;
}
