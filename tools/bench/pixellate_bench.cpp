// Times pixellating one PNG the way the editor's pixelate graphic does:
// read, blur and pixellate with the given multiplier, write a PNG. Used by
// tools/bench/pixellate.sh; not a test.
// Usage: pixellate_bench <in.png> <out.png> [multiplier]
// Prints: total, read, pixellate and write seconds.
#include "foundation/ui/images/ImageOperations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pixellate_bench <in.png> <out.png> [multiplier]\n");
        return 2;
    }
    const double multiplier = argc > 3 ? std::atof(argv[3]) : 5.12;
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    const QImage image = reader.read();
    const qint64 read = timer.nsecsElapsed();
    if (image.isNull()) {
        std::fprintf(stderr, "pixellate_bench: cannot read %s: %s\n", argv[1],
                     qPrintable(reader.errorString()));
        return 1;
    }
    const QImage pixellated = ImageOperations::pixelateImage(image, multiplier);
    const qint64 filtered = timer.nsecsElapsed();
    QImageWriter writer(QString::fromLocal8Bit(argv[2]), "png");
    if (pixellated.isNull() || !writer.write(pixellated)) {
        std::fprintf(stderr, "pixellate_bench: cannot write %s: %s\n", argv[2],
                     qPrintable(writer.errorString()));
        return 1;
    }
    const qint64 total = timer.nsecsElapsed();
    std::printf("%.3f %.3f %.3f %.3f\n", double(total) / 1e9, double(read) / 1e9,
                double(filtered - read) / 1e9, double(total - filtered) / 1e9);
    return 0;
}
