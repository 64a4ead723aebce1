// A plain main for a fuzz target, for the normal build: feeds the demo-site
// seed pages and then every file of the folders given through the target's
// entry point once.  A broken property aborts, so the test fails.
//
//   kelvo-fuzz-plain-<target> [folder or file]...
#include "DemoSeeds.h"
#include "FuzzSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int Feed(const QByteArray& bytes)
{
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    for (const auto& [name, bytes] : kelvo::fuzz::DemoSeedPages(20)) {
        Feed(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        ++inputs;
    }
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (!QFileInfo::exists(path)) {
            std::fprintf(stderr, "%s: not there, skipped\n", argv[i]);
            continue;
        }
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            files.sort();
        } else {
            files << path;
        }
        for (const QString& file : files) {
            QFile input(file);
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", file.toLocal8Bit().constData());
                return 1;
            }
            std::fprintf(stderr, "%s\n", file.toLocal8Bit().constData());
            Feed(input.readAll());
            ++inputs;
        }
    }
    std::printf("%d inputs passed\n", inputs);
    return 0;
}
