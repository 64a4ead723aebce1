// The copy as one ZIM file, at the size of a real copy: a demo copy of
// 50,000 numbers (made once by kelvo32-cli against the demo site, with its
// pictures) written by kelvo32-cli --zim, beside what the same machine
// needs for the bare work: a cp -r of the folder, plus libzim alone packing
// and indexing the same pages (converted to UTF-8) and pictures with its
// own HTML indexer.  Each program runs as the only child of a process of
// its own, so that its peak memory is its own.
//
//   kelvo-zim-bench [numbers] [folder]   (default 50000; a folder given is
//                                          kept, and made there when it
//                                          holds no copy yet)
#include "BenchScratch.h"
#include "MeasuredChild.h"

#include "fs/CopyLayout.h"
#include "fs/FileSystem.h"
#include "text/Cp1251.h"
#include "text/SizeText.h"

#include <zim/archive.h>
#include <zim/writer/creator.h>
#include <zim/writer/item.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace kelvo;

namespace {

struct TFolderSize {
    std::uint64_t Files = 0;
    std::uint64_t Bytes = 0;
};

TFolderSize SizeOf(const QString& folder)
{
    TFolderSize size;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++size.Files;
        size.Bytes += static_cast<std::uint64_t>(it.fileInfo().size());
    }
    return size;
}

double Mebibytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// libzim alone: every page of the folder (the section folders' and the
// root's HTML files, converted to UTF-8) with libzim's own HTML indexer,
// and every file of the picture folder but the records, as libzim's file
// items; the same language and threads as kelvo32 --zim.
int LibzimAlone(const QString& folder, const QString& file)
{
    const QStringList records{PictureRecordName, LibraryRecordName, LibraryNoteName, SearchRecordName};
    zim::writer::Creator creator;
    creator.configIndexing(true, "rus");
    creator.startZimCreation(QFile::encodeName(file).toStdString());
    std::uint64_t pages = 0;
    std::uint64_t files = 0;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        if (top == QLatin1String(SearchFolderName.data()) || records.contains(it.fileName()))
            continue;
        if (relative.startsWith(QLatin1String(PictureFolderName.data()) + QLatin1Char('/'))) {
            creator.addItem(std::make_shared<zim::writer::FileItem>(
                relative.toStdString(), "image/gif", "", zim::writer::Hints{}, QFile::encodeName(path).toStdString()));
            ++files;
        } else if (relative.endsWith(QLatin1String(".html"))) {
            std::string html;
            AppendUtf8FromCp1251(html, ReadWholeFile(path, MaxPageFileSize).value_or(std::string()));
            for (std::size_t at = html.find("windows-1251"); at != std::string::npos; at = html.find("windows-1251"))
                html.replace(at, 12, "utf-8");
            creator.addItem(zim::writer::StringItem::create(relative.toStdString(), "text/html", "",
                                                            zim::writer::Hints{{zim::writer::FRONT_ARTICLE, 1}}, html));
            ++pages;
        }
    }
    creator.setMainPath("index.html");
    std::cout.rdbuf(nullptr); // libzim's words while it finishes
    creator.finishZimCreation();
    std::fprintf(stderr, "libzim alone: %llu pages, %llu other files\n", static_cast<unsigned long long>(pages),
                 static_cast<unsigned long long>(files));
    return 0;
}

bench::TChildFigures Measured(const QStringList& command)
{
    QProcess measure;
    measure.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    measure.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--measure")} + command);
    measure.waitForFinished(-1);
    return bench::ChildFigures(measure);
}

void PrintZim(const char* who, const QString& file, const bench::TChildFigures& figures)
{
    const zim::Archive archive(QFile::encodeName(file).toStdString());
    std::printf("%-26s %8.1f s  peak %7.1f MiB  %7.1f MiB  %6u entries  %6u front articles  exit %d\n", who,
                figures.Wall, static_cast<double>(figures.PeakKilobytes) / 1024.0,
                Mebibytes(static_cast<std::uint64_t>(QFileInfo(file).size())), archive.getEntryCount(),
                archive.getArticleCount(), figures.ExitCode);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.value(1) == QLatin1String("--measure"))
        return bench::MeasureChild(arguments.mid(2));
    if (arguments.value(1) == QLatin1String("--libzim-alone"))
        return LibzimAlone(arguments.value(2), arguments.value(3));

    const int numbers = arguments.size() > 1 ? arguments[1].toInt() : 50000;
    bench::TBenchScratch scratch;
    const QString folder = arguments.size() > 2 ? QDir(arguments[2]).absolutePath()
                                                : scratch.FilePath(QStringLiteral("copy"));
    if (FolderArticles(folder).empty()) {
        QProcess site;
        const QString address = bench::StartDemoSiteProgram(site, QStringLiteral(KELVO_DEMO_SITE_PROGRAM));
        if (address.isEmpty())
            return 1;
        QElapsedTimer made;
        made.start();
        QProcess run;
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QStringLiteral(KELVO32_CLI_PROGRAM),
                  {"--site", address, "--from", "1", "--to", QString::number(numbers), "--dir", folder, "--sections",
                   "creo,news,skazki,polemika,sport,ask,politsru,books,movie,fzr", "--pictures", "gif,jpg,png",
                   "--quiet"});
        run.waitForFinished(-1);
        site.terminate();
        site.waitForFinished();
        std::printf("copy of numbers 1 to %d made by kelvo32-cli in %.1f s (exit %d)\n", numbers,
                    static_cast<double>(made.elapsed()) / 1000.0, run.exitCode());
    }
    const TFolderSize size = SizeOf(folder);
    std::printf("folder %s: %zu articles, %llu files, %.1f MiB\n", qPrintable(folder), FolderArticles(folder).size(),
                static_cast<unsigned long long>(size.Files), Mebibytes(size.Bytes));

    // A first copy warms the page cache for every side alike.
    const QString copied = scratch.FilePath(QStringLiteral("cp"));
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), folder, copied});
    QDir(copied).removeRecursively();
    const bench::TChildFigures cp = Measured({QStringLiteral("cp"), QStringLiteral("-r"), folder, copied});
    QDir(copied).removeRecursively();
    std::printf("%-26s %8.1f s  peak %7.1f MiB\n", "cp -r of the folder", cp.Wall,
                static_cast<double>(cp.PeakKilobytes) / 1024.0);

    const QString alone = scratch.FilePath(QStringLiteral("alone.zim"));
    const bench::TChildFigures libzim = Measured(
        {QCoreApplication::applicationFilePath(), QStringLiteral("--libzim-alone"), folder, alone});
    PrintZim("libzim alone", alone, libzim);
    QFile::remove(alone);

    const QString written = scratch.FilePath(QStringLiteral("kelvo.zim"));
    const bench::TChildFigures kelvo = Measured({QStringLiteral(KELVO32_CLI_PROGRAM), QStringLiteral("--zim"), written,
                                                 QStringLiteral("--dir"), folder, QStringLiteral("--quiet")});
    PrintZim("kelvo32-cli --zim", written, kelvo);
    const double bare = cp.Wall + libzim.Wall;
    std::printf("kelvo32-cli --zim takes %.2f x (cp -r + libzim alone = %.1f s); the ZIM is %.0f %% of the folder\n",
                kelvo.Wall / bare, bare,
                100.0 * static_cast<double>(QFileInfo(written).size()) / static_cast<double>(size.Bytes));
    return 0;
}
