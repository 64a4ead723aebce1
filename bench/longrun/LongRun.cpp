// kelvo-longrun --site URL [--numbers N] [--from F] [--every K] [--sections all|default] [--keep FOLDER]
// kelvo-longrun --hostile [--numbers N] [--from F] [--every K] [--sections all|default] [--keep FOLDER]
//
// One long headless run against a site that is already serving (the demo
// site: scripts/longrun.sh starts it), with every picture type on, into a
// temporary folder (or FOLDER, kept).  Prints the resident size of the
// process every K numbers (1000 unless given), then the pages and pictures
// saved, the bytes and the wall time.  A resident size that stays flat from
// the first thousand numbers to the last shows that the run keeps nothing
// per number beyond the image map, which a run fills by design (its size is
// printed beside it).
//
// With --hostile the tool serves the site itself, by the demo site's rule,
// except for an endless picture (the first picture of the first page that
// has two) and an endless page (the last number of the range, in every
// section): the run must refuse both at their largest sizes and end at the
// endless page with a network failure, and its peak resident size must stay
// within a small multiple (three times) of the largest picture.
//
// The window pauses 10 ms after every report of the page scan; this view
// does not (with it a run of 20,000 numbers would take hours): the pauses
// asked for are added up and printed instead.
#include "BenchScratch.h"
#include "HeadlessRunView.h"
#include "HostileSite.h"
#include "ProcessMemory.h"

#include "archive/ImageMap.h"
#include "demo/DemoSite.h"
#include "net/InternetSession.h"
#include "run/Lifecycle.h"
#include "run/RunController.h"
#include "settings/Settings.h"
#include "site/SiteAddress.h"
#include "text/Cp1251.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace kelvo;

namespace {

struct TSample {
    long Numbers;
    long ResidentKb;
    std::size_t MapEntries;
    double Seconds;
};

// Takes a sample of the resident size whenever the count of numbers done,
// read from the progress text ("50% [1/2]": between "[" and "/"), reaches a
// multiple of every.
class TSampler {
public:
    TSampler(long every, std::chrono::steady_clock::time_point start, const TImageMap& map)
        : FEvery(every)
        , FStart(start)
        , FMap(map)
    {
    }

    void OnProgressText(const QString& text)
    {
        const qsizetype open = text.indexOf(QLatin1Char('['));
        const qsizetype slash = text.indexOf(QLatin1Char('/'), open);
        if (open < 0 || slash < 0)
            return;
        const long done = text.mid(open + 1, slash - open - 1).toLong();
        if (done == FLastDone)
            return;
        FLastDone = done;
        if (done > 0 && done % FEvery == 0)
            Samples.push_back({done, bench::StatusKilobytes("VmRSS"), FMap.Count(),
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count()});
    }

    std::vector<TSample> Samples;

private:
    long FEvery;
    std::chrono::steady_clock::time_point FStart;
    const TImageMap& FMap;
    long FLastDone = -1;
};

struct TSavedFiles {
    long Pages = 0;
    long Pictures = 0;
    long long Bytes = 0;
};

TSavedFiles CountSaved(const QString& folder)
{
    TSavedFiles saved;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        saved.Bytes += file.size();
        if (file.dir().dirName() == QLatin1String("images"))
            ++saved.Pictures;
        else
            ++saved.Pages;
    }
    return saved;
}

int Usage()
{
    std::fputs("usage: kelvo-longrun --site URL|--hostile [--numbers N] [--from F] [--every K]"
               " [--sections all|default] [--keep FOLDER]\n",
               stderr);
    return 2;
}

// The peak resident size may be at most this many times the largest picture.
constexpr long long PeakBoundFactor = 3;

// The path of the endless picture for the range: the first accepted picture
// of the first present page before the last number that has two or more, and
// that no page before it refers to (so the run fetches it, and a later
// picture of the same page decides whether the run goes on).  Empty when
// there is none.
std::string EndlessPicturePath(std::uint32_t from, std::uint32_t to)
{
    const std::string base = "http://kelvo.invalid";
    std::vector<std::string> met;
    for (std::uint32_t n = from; n < to; ++n) {
        if (TDemoSite::PageSection(n) == TDemoSite::NoSection)
            continue;
        const std::vector<std::string> references = TDemoSite::AcceptedReferences(n, base);
        if (references.size() >= 2) {
            const std::string first = LowerCase1251(references.front());
            if (std::find(met.begin(), met.end(), first) == met.end())
                return references.front().starts_with('/') ? references.front()
                                                           : references.front().substr(base.size());
        }
        for (const std::string& reference : references)
            met.push_back(LowerCase1251(reference));
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString site;
    QString keep;
    int numbers = 20000;
    int from = 1;
    long every = 1000;
    bool allSections = true;
    bool hostile = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--site") && hasValue)
            site = args[++i];
        else if (args[i] == QLatin1String("--numbers") && hasValue)
            numbers = args[++i].toInt();
        else if (args[i] == QLatin1String("--from") && hasValue)
            from = args[++i].toInt();
        else if (args[i] == QLatin1String("--every") && hasValue)
            every = args[++i].toLong();
        else if (args[i] == QLatin1String("--sections") && hasValue)
            allSections = args[++i] == QLatin1String("all");
        else if (args[i] == QLatin1String("--keep") && hasValue)
            keep = args[++i];
        else if (args[i] == QLatin1String("--hostile"))
            hostile = true;
        else
            return Usage();
    }
    if (site.isEmpty() == !hostile || numbers < 2 || from < 1 || every < 1)
        return Usage();

    std::unique_ptr<bench::THostileSite> hostileSite;
    std::string endlessPicture;
    const auto lastNumber = static_cast<std::uint32_t>(from + numbers - 1);
    if (hostile) {
        endlessPicture = EndlessPicturePath(static_cast<std::uint32_t>(from), lastNumber);
        if (endlessPicture.empty()) {
            std::fputs("no page with two pictures in the range: give more numbers\n", stderr);
            return 2;
        }
        hostileSite = std::make_unique<bench::THostileSite>("/" + std::to_string(lastNumber) + ".html", endlessPicture);
        site = QString::fromStdString(hostileSite->BaseAddress());
        if (site.isEmpty()) {
            std::fputs("the hostile site cannot listen on 127.0.0.1\n", stderr);
            return 1;
        }
    }

    const kelvo::bench::TBenchScratch scratch;
    const QString target = keep.isEmpty() ? scratch.FilePath(QStringLiteral("run")) : keep;
    QDir().mkpath(target);
    const TSiteAddressCheck siteAddress = CheckSiteBaseAddress(site.toStdString());
    if (!siteAddress.Ok()) {
        std::fprintf(stderr, "%s\n", siteAddress.Error.toLocal8Bit().constData());
        return 1;
    }

    TSettings settings;
    TImageMap imageMap;
    settings.Pictures = TPictureSet::Of({0, 1, 2});
    if (hostile)
        settings.BufferSize = 32768; // the largest the settings offer: the endless answers come quicker
    if (allSections)
        settings.Sections = TSectionSet::Of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});

    bench::THeadlessRunView view;
    view.Directory = target;
    view.From = from;
    view.To = from + numbers - 1;
    view.RecordRequests = false; // keep nothing per number
    view.SkipPauses = true;
    const auto start = std::chrono::steady_clock::now();
    TSampler sampler(every, start, imageMap);
    view.OnProgressText = [&sampler](const QString& text) { sampler.OnProgressText(text); };
    TRunController controller(view, MakeRunContext(settings, imageMap, siteAddress.Address));

    std::printf("long run: numbers %d..%d against %s, %s sections, all picture types\n", view.From, view.To,
                site.toLocal8Bit().constData(), allSections ? "all" : "the default");
    if (hostile)
        std::printf("  hostile: endless picture %s, endless page /<section>/%u.html\n", endlessPicture.c_str(),
                    lastNumber);
    std::printf("  (no 10 ms pause after each scan report, unlike the window; see below)\n");
    std::printf("  %10s  %12s  %12s  %10s\n", "numbers", "resident KB", "map entries", "seconds");
    std::fflush(stdout);
    controller.Start();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const TSample& sample : sampler.Samples)
        std::printf("  %10ld  %12ld  %12zu  %10.1f\n", sample.Numbers, sample.ResidentKb, sample.MapEntries,
                    sample.Seconds);

    const TSavedFiles saved = CountSaved(target);
    std::printf("status            %s\n", view.Status.toLocal8Bit().constData());
    for (const QString& error : view.Errors)
        std::printf("error             %s\n", error.toLocal8Bit().constData());
    std::printf("pages saved       %ld\n", saved.Pages);
    std::printf(
        "pictures saved    %u (files in the picture folder: %ld, with main.css, favicon.ico and the folder's record)\n",
        controller.Totals().Images, saved.Pictures);
    std::printf("bytes received    %llu (pages %llu, pictures %llu); on disk %lld\n",
                static_cast<unsigned long long>(controller.Totals().HtmlSize)
                    + static_cast<unsigned long long>(controller.Totals().ImagesSize),
                static_cast<unsigned long long>(controller.Totals().HtmlSize),
                static_cast<unsigned long long>(controller.Totals().ImagesSize), saved.Bytes);
    std::printf("wall time         %.1f s\n", wall);
    std::printf("scan pauses       %.1f s asked for and skipped (the window would add them)\n",
                static_cast<double>(view.PausedMs) / 1000.0);
    const long peakKb = bench::StatusKilobytes("VmHWM");
    std::printf("peak resident     %ld KB\n", peakKb);
    if (sampler.Samples.size() >= 2) {
        const TSample& first = sampler.Samples.front();
        const TSample& last = sampler.Samples.back();
        std::printf(
            "resident at %ld numbers: %ld KB; at %ld numbers: %ld KB (growth %+ld KB, map entries %zu -> %zu)\n",
            first.Numbers, first.ResidentKb, last.Numbers, last.ResidentKb, last.ResidentKb - first.ResidentKb,
            first.MapEntries, last.MapEntries);
    }

    if (hostile) {
        const long long boundKb = PeakBoundFactor * static_cast<long long>(MaxPictureSize / 1024);
        const QString pictureName = QString::fromStdString(endlessPicture.substr(endlessPicture.rfind('/') + 1));
        const bool pictureRefused = !QFile::exists(QDir(target).filePath(QStringLiteral("images/") + pictureName));
        const bool endedAtThePage = view.Status == QStringLiteral("Какая-то хуйня у тя с инетом, падонак! :-((")
            && controller.CurrentNumber() == lastNumber;
        std::printf("endless bytes     %llu sent by the site before the run gave up on them\n",
                    hostileSite->EndlessBytesSent());
        std::printf("largest answers   page %llu KB, picture %llu KB\n",
                    static_cast<unsigned long long>(MaxPageSize / 1024),
                    static_cast<unsigned long long>(MaxPictureSize / 1024));
        std::printf("peak bound        %lld KB (%lld x the largest picture): %s\n", boundKb, PeakBoundFactor,
                    peakKb >= 0 && peakKb <= boundKb ? "within" : "EXCEEDED");
        std::printf("endless picture   %s\n", pictureRefused ? "refused, not saved" : "SAVED");
        std::printf("endless page      %s\n", endedAtThePage ? "refused, the run ended there" : "NOT REFUSED");
        hostileSite.reset();
        return view.Errors.empty() && pictureRefused && endedAtThePage && peakKb >= 0 && peakKb <= boundKb ? 0 : 1;
    }

    return view.Errors.empty() && view.Status == QStringLiteral("Нихуя не делаю...") ? 0 : 1;
}
