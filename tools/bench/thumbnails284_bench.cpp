// Makes 284-point thumbnails of the files named on the command line, one
// after the other, through KivraThumbnailGenerator. Used by
// tools/bench/thumbnails284.sh; not a test.
//
// Usage: thumbnails284_bench <file>...
// Prints: milliseconds, thumbnails made
#include "dropsui/client/KivraThumbnailGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    for (int i = 1; i < argc; ++i)
        if (!KivraThumbnailGenerator::thumbnailFrom(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])))
                 .isNull())
            ++made;
    std::printf("%lld %d\n", static_cast<long long>(clock.elapsed()), made);
    return 0;
}
