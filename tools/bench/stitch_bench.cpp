// Times the scrolling capture's image work for tools/bench/stitch.sh; not a test.
// Usage:
//   stitch_bench stitch <folder> <last index>   stitches <folder>/0.jpg.. into <folder>/stitched.jpg
//   stitch_bench similarity <a> <b>             likeness of two strips, read from files
//   stitch_bench movement <older> <newer>       how far content moved between two grabs
// Prints the seconds taken (files read included) and the answer.
#include "capture/FrameMovement.h"
#include "capture/ImageSimilarity.h"
#include "capture/ImageStitchJob.h"
#include "capture/PendingImageRead.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: stitch_bench stitch|similarity|movement <a> <b>\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    QString answer;
    if (args.at(1) == QLatin1String("stitch")) {
        ImageStitchJob job(
            {args.at(3).toLongLong(), QUrl::fromLocalFile(QDir(args.at(2)).filePath("stitched.jpg"))},
            ScrollingScreenshotOutputFormat::jpg);
        answer = job.stitchImages() ? QStringLiteral("stitched") : QStringLiteral("failed");
    } else {
        // Both files decoded at once, as the capture reads a pair.
        PendingImageRead secondRead(args.at(3));
        const QImage first(args.at(2));
        const QImage second = secondRead.take();
        if (args.at(1) == QLatin1String("similarity")) {
            answer = QString::number(ImageSimilarity::similarity(first, second));
        } else {
            const auto moved = FrameMovement::measure(first, second);
            answer = moved ? QString::number(*moved) : QStringLiteral("unmeasured");
        }
    }
    std::printf("%.4f %s\n", double(timer.nsecsElapsed()) / 1e9, qPrintable(answer));
    return answer == QLatin1String("failed") ? 1 : 0;
}
