// Store updates of the collections tab: 500 collections, one of them
// expanded with 200 drops, each update reloading the table (rows made anew)
// and repainting it; the peer refills a plain QListWidget with the same
// names and repaints it. Used by tools/bench/collections_update.sh; not a
// test.
//
// Usage: collections_update_bench [collections] [drops] [updates] [picture]
// With a picture path, the tab as it stands after the updates is saved there
// (to compare its look between builds).
// Prints: collections drops updates tab-ms peer-ms
#include "drops/VSKDrop.h"
#include "dropsui/client/CollectionsController.h"
#include "mainwindow/collections/CollectionsTabContentView.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QVariantAnimation>

#include <cstdio>

namespace {
VSKDropRef makeDrop(int index)
{
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(QStringLiteral("d%1").arg(index));
    drop->setName(QStringLiteral("Screenshot %1.png").arg(index));
    return drop;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500;
    const int dropCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    const int updates = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 50;
    // No account and no reachable service: the tab's own fetch ends at once.
    VSKAPIv5::shared().setBaseURL(QStringLiteral("http://127.0.0.1:9"));

    QList<VSKDropRef> collections;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        VSKDropRef collection = VSKDrop::create();
        collection->setIsCollection(true);
        collection->setSlug(QStringLiteral("c%1").arg(i, 4, 10, QLatin1Char('0')));
        collection->setName(QStringLiteral("Collection %1").arg(i, 4, 10, QLatin1Char('0')));
        QList<VSKDropRef> drops;
        if (i == count / 2) {
            for (int d = 0; d < dropCount; ++d)
                drops << makeDrop(d);
        }
        collection->setNumberOfItems(quint64(drops.size()));
        collection->setDropsInCollection(drops);
        collections << collection;
        names << collection->name();
    }
    CollectionsController::shared().setCollections(collections);

    CollectionsTabContentView tab;
    tab.resize(400, 600);
    tab.show();
    // The tab's own fetch fails (nothing listens there); wait for its end.
    QElapsedTimer wait;
    wait.start();
    while (tab.collectionCountLabel()->text().isEmpty() && wait.elapsed() < 30000)
        settle();
    settle();
    tab.tableView()->clickRow(count / 2);
    while (tab.scrollAnimation() && wait.elapsed() < 10000)
        settle();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < updates; ++i) {
        NotificationCenter::defaultCenter().post(CollectionsController::DidUpdateCollectionsNotification);
        tab.repaint();
        settle();
    }
    const qint64 tabMs = timer.elapsed();
    if (argc > 4 && !tab.grab().save(QString::fromLocal8Bit(argv[4])))
        std::fprintf(stderr, "could not save the picture of the tab\n");

    QListWidget peer;
    peer.resize(400, 600);
    peer.show();
    settle();
    timer.restart();
    for (int i = 0; i < updates; ++i) {
        peer.clear();
        peer.addItems(names);
        peer.repaint();
        settle();
    }
    const qint64 peerMs = timer.elapsed();
    std::printf("%d %d %d %lld %lld\n", count, dropCount, updates, static_cast<long long>(tabMs),
                static_cast<long long>(peerMs));
    return 0;
}
