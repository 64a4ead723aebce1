// Whole command-line runs over one hostile page: a page of very many
// pictures (2,000 to 32,000) and a page of nothing but "&" (0.4 to 25.6 MB;
// below a few MB the work is within the noise of starting a process), each
// at 1 and 4 connections, with the library step and
// without it (--no-library).  A run's work is to grow with what the site
// sent: the figure to watch is the time per unit (per picture, per MB,
// beyond the time of the same run over a page of a few bytes), which should
// stay about the same across the sizes of one kind.  Then the
// two large cases at 4 connections with the library against 1 connection
// without it.
//
//   kelvo-hostile-bench [--repeat R] [--only pictures|amp] [--program PATH]
//
// The site is served in this process on 127.0.0.1 (every picture is the
// same small GIF); the program without a window runs under a copy of this
// benchmark started with --measure, and each figure is the median of R runs
// (3 by default; the quick runs of the small pages 3R) into a fresh folder.  --program measures another build of
// it (an earlier one, to compare).
#include "BenchScratch.h"
#include "MeasuredChild.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The smallest GIF: one transparent pixel.
const std::string PixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00"
                           "\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                           43);

// One page at /creo/1.html, the site's "not found" page for every other page.
class TOnePageSite {
public:
    TOnePageSite()
    {
        FServer.set_tcp_nodelay(true);
        FServer.set_keep_alive_max_count(1000000);
        FServer.Get("/creo/1.html", [this](const httplib::Request&, httplib::Response& res) {
            const std::lock_guard lock(FMutex);
            res.set_content(FPage, "text/html");
        });
        FServer.Get(R"(/img/.*\.gif)",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content(PixelGif, "image/gif"); });
        FServer.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body><h1>>404 Not Found</h1></body></html>", "text/html");
        });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    ~TOnePageSite()
    {
        FServer.stop();
        FThread.join();
    }
    TOnePageSite(const TOnePageSite&) = delete;
    TOnePageSite& operator=(const TOnePageSite&) = delete;

    QString BaseAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    void SetPage(std::string page)
    {
        const std::lock_guard lock(FMutex);
        FPage = std::move(page);
    }

private:
    httplib::Server FServer;
    std::mutex FMutex;
    std::string FPage;
    int FPort = 0;
    std::thread FThread;
};

std::string PicturesPage(int pictures)
{
    std::string page = "<html><head><title>pictures</title></head><body>\n";
    for (int i = 0; i < pictures; ++i)
        page += "<img src=\"/img/p" + std::to_string(i) + ".gif\">\n";
    return page + "</body></html>\n";
}

std::string AmpersandPage(std::size_t bytes)
{
    return "<html><body>" + std::string(bytes, '&') + "</body></html>";
}

struct TShape {
    const char* Kind;     // "pictures" or "amp"
    double Units;         // pictures, or MB
    const char* UnitName; // what the time per unit is per
    std::string Page;
};

struct TRunFigures {
    double Wall = 0;
    int ExitCode = -1;
};

QString Program = QStringLiteral(KELVO32_PROGRAM);

TRunFigures RunOnce(const kelvo::bench::TBenchScratch& scratch, const QString& base, int connections, bool library)
{
    const QString folder = scratch.FilePath(QStringLiteral("copy"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList arguments{Program,
                          "--site",
                          base,
                          "--from",
                          "1",
                          "--to",
                          "1",
                          "--sections",
                          "creo",
                          "--dir",
                          folder,
                          "--pictures",
                          "gif",
                          "--quiet",
                          "--connections",
                          QString::number(connections)};
    if (!library)
        arguments << QStringLiteral("--no-library");
    QProcess measure;
    measure.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    measure.start(QCoreApplication::applicationFilePath(), QStringList{"--measure"} + arguments);
    measure.waitForFinished(-1);
    const kelvo::bench::TChildFigures figures = kelvo::bench::ChildFigures(measure);
    return {figures.Wall, figures.ExitCode};
}

TRunFigures Median(const kelvo::bench::TBenchScratch& scratch, const QString& base, int connections, bool library,
                   int repeat)
{
    std::vector<TRunFigures> runs;
    runs.reserve(static_cast<std::size_t>(repeat));
    for (int i = 0; i < repeat; ++i)
        runs.push_back(RunOnce(scratch, base, connections, library));
    std::sort(runs.begin(), runs.end(), [](const TRunFigures& a, const TRunFigures& b) { return a.Wall < b.Wall; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--measure"))
        return kelvo::bench::MeasureChild(args.mid(2));

    int repeat = 3;
    QString only;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else if (args[i] == QLatin1String("--program") && i + 1 < args.size()) {
            Program = args[++i];
        } else {
            std::fprintf(stderr, "usage: kelvo-hostile-bench [--repeat R] [--only pictures|amp] [--program PATH]\n");
            return 2;
        }
    }

    const kelvo::bench::TBenchScratch scratch;
    qunsetenv("KELVO_SITE_URL");
    TOnePageSite site;
    const QString base = site.BaseAddress();

    std::vector<TShape> shapes;
    if (only.isEmpty() || only == QLatin1String("pictures"))
        for (const int pictures : {2000, 8000, 16000, 32000})
            shapes.push_back({"pictures", static_cast<double>(pictures), "ms/1000 pictures", PicturesPage(pictures)});
    if (only.isEmpty() || only == QLatin1String("amp"))
        for (const double megabytes : {0.4, 0.8, 1.6, 3.2, 6.4, 12.8, 25.6})
            shapes.push_back({"amp", megabytes, "s/MB", AmpersandPage(static_cast<std::size_t>(megabytes * 1e6))});

    std::printf("one page at %s, median of %d run(s) of %s\n", base.toLocal8Bit().constData(), repeat,
                Program.toLocal8Bit().constData());
    // The run over a page of a few bytes: what a run costs whatever the page.
    std::map<std::pair<int, bool>, double> baseline;
    site.SetPage("<html><body>x</body></html>");
    for (const int connections : {1, 4})
        for (const bool library : {false, true})
            baseline[{connections, library}] = Median(scratch, base, connections, library, 3 * repeat).Wall;
    std::printf("  a page of a few bytes: %.3f s (1 conn), %.3f s (1 conn, library), %.3f s (4 conn), %.3f s (4 "
                "conn, library)\n",
                baseline[{1, false}], baseline[{1, true}], baseline[{4, false}], baseline[{4, true}]);

    std::printf("  %-9s %8s %5s %8s %9s %10s %5s\n", "page", "size", "conn", "library", "wall s", "per unit", "exit");
    for (const TShape& shape : shapes) {
        site.SetPage(shape.Page);
        const bool pictures = std::string_view(shape.Kind) == "pictures";
        for (const int connections : {1, 4}) {
            for (const bool library : {false, true}) {
                const TRunFigures figures = Median(scratch, base, connections, library, pictures ? repeat : 3 * repeat);
                const double beyond = figures.Wall - baseline[{connections, library}];
                const double perUnit = pictures ? beyond * 1000.0 / (shape.Units / 1000.0) : beyond / shape.Units;
                std::printf("  %-9s %8g %5d %8s %9.3f %10.3f %5d  %s\n", shape.Kind, shape.Units, connections,
                            library ? "yes" : "no", figures.Wall, perUnit, figures.ExitCode, shape.UnitName);
                std::fflush(stdout);
            }
        }
    }

    // The two large cases: 4 connections with the library within twice the
    // time of 1 connection without it.
    std::printf("4 connections with the library against 1 without it\n");
    const std::vector<std::pair<const char*, std::string>> large{{"16,000 pictures", PicturesPage(16000)},
                                                                 {"1.6 MB of &", AmpersandPage(1600000)}};
    for (const auto& [name, page] : large) {
        if (!only.isEmpty() && (only == QLatin1String("amp")) != std::string_view(name).ends_with('&'))
            continue;
        site.SetPage(page);
        const TRunFigures plain = Median(scratch, base, 1, false, repeat);
        const TRunFigures full = Median(scratch, base, 4, true, repeat);
        std::printf("  %-16s 1 conn, no library %8.3f s; 4 conn, library %8.3f s; ratio %.2f (at most 2)\n", name,
                    plain.Wall, full.Wall, plain.Wall > 0 ? full.Wall / plain.Wall : 0.0);
    }
    return 0;
}
