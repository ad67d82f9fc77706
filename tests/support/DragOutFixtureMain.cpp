// The drag-out handle in a real window for the tests under Xvfb: a 640 x 300
// window at the screen's origin with the handle at (20, 20, 130 x 36), a drop
// target that copies at (300, 20, 300 x 120) and one that refuses at
// (300, 160, 300 x 120). The handle hands out the file named by the first
// argument. Standard output, one line each: "ready", "focus <0|1> <0|1> <ms>"
// (ms since the press), "drop <formats> <urls>" for each accepted drop.
#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotateContentDraggingViewDelegate.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {
void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

struct Owner : AnnotateContentDraggingViewDelegate
{
    QUrl file;
    QElapsedTimer clock;
    void imageForDraggingViewWithCompletion(const std::function<void(const QUrl& file)>& completion) override
    {
        clock.start();
        completion(file);
    }
    void toggleWindowFocus(bool focus, bool close) override
    {
        answer(QStringLiteral("focus %1 %2 %3").arg(int(focus)).arg(int(close)).arg(clock.elapsed()));
    }
};

class DropTarget : public QWidget
{
public:
    DropTarget(bool accepts, QWidget* parent) : QWidget(parent), m_accepts(accepts)
    {
        setAcceptDrops(accepts);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, accepts ? Qt::darkGreen : Qt::darkRed);
        setPalette(palette);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (m_accepts && event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        }
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override
    {
        QStringList urls;
        for (const QUrl& url : event->mimeData()->urls())
            urls.append(url.toString());
        answer(QStringLiteral("drop %1 %2")
                   .arg(event->mimeData()->formats().join(QLatin1Char(',')), urls.join(QLatin1Char(','))));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    bool m_accepts;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Owner owner;
    owner.file = QUrl::fromLocalFile(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 640, 300);
    auto* handle = new AnnotateContentDraggingView(&owner, &window);
    handle->setGeometry(20, 20, 130, 36);
    (new DropTarget(true, &window))->setGeometry(300, 20, 300, 120);
    (new DropTarget(false, &window))->setGeometry(300, 160, 300, 120);
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[256];
        const ssize_t read = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (read <= 0 || QByteArray(line, int(read)).startsWith("quit"))
            app.quit();
    });
    QTimer::singleShot(300, &app, [] { answer(QStringLiteral("ready")); });
    return app.exec();
}
