// Scrolls the drops list (its controller over the drops collection, the item
// model and the table) with 2,000 drops whose thumbnails are in the image
// cache, and a plain QListView of the same names, step by step with a full
// repaint after each. Used by tools/bench/dropslist.sh; not a test.
//
// Usage: dropslist_bench [rows]
// Prints: rows steps list-ms plain-ms idle-kB after-kB peak-kB plain-steps
//         list-cpu-ms plain-cpu-ms
// (the last two: the main thread's processor time over the same steps, which
// a busy machine disturbs far less than the time on the clock)
#include "ProcessStatus.h"
#include "drops/VSKDrop.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/VeskDropsController.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "foundation/ui/images/ImageCache.h"
#include "service/VSKAPIv5.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <ctime>

namespace {

QImage thumbnail(int index)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 37 % 360, 160, 200));
    return image;
}

// The calling thread's processor time in µs.
qint64 threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct Scroll
{
    qint64 ms;
    int steps;
    qint64 cpuMs;
};

Scroll scrollThrough(QAbstractItemView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    const int step = 94 / 3;
    int steps = 0;
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuStart = threadCpuMicroseconds();
    for (int value = 0; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++steps;
    }
    return {timer.elapsed(), steps, (threadCpuMicroseconds() - cpuStart) / 1000};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    // No service: the list's own first fetch fails at once on a closed port.
    VSKAPIv5::shared().setBaseURL(QStringLiteral("http://127.0.0.1:9"));
    const long idle = processStatusKb("VmRSS:");

    QList<VSKDropRef> drops;
    QStringList names;
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < rows; ++i) {
        VSKDropRef drop = VSKDrop::create();
        drop->setSlug(QStringLiteral("bench%1").arg(i));
        drop->setName(QStringLiteral("Screen Shot %1.png").arg(i));
        drop->setCreatedAt(newest.addSecs(-i));
        drop->setShareURL(QUrl(QStringLiteral("https://share.example.test/bench%1").arg(i)));
        drop->setNumberOfViews(quint64(i % 7));
        QFile file(drop->prepareCacheURL().toLocalFile());
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        ImageCache::shared().setImage(thumbnail(i), drop->folderId());
        drops << drop;
        names << drop->name();
    }

    VeskDropsController list(VeskDropsListTypeDrops);
    list.resize(420, 600);
    list.show();
    DropsController::shared().drops()->replaceDrops(drops);
    QElapsedTimer settle;
    settle.start();
    while (list.numberOfRowsInTableView() < rows && settle.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    scrollThrough(*list.tableView()); // warm-up
    const auto [listMs, steps, listCpuMs] = scrollThrough(*list.tableView());
    const long after = processStatusKb("VmRSS:");
    list.hide();

    QStringListModel plainModel(names);
    QListView plain;
    plain.resize(420, 600);
    plain.setUniformItemSizes(true);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setModel(&plainModel);
    plain.setStyleSheet(QStringLiteral("QListView::item { height: 94px; }"));
    plain.show();
    QCoreApplication::processEvents();
    scrollThrough(plain);
    const auto [plainMs, plainSteps, plainCpuMs] = scrollThrough(plain);

    std::printf("%d %d %lld %lld %ld %ld %ld %d %lld %lld\n", list.numberOfRowsInTableView(), steps,
                static_cast<long long>(listMs), static_cast<long long>(plainMs), idle, after,
                processStatusKb("VmHWM:"), plainSteps, static_cast<long long>(listCpuMs),
                static_cast<long long>(plainCpuMs));
    return 0;
}
