// kelvo-fuzz-seeds <folder> [count]
//
// Writes the seed inputs of the fuzz targets into the folder: demo-site
// pages (count of them, 40 unless given), its "not found" page and its
// stylesheet.
#include "DemoSeeds.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: kelvo-fuzz-seeds <folder> [count]\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt() : 40;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    int written = 0;
    for (const auto& [name, bytes] : kelvo::fuzz::DemoSeedPages(count)) {
        QFile file(folder + QLatin1Char('/') + QString::fromStdString(name));
        if (!file.open(QIODevice::WriteOnly)
            || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("%d seeds in %s\n", written, argv[1]);
    return 0;
}
