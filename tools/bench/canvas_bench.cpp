// Times the annotation canvas on a 2560 x 1440 picture with 300 graphics (10
// spotlights, 20 pixelate areas, 50 pen strokes, 30 texts, the rest arrows,
// lines, highlighter bars, rectangles and ovals): a full repaint against painting
// the bare picture in the same widget, and one drag event on an arrow (its
// repaint included) against the full repaint. Prints one line:
//   bare <ms> full <ms> drag <ms>   (medians per repaint)
#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/ArrowLine.h"
#include "annotate/graphics/ArrowNormal.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Highlighter.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/OverlayRectangle.h"
#include "annotate/graphics/Pen.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/ShapeCircle.h"
#include "annotate/graphics/ShapeRectangle.h"
#include "annotate/graphics/Text.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {
// Shows a window with a live canvas, fills its document with seeded random graphics, then times
// repaints and synthetic mouse drags on that one view. Because the measurements share the view,
// their order counts: the full repaint comes first, the graphics are detached for the bare one,
// and they are attached again before the drag. Each timed step ends by processing events, so the
// paint it asks for falls inside the measured span.
template <class T> Graphic* shaped(QWidget* window, QPointF from, QPointF to)
{
    auto graphic = Graphic::createAtPoint<T>(from, window);
    int handle = graphic->creationSizingHandle();
    handle = graphic->resizeByMovingHandle(handle, to - from, to);
    return graphic.release();
}

// Takes a copy, since sorting reorders it, and needs at least one value. An even count gives the
// upper middle, so 1, 2, 3, 4 yields 3; the 15 runs used here yield the eighth smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The step receives the run number from 0, which the drag uses to move on each time. Runs must be
// at least 1, or the median has nothing to read.
template <class Step> double timed(int runs, Step&& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        step(i);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(times);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Graphic::registerDefaults();
    QImage base(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner scope ends the painter before base is copied into the document's image. The
        // fill covers every pixel, which matters because a new QImage starts uninitialised.
        QPainter painter(&base);
        QLinearGradient gradient(0, 0, 2560, 1440);
        gradient.setColorAt(0, QColor(20, 90, 160));
        gradient.setColorAt(1, QColor(230, 210, 120));
        painter.fillRect(base.rect(), gradient);
    }
    QWidget window;
    window.resize(2560, 1440 + 185);
    auto* controller = new AnnotateWindowCore(&window);
    VSKAnnotationToolPicker picker;
    Document document;
    document.setImage(std::make_unique<Image>(base));
    AnnotationCanvasViewController canvas;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas.view());
    controller->setAnnotationToolPicker(&picker);
    controller->setDocument(&document);
    controller->setCanvasViewController(&canvas);
    window.show();
    canvas.setDocument(&document);
    canvas.viewDidAppear();
    app.processEvents();

    // A fixed seed repeats the same draws on each run. Starts keep at least 100 from the edges,
    // but offsets reach 150 either way, so an end can fall outside the picture, for example at 100
    // - 150 = -50.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(100, 2400), y(100, 1300), d(-150, 150);
    const auto spot = [&] { return QPointF(x(random), y(random)); };
    QList<Graphic*> graphics;
    for (int i = 0; i < 10; ++i) {
        const QPointF p = spot();
        graphics << shaped<OverlayRectangle>(&window, p, p + QPointF(120, 90));
    }
    for (int i = 0; i < 20; ++i) {
        const QPointF p = spot();
        graphics << shaped<Pixelate>(&window, p, p + QPointF(140, 80));
    }
    for (int i = 0; i < 50; ++i) {
        auto pen = Graphic::createAtPoint<Pen>(spot(), &window);
        // p follows the stroke's last point, so each of the 40 moves can pass both its step, at
        // most 15 per axis, and its absolute target.
        QPointF p = pen->handle(0);
        for (int s = 0; s < 40; ++s) {
            const QPointF next = p + QPointF(d(random) / 10, d(random) / 10);
            pen->resizeByMovingHandle(0, next - p, next);
            p = next;
        }
        graphics << pen.release();
    }
    for (int i = 0; i < 30; ++i) {
        auto text = Graphic::createAtPoint<Text>(spot(), &window);
        text->setContents(QStringLiteral("Label number %1").arg(i));
        graphics << text.release();
    }
    // Bounded by the list's size, not by i: 110 graphics exist already, so 190 are added, 38 of
    // each kind.
    for (int i = 0; graphics.size() < 300; ++i) {
        const QPointF p = spot();
        const QPointF q = p + QPointF(d(random), d(random));
        switch (i % 5) {
        case 0:
            graphics << shaped<ArrowNormal>(&window, p, q);
            break;
        case 1:
            graphics << shaped<ArrowLine>(&window, p, q);
            break;
        case 2:
            graphics << shaped<Highlighter>(&window, p, q);
            break;
        case 3:
            graphics << shaped<ShapeRectangle>(&window, p, q);
            break;
        default:
            graphics << shaped<ShapeCircle>(&window, p, q);
            break;
        }
    }
    // The arrow to drag, on top of its layer.
    Graphic* dragged = shaped<ArrowNormal>(&window, QPointF(1200, 700), QPointF(1350, 760));
    // Inserted one at a time because the proposed index depends on what the document already
    // holds; indexes worked out for a whole batch would ignore its earlier members.
    for (Graphic* graphic : graphics)
        document.insertGraphics({graphic}, {graphic->proposedIndexInGraphics(document.graphics())});
    document.insertGraphics({dragged}, {dragged->proposedIndexInGraphics(document.graphics())});
    app.processEvents();

    AnnotateCanvasView* view = canvas.canvasView();
    const int runs = 15;
    const auto repaintAll = [&](int) {
        // update() just schedules a paint, so without processing events the timing would miss the
        // painting itself.
        view->update();
        app.processEvents();
    };
    // An untimed repaint after each change of content keeps one-off work out of the medians.
    repaintAll(0);
    const double full = timed(runs, repaintAll);
    view->setGraphics(nullptr);
    repaintAll(0);
    const double bare = timed(runs, repaintAll);
    view->setGraphics(&document);
    repaintAll(0);

    // Press on the arrow's body, then time single drag events with their repaint.
    const auto send = [&](QEvent::Type type, QPointF canvasPoint) {
        // The mapping takes a rectangle, so the point travels as the corner of an empty one.
        const QPointF local = view->toWidget(QRectF(canvasPoint, QSizeF())).topLeft();
        // Qt reports a move with no causing button while the left one stays in the held buttons;
        // that pair is what makes it a drag.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, view->mapToGlobal(local), button, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // This is the arrow's midpoint: (1200 + 1350) / 2 = 1275 and (700 + 760) / 2 = 730.
    send(QEvent::MouseButtonPress, QPointF(1275, 730));
    app.processEvents();
    const double drag = timed(runs, [&](int i) {
        // Adding 1 makes even the first event move, to (1278, 732); an event at the press point
        // would change nothing to repaint.
        send(QEvent::MouseMove, QPointF(1275 + 3 * (i + 1), 730 + 2 * (i + 1)));
        app.processEvents();
    });
    // The release lands where the last move ended, (1320, 760), so it adds no further movement.
    send(QEvent::MouseButtonRelease, QPointF(1275 + 3 * runs, 730 + 2 * runs));
    std::printf("bare %.3f full %.3f drag %.3f\n", bare, full, drag);
    return 0;
}
