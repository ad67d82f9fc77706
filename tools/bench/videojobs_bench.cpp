// Runs one video job for tools/bench/videojobs.sh; not a test.
// Usage:
//   videojobs_bench gif <movie> <width>                      the movie becomes <movie>.gif
//   videojobs_bench cut <movie> <left ms> <right ms> <end ms>  a cut of the middle
// Prints the milliseconds from scheduling to the completion, the resident
// memory before the job and the peak during it (kB), and the result.
#include "ProcessStatus.h"
#include "foundation/VeskPreferences.h"
#include "video/VeskConvertMp4ToGifManager.h"
#include "video/VeskTrimVideoJobManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: videojobs_bench gif <movie> <width> | cut <movie> <left> <right> <end>\n");
        return 2;
    }
    // The registered defaults (the application registers them at launch):
    // GIFs at 6 frames per second.
    VeskPreferences::setRecordQuality(1);
    VeskPreferences::setRecordVideoQuality(1);
    QMutex lock;
    QUrl result;
    bool done = false;
    const auto completion = [&](const QUrl& output) {
        QMutexLocker locker(&lock);
        result = output;
        done = true;
    };

    // Peak resident memory counts from here (writing 5 resets the high-water mark).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const long idleKb = processStatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    VeskConvertMp4ToGifManager gifs;
    VeskTrimVideoJobManager edits;
    const QUrl movie = QUrl::fromLocalFile(args.at(2));
    if (args.at(1) == QLatin1String("gif")) {
        gifs.processVideo(movie, args.at(3).toLongLong(), false, completion);
    } else if (args.size() >= 6) {
        const qint64 left = args.at(3).toLongLong();
        const qint64 right = args.at(4).toLongLong();
        edits.processVideo(movie, {0, left}, VeskTimeRange::fromStartToEnd(right, args.at(5).toLongLong()),
                           true, completion);
    } else {
        return 2;
    }
    const QDeadlineTimer deadline(std::chrono::minutes(30));
    for (;;) {
        {
            QMutexLocker locker(&lock);
            if (done)
                break;
        }
        if (deadline.hasExpired())
            return 3;
        QThread::msleep(5);
    }
    const qint64 elapsed = timer.elapsed();
    std::printf("%lld %ld %ld %s\n", static_cast<long long>(elapsed), idleKb, processStatusKb("VmHWM:"),
                result.isEmpty() ? "failed" : qPrintable(result.toLocalFile()));
    return result.isEmpty() ? 1 : 0;
}
