// Scrolls a drops table of 2,000 rows whose thumbnails are in the image cache,
// and a plain QListView of the same names, step by step with a full repaint
// after each step. Used by tools/bench/droplist.sh; not a test.
//
// Usage: droplist_bench [rows]
// Prints: rows steps table-ms list-ms table-full-repaint-ms list-full-repaint-ms
//         idle-kB after-kB peak-kB row-widgets
#include "ImageCache.h"
#include "ProcessStatus.h"
#include "VSKDrop.h"
#include "VeskDropsTableView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>

#include <cstdio>
#include <vector>

namespace {

QImage thumbnail(int index)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 37 % 360, 160, 200));
    return image;
}

// Scrolls from top to bottom one step at a time; after each step either the
// window's own update (the moved pixels kept, the uncovered strip painted) or
// a full repaint of the view. Answers the milliseconds and the steps.
std::pair<qint64, int> scrollThrough(QAbstractItemView& view, bool fullRepaint)
{
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    const int step = 94 / 3;
    int steps = 0;
    QElapsedTimer timer;
    timer.start();
    for (int value = 0; value <= bar->maximum(); value += step) {
        bar->setValue(value);
        if (fullRepaint)
            view.viewport()->repaint();
        else
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        // What the application's event loop does between two steps.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++steps;
    }
    return {timer.elapsed(), steps};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const long idle = processStatusKb("VmRSS:");

    std::vector<VSKDropRef> drops;
    QStandardItemModel model;
    QStringList names;
    const QDateTime created = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < rows; ++i) {
        VSKDropRef drop = VSKDrop::create();
        drop->setSlug(QStringLiteral("bench%1").arg(i));
        drop->setName(QStringLiteral("Screen Shot %1.png").arg(i));
        drop->setCreatedAt(created);
        drop->setShareURL(QUrl(QStringLiteral("https://share.example.test/bench%1").arg(i)));
        drop->setNumberOfViews(quint64(i % 7));
        // Cached: a file in the drop's folder and its thumbnail in memory.
        QFile file(drop->prepareCacheURL().toLocalFile());
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        ImageCache::shared().setImage(thumbnail(i), drop->folderId());
        auto* item = new QStandardItem(drop->name());
        item->setData(QVariant::fromValue(drop), VeskDropsTableView::DropRole);
        model.appendRow(item);
        names << drop->name();
        drops.push_back(drop);
    }

    VeskDropsTableView table;
    table.resize(420, 600);
    table.setModel(&model);
    table.show();
    QCoreApplication::processEvents();
    scrollThrough(table, true); // warm-up
    const auto [tableMs, steps] = scrollThrough(table, false);
    const auto [tableFullMs, tableFullSteps] = scrollThrough(table, true);
    const long after = processStatusKb("VmRSS:");
    const int widgets = table.cellWidgetCount();
    table.hide();

    QStringListModel plainModel(names);
    QListView plain;
    plain.resize(420, 600);
    plain.setUniformItemSizes(true);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setModel(&plainModel);
    // Rows of the same height, so both scroll the same distance.
    plain.setStyleSheet(QStringLiteral("QListView::item { height: 94px; }"));
    plain.show();
    QCoreApplication::processEvents();
    scrollThrough(plain, true);
    const auto [plainMs, plainSteps] = scrollThrough(plain, false);
    const auto [plainFullMs, plainFullSteps] = scrollThrough(plain, true);

    std::printf("%d %d %lld %lld %lld %lld %ld %ld %ld %d\n", rows, steps, static_cast<long long>(tableMs),
                static_cast<long long>(plainMs), static_cast<long long>(tableFullMs),
                static_cast<long long>(plainFullMs), idle, after, processStatusKb("VmHWM:"), widgets);
    return tableFullSteps == steps && plainFullSteps == plainSteps && plainSteps == steps ? 0 : 1;
}
