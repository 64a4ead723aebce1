// Reading the picture folder's record: time and peak memory against the
// record's size.
//
// For records of 16, 64 and 256 MiB (just under the largest), in their
// canonical order and in reverse order (which the run sorts and writes
// again), a child process of its own makes the record, opens it as a run
// does, adds 1,000 lines and saves it.  Each child measures itself: the
// resident size before the open and its peak (VmHWM) after the save.
//
//   bench_record [--size MiB --reversed]   (the second form is one child)
#include "ProcessMemory.h"
#include "archive/PictureFolderIndex.h"
#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace kelvo;
using TClock = std::chrono::steady_clock;

// Lines of one length: "/wog/img/123/pic000000123.gif=../images/pic000000123.gif".
std::string Line(std::uint64_t k)
{
    char line[128];
    std::snprintf(line, sizeof line, "/wog/img/%03llu/pic%09llu.gif=../images/pic%09llu.gif\r\n",
                  static_cast<unsigned long long>(k % 1000), static_cast<unsigned long long>(k),
                  static_cast<unsigned long long>(k));
    return line;
}

double Seconds(TClock::time_point since)
{
    return std::chrono::duration<double>(TClock::now() - since).count();
}

int Child(std::uint64_t mebibytes, bool reversed)
{
    QTemporaryDir folder;
    const QString images = folder.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    const std::uint64_t lineSize = Line(0).size();
    const std::uint64_t lines = (mebibytes << 20) / lineSize - 1;
    std::uint64_t next = 0;
    std::string piece;
    WriteWholeFileInPieces(JoinPath(images, PictureRecordName), [&]() -> std::string_view {
        piece.clear();
        while (next < lines && piece.size() < (1u << 20))
            piece += Line(reversed ? lines - 1 - next++ : next++);
        return piece;
    });
    const long before = bench::StatusKilobytes("VmRSS");

    const TClock::time_point opening = TClock::now();
    TPictureFolderIndex index;
    index.Open(images);
    const double open = Seconds(opening);
    const TClock::time_point adding = TClock::now();
    for (std::uint64_t k = 0; k < 1000; ++k)
        index.Record("/wog/new/" + std::to_string(k) + ".gif", "new" + std::to_string(k) + ".gif");
    index.Flush();
    index.Save();
    const double save = Seconds(adding);
    const long peak = bench::StatusKilobytes("VmHWM");

    std::printf("%4llu MiB %-9s %9llu lines  open %6.2f s (%5.0f MiB/s)  +1000 lines and save %5.2f s  "
                "resident before %4ld MiB, peak %5ld MiB (%.2f x the record)\n",
                static_cast<unsigned long long>(mebibytes), reversed ? "reversed" : "canonical",
                static_cast<unsigned long long>(index.Count()), open, static_cast<double>(mebibytes) / open, save,
                before / 1024, peak / 1024,
                static_cast<double>(peak - before) / 1024.0 / static_cast<double>(mebibytes));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--size")); at >= 0 && at + 1 < arguments.size())
        return Child(arguments[at + 1].toULongLong(), arguments.contains(QStringLiteral("--reversed")));

    for (const int mebibytes : {16, 64, 255})
        for (const bool reversed : {false, true}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QStringList childArguments{QStringLiteral("--size"), QString::number(mebibytes)};
            if (reversed)
                childArguments << QStringLiteral("--reversed");
            child.start(application.applicationFilePath(), childArguments);
            child.waitForFinished(-1);
        }
    return 0;
}
