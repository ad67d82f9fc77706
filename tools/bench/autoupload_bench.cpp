// Times the screenshot-folder check after a change (listing the folder and
// testing the entries that are new since listening began) and reports the
// memory the watched state of the folder takes. Used by
// tools/bench/autoupload.sh; not a test.
// Usage: autoupload_bench <folder> <runs>
// Prints: <best check seconds> <new entries found> <candidate name> <state kB>
#include "ProcessStatus.h"
#include "platform/desktop/DirectoryWatcher.h"
#include "upload/ScreenshotFileStatus.h"
#include "upload/ScreenshotFolderScan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <limits>
#include <malloc.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: autoupload_bench <folder> <runs>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = QString::fromLocal8Bit(argv[2]).toInt();
    // The entries present when listening began are those older than the
    // stamp file the script made; their names are the watched state.
    const QDateTime start = ScreenshotFileStatus::read(folder + "/.stamp").modificationDate();

    ::malloc_trim(0);
    const long before = processStatusKb("VmRSS:");
    auto watched = std::make_unique<ScreenshotFolderScan::Listing>(ScreenshotFolderScan::list(folder));
    DirectoryWatcher watcher;
    watcher.watchWithPath(folder, [](DirectoryWatcher*) {});
    // Entries made after the stamp were not there at the start.
    QStringList late;
    for (const QString& name : std::as_const(watched->names)) {
        const auto status = ScreenshotFileStatus::read(folder + '/' + name);
        if (!name.startsWith('.') && status.creationDate() > start)
            late << name;
    }
    for (const QString& name : late)
        watched->names.remove(name);
    const long after = processStatusKb("VmRSS:");

    double best = std::numeric_limits<double>::max();
    ScreenshotFolderScan::Result result;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        result = ScreenshotFolderScan::findNewScreenshot(folder, *watched, start, {});
        best = qMin(best, double(timer.nsecsElapsed()) / 1e9);
    }
    std::printf("%.6f %lld %s %ld\n", best,
                qint64(result.unmarkedNames.size() + (result.candidate.isEmpty() ? 0 : 1)),
                qPrintable(QFileInfo(result.candidate).fileName().replace(' ', '_')), after - before);
    return 0;
}
