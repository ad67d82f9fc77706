// Times opening a cached drop in the annotation editor until its first picture
// is painted, the way the editor opens a drop whose file is in the local cache:
// for a picture the canvas's first paint, for a movie the trim editor's first
// frame (the player's first video frame or the previewer's still, whichever
// comes first). Used by tools/bench/annotate_open.sh; not a test.
// Usage: annotate_open_bench <picture.png | movie.mp4>
// Prints: the milliseconds until the window shows and until it painted.
#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/editor/AnnotateWindowController.h"
#include "annotate/editor/VeskAnnotateManager.h"
#include "drops/VSKDrop.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWidget>

#include <cstdio>

namespace {
// Notes the first paint of a canvas view anywhere in the application.
class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<AnnotateCanvasView*>(watched))
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: annotate_open_bench <picture.png>\n");
        return 2;
    }
    PaintWatcher watcher;
    app.installEventFilter(&watcher);
    VeskAnnotateManager::registerAnnotateDefaults();
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(QStringLiteral("bench"));
    drop->setName(QFileInfo(path).fileName());
    drop->setLocalURL(QUrl::fromLocalFile(path));
    const bool movie = QFileInfo(path).suffix().compare(QStringLiteral("mp4"), Qt::CaseInsensitive) == 0;
    bool framePainted = false;
    bool frameWatched = false;
    // Receives the previewer's signal by name.
    QAction frameSignal;
    QObject::connect(&frameSignal, &QAction::triggered, &app, [&framePainted] { framePainted = true; });

    QElapsedTimer clock;
    clock.start();
    qint64 shownMs = -1;
    VeskAnnotateManager& manager = VeskAnnotateManager::sharedManager();
    manager.openAnnotate(drop, false);
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const auto entries = manager.currentOpenedDrops();
        QWidget* window =
            entries.isEmpty() || !entries.first().window ? nullptr : entries.first().window->window();
        if (shownMs < 0 && window && window->isVisible())
            shownMs = clock.elapsed();
        if (movie && window && !frameWatched) {
            // The trim editor's player and previewer, once the window holds them.
            // (The previewer lives in the video editor module: it is found by its class name.)
            const auto players = window->findChildren<QVideoWidget*>();
            QList<QObject*> previewers;
            for (QObject* child : window->findChildren<QObject*>())
                if (child->inherits("VeskPreviewerView"))
                    previewers << child;
            if (!players.isEmpty() || !previewers.isEmpty()) {
                frameWatched = true;
                for (QVideoWidget* player : players)
                    QObject::connect(player->videoSink(), &QVideoSink::videoFrameChanged, &app,
                                     [&framePainted](const QVideoFrame& frame) {
                                         if (frame.isValid())
                                             framePainted = true;
                                     });
                for (QObject* previewer : previewers)
                    QObject::connect(previewer, SIGNAL(frameShown(qint64)), &frameSignal, SLOT(trigger()));
            }
        }
        if ((movie ? framePainted : watcher.painted) || clock.elapsed() > 60000)
            app.quit();
    });
    poll.start();
    app.exec();
    const bool painted = movie ? framePainted : watcher.painted;
    std::printf("%lld %lld %s\n", static_cast<long long>(shownMs), static_cast<long long>(clock.elapsed()),
                painted ? "painted" : "not-painted");
    return painted ? 0 : 1;
}
