// Times the annotation export the way the editor runs it. Used by
// tools/bench/annotate_flatten.sh and tools/bench/annotate_gif.sh; not a test.
// Usage: annotate_bench flatten <in.ppm> <out.png>   (200 graphics, 20 spotlights, 20 pixelate areas)
//        annotate_bench gif <in.gif> <out.gif>        (a handful of graphics on every frame)
// Prints: total, read, render and write seconds, and the peak resident size in kB.
#include "ProcessStatus.h"

#include "annotate/canvas/Document.h"
#include "annotate/export/GifImage.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Highlighter.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/OverlayCircle.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/ShapeRectangle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

namespace {

// Builds a repeatable set of graphics, lays them on a picture or a GIF in a Document, and times
// reading, export and writing with one running clock. Each graphic is created at a point and sized
// through its creation handle, as a drag would do, then handed as a raw pointer to the document,
// since nothing here deletes it. The defaults are registered before the first graphic is made, and
// the document gets its image before its graphics.
template <class T> Graphic* dragOut(const QPointF& from, const QPointF& to)
{
    auto graphic = Graphic::createAtPoint<T>(from, nullptr);
    // A negative handle marks a stroke, which is fed twelve absolute points with a zero delta:
    // from (0, 0) to (120, 60) the first is (10, 5) and the last (120, 60).
    const int handle = graphic->creationSizingHandle();
    if (handle < 0) {
        // A stroke: a few points along the way.
        for (int i = 1; i <= 12; ++i)
            graphic->resizeByMovingHandle(handle, QPointF(), from + (to - from) * (i / 12.0));
    } else {
        graphic->resizeByMovingHandle(handle, to - from, to);
    }
    return graphic.release();
}

// The two special counts are part of count, not added to it. With 200, 20 and 20, indexes 0 to 19
// become pixelate areas, 20 to 39 alternate between the two overlays, and 40 to 199 cycle through
// six kinds, starting at 40 % 6 = 4, a Highlighter.
QList<Graphic*> graphicsFor(const QSizeF& size, int count, int spotlights, int pixelates)
{
    // The fixed seed repeats the same sequence of draws, so runs on the same size of picture can
    // be compared.
    QRandomGenerator random(7);
    const auto point = [&] {
        return QPointF(random.bounded(size.width() * 0.9), random.bounded(size.height() * 0.9));
    };
    // The end lies right of and below the start, by at least 40 and 30. On a width of 1000 the
    // start stays below 900 and the offset below 120, so a graphic can reach slightly past the
    // edge.
    const auto near = [&](const QPointF& p) {
        return p +
               QPointF(40 + random.bounded(size.width() * 0.08), 30 + random.bounded(size.height() * 0.08));
    };
    QList<Graphic*> graphics;
    for (int i = 0; i < count; ++i) {
        const QPointF from = point();
        const QPointF to = near(from);
        if (i < pixelates)
            graphics << dragOut<Pixelate>(from, to);
        else if (i < pixelates + spotlights)
            graphics << (i % 2 ? dragOut<OverlayCircle>(from, to) : dragOut<OverlayRectangle>(from, to));
        else
            switch (i % 6) {
            case 0:
                graphics << dragOut<ArrowNormal>(from, to);
                break;
            case 1:
                graphics << dragOut<ShapeRectangle>(from, to);
                break;
            case 2:
                graphics << dragOut<ShapeCircle>(from, to);
                break;
            case 3:
                graphics << dragOut<Pen>(from, to);
                break;
            case 4:
                graphics << dragOut<Highlighter>(from, to);
                break;
            default:
                graphics << dragOut<ArrowLine>(from, to);
                break;
            }
    }
    return graphics;
}

double seconds(qint64 nanoseconds)
{
    return nanoseconds / 1e9;
}

// Empty data fails before the file is opened, so an empty export leaves an existing output
// untouched; a short write counts as failure too.
bool writeFile(const char* path, const QByteArray& data)
{
    QFile file(QString::fromLocal8Bit(path));
    return !data.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 4 || (std::strcmp(argv[1], "flatten") != 0 && std::strcmp(argv[1], "gif") != 0)) {
        std::fprintf(stderr, "usage: annotate_bench flatten|gif <in> <out>\n");
        return 2;
    }
    Graphic::registerDefaults();
    const bool gif = std::strcmp(argv[1], "gif") == 0;
    QElapsedTimer timer;
    timer.start();
    QFile input(QString::fromLocal8Bit(argv[2]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "annotate_bench: cannot read %s\n", argv[2]);
        return 1;
    }
    Document document;
    QByteArray output;
    qint64 read = 0;
    if (gif) {
        auto image = GifImage::initWithData(input.readAll());
        if (!image) {
            std::fprintf(stderr, "annotate_bench: not a GIF: %s\n", argv[2]);
            return 1;
        }
        // The size is taken first because the move on the next line leaves image null.
        const QSizeF size = image->size();
        document.setImage(std::move(image));
        document.insertGraphics(graphicsFor(size, 8, 0, 0), {0, 1, 2, 3, 4, 5, 6, 7});
        // Making and inserting the graphics counts as read time, so the next span holds just the
        // export call, encoding included.
        read = timer.nsecsElapsed();
        output = document.annotationGifDataForTypeName(QStringLiteral("com.compuserve.gif"));
    } else {
        QImageReader reader(&input);
        const QImage picture = reader.read();
        if (picture.isNull()) {
            std::fprintf(stderr, "annotate_bench: cannot read %s\n", argv[2]);
            return 1;
        }
        document.setImage(std::make_unique<Image>(picture));
        // One index per graphic, matching the 200 asked for below, keeps the list in the order it
        // was built.
        QList<int> indexes;
        for (int i = 0; i < 200; ++i)
            indexes << i;
        document.insertGraphics(graphicsFor(picture.deviceIndependentSize(), 200, 20, 20), indexes);
        read = timer.nsecsElapsed();
        output = document.annotationImageDataForTypeName(QStringLiteral("public.png"));
    }
    const qint64 rendered = timer.nsecsElapsed();
    if (!writeFile(argv[3], output)) {
        std::fprintf(stderr, "annotate_bench: nothing written to %s\n", argv[3]);
        return 1;
    }
    const qint64 total = timer.nsecsElapsed();
    // The three readings come from the same clock, so phases are differences: readings of 0.2, 1.0
    // and 1.1 s print as 1.1 total, 0.2 read, 0.8 render and 0.1 write. The peak covers the whole
    // process, decoding the input included.
    std::printf("%.3f %.3f %.3f %.3f %ld\n", seconds(total), seconds(read), seconds(rendered - read),
                seconds(total - rendered), processStatusKb("VmHWM:"));
    return 0;
}
