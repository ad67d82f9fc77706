// An annotation canvas in a real window for the tests under Xvfb: a 600 x 400
// picture in a 900 x 700 window at the screen's origin. Commands on standard
// input, one a line: "tool <n>", "state", "export <path>", "flatten <path>",
// "quit". Answers go to standard output, one line each.
#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateImageView.h"
#include "annotate/canvas/AnnotateScrollView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/export/Export.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/Text.h"

#include <QApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {
void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// The gradient runs along the diagonal from the top left to the bottom right, and its opaque fill
// covers every pixel, so the uninitialised memory of a new QImage never shows.
QImage picture()
{
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 600, 400);
    gradient.setColorAt(0, QColor(30, 120, 200));
    gradient.setColorAt(1, QColor(240, 220, 90));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// The graphics painted straight over the picture, in its own points: the
// model's flattening, independent of the export path.
QImage flatten(const Document& document, const QSizeF& imageView)
{
    const Image* base = document.image();
    // The picture is converted into an image of its own, so painting over it leaves the document's
    // picture as it was.
    QImage out = base->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSizeF size = base->size();
    // Graphics are placed in the image view, where the picture sits centred. A view of 700 x 500
    // round a picture of 600 x 400 gives (-50, -50), which takes a graphic at (50, 50) to the
    // picture's corner.
    const QPointF offset(-(imageView.width() - size.width()) / 2, -(imageView.height() - size.height()) / 2);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    // Turns the painter's y axis upwards: the origin moves to the bottom edge and the negative
    // scale counts up from there. For 600 x 400 pixels and points, (0, 0) lands on pixel row 400
    // and (0, 400) on row 0. The scale also covers a picture with more pixels than points.
    painter.translate(0, out.height());
    painter.scale(out.width() / size.width(), -out.height() / size.height());
    painter.translate(offset);
    for (const Graphic* graphic : document.graphics()) {
        // Each graphic starts from the same transform and pen, whatever the one before it changed.
        painter.save();
        graphic->drawContents(painter, nullptr, false, false);
        painter.restore();
    }
    return out;
}
} // namespace

// Builds the window and joins its parts, then leaves the work to two callbacks of the event loop:
// one sends the ready line once the loop runs, the other carries out commands as input arrives.
// Both capture main's locals by reference, which holds because exec() returns before those locals
// go.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Graphic::registerDefaults();
    Export::registerDefaults();
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 900, 700);
    auto* controller = new AnnotateWindowCore(&window);
    // Lives on the stack although it gets the window as parent below. Being declared after the
    // window it is destroyed first and leaves the window's children, so it is not deleted twice.
    VSKAnnotationToolPicker picker;
    Document document;
    document.readImage(picture(), QStringLiteral("Canvas"), {}, 0, false, false);
    AnnotationCanvasViewController canvas;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas.view());
    // The picker builds its segments once it has a parent; it stays hidden.
    picker.setParent(&window);
    picker.hide();
    controller->setAnnotationToolPicker(&picker);
    controller->setDocument(&document);
    controller->setCanvasViewController(&canvas);
    window.show();
    canvas.setDocument(&document);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Keeps the unfinished end of a read until the rest of its line comes.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input and a negative value an error. Either ends the program, so it
        // does not outlive a test that closes the pipe.
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, int(got));
        // One read may bring several commands or part of one: "state\nto" answers the state now
        // and leaves "to" for the next read.
        while (pending.contains('\n')) {
            const int end = int(pending.indexOf('\n'));
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QString command = line.section(QLatin1Char(' '), 0, 0);
            // Takes everything after the first space, so a path may itself hold spaces: "export
            // /tmp/a b.png" gives "/tmp/a b.png".
            const QString argument = line.section(QLatin1Char(' '), 1);
            if (command == QLatin1String("tool")) {
                // An argument that is not a number counts as tool 0, and the answer is "ok"
                // whichever number was given.
                picker.setCurrentTool(argument.toInt());
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("state")) {
                QStringList parts;
                for (const Graphic* graphic : document.graphics()) {
                    QString part = QString::fromLatin1(graphic->metaObject()->className());
                    if (const auto* text = qobject_cast<const Text*>(graphic))
                        part += QLatin1Char(':') + text->contents();
                    parts << part;
                }
                const QSizeF size = document.image()->size();
                // A single text reading Hi on a 600 x 400 picture gives "state 600x400 Text:Hi".
                // Without graphics the line ends in the space after the size.
                answer(QStringLiteral("state %1x%2 %3")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(parts.join(',')));
            } else if (command == QLatin1String("export")) {
                canvas.resizeCrop();
                document.exportSettings().setFileType(Export::TypePNG);
                // Filled by the completion and read straight after the call, so the answer depends
                // on the completion running before the call returns. If it stays empty, the answer
                // is "failed".
                QString written;
                document.exportSettings().writeExportedDataToURL(
                    QUrl::fromLocalFile(argument), [&](const QUrl& url) { written = url.toLocalFile(); });
                answer(written.isEmpty() ? QStringLiteral("failed") : QStringLiteral("ok"));
            } else if (command == QLatin1String("flatten")) {
                const bool saved = flatten(document, canvas.imageView()->frameSize()).save(argument, "PNG");
                answer(saved ? QStringLiteral("ok") : QStringLiteral("failed"));
            } else if (command == QLatin1String("quit")) {
                // Only asks the loop to end: lines already read are still carried out. This
                // command sends no answer, and neither does an unknown one, so a test must not
                // wait for a line after either.
                app.quit();
            }
        }
    });
    // Waits for the loop to start, so the position is read from a window already shown. The line
    // gives the canvas's screen origin, its height in points and the magnification, from which a
    // test can work out where to click.
    QTimer::singleShot(0, &app, [&] {
        canvas.viewDidAppear();
        window.activateWindow();
        const QPoint origin = canvas.canvasView()->mapToGlobal(QPoint(0, 0));
        answer(QStringLiteral("ready %1 %2 %3 %4")
                   .arg(origin.x())
                   .arg(origin.y())
                   .arg(canvas.canvasView()->pointSize().height())
                   .arg(canvas.scrollView()->magnification()));
    });
    return app.exec();
}
