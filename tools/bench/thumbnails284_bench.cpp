// Makes 284-point thumbnails of the files named on the command line, one
// after the other, through KivraThumbnailGenerator. Used by
// tools/bench/thumbnails284.sh; not a test.
//
// Usage: thumbnails284_bench <file>...
// Prints: milliseconds, thumbnails made
#include "dropsui/client/KivraThumbnailGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QElapsedTimer clock;
    clock.start();
    // With KIVRA_BENCH_THUMBNAILS naming a folder, each thumbnail is saved
    // there (as <file name>.png) to be looked at.
    const QString saveFolder = qEnvironmentVariable("KIVRA_BENCH_THUMBNAILS");
    int made = 0;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QImage thumbnail = KivraThumbnailGenerator::thumbnailFrom(QUrl::fromLocalFile(path));
        if (thumbnail.isNull())
            continue;
        ++made;
        if (!saveFolder.isEmpty())
            thumbnail.save(saveFolder + QLatin1Char('/') + QFileInfo(path).fileName() +
                           QStringLiteral(".png"));
    }
    std::printf("%lld %d\n", static_cast<long long>(clock.elapsed()), made);
    return 0;
}
