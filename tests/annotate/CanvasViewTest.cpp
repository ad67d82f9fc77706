/*
 * Checks how the canvas is fitted, centred, zoomed and painted. Two ways of taking a picture
 * matter here: render() calls the canvas's drawing directly on an image, while shown() makes the
 * widget paint itself and grabs the result, including what it kept from earlier paints. The last
 * test edits one canvas step by step and compares it each time with a second host that paints
 * copies of the same graphics from nothing. Edits reach the canvas partly through queued work, so
 * that test settles before it takes a picture.
 */
#include "annotate/AnnotationTestWindow.h"
#include "annotate/CanvasHost.h"

#include "annotate/canvas/AnnotateClipView.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/controls/ZoomOptionsDelegate.h"
#include "annotate/controls/ZoomOptionsView.h"
#include "annotate/controls/ZoomToggle.h"
#include "annotate/export/GifWriter.h"
#include "annotate/graphics/OverlayRectangle.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {
// Keeps the reported magnifications in the order of the calls, so that a test can compare the
// whole sequence.
struct RecordedZoom : ZoomOptionsDelegate
{
    QList<double> chosen;
    void didSelectPercentageWithMagnification(double magnification) override { chosen << magnification; }
};

// Sends the event straight to the widget without a scroll phase, as a plain mouse wheel does. A
// delta of 120 is one notch, and a positive one turns away from the user.
void wheel(QWidget* target, int delta)
{
    const QPointF at(5, 5);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Paints the whole canvas at one pixel to the point, without a paint event of the widget. The
// image has y down, so a test has to turn canvas heights over when it reads a pixel.
QImage render(CanvasHost& host)
{
    FlippedCanvas canvas(host.view()->pointSize().toSize());
    canvas.paint([&](QPainter& painter) { host.view()->drawCanvas(painter, host.view()->bounds()); });
    return canvas.image;
}
} // namespace

TEST(CanvasViewTest, ThePictureOpensFittedToTheWindow)
{
    struct Case
    {
        QSize image;
        double magnification;
    };
    // The window is 1440 x 900. The first picture fits and is not enlarged; the second is limited
    // by its width, 1440 / 3000 = 0.48; the third by its height, for which 715 points are left.
    const Case cases[] = {{{1000, 600}, 1.0}, {{3000, 1000}, 0.48}, {{800, 1200}, 715.0 / 1200}};
    for (const Case& c : cases) {
        CanvasHost host(c.image);
        EXPECT_NEAR(host.canvas.scrollView()->magnification(), c.magnification, 1e-9) << c.image.width();
        // The canvas covers at least the visible area.
        EXPECT_GE(host.view()->pointSize().width(),
                  std::max(c.image.width(), host.canvas.scrollView()->width()));
    }
}

TEST(CanvasViewTest, AnAnimatedGifIsFittedButKeepsItsContainerSize)
{
    GifWriter writer;
    ASSERT_TRUE(writer.open(QSize(3000, 1000)));
    QImage frame(3000, 1000, QImage::Format_RGB32);
    // Two different frames make the file an animation and not a still picture.
    for (const QColor color : {QColor(Qt::red), QColor(Qt::blue)}) {
        frame.fill(color);
        ASSERT_TRUE(writer.addFrame(frame, 100));
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("moving.gif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writer.finish());
    // Closing writes out what is still buffered before the document reads the file by its path.
    file.close();

    CanvasHost host(QSize(), QSize(1440, 900), false);
    ASSERT_TRUE(host.document.readGifFromURL(QUrl::fromLocalFile(path), 0));
    // The host already showed the canvas with an empty document, so the document is set and the
    // view appears once more to be fitted to the loaded GIF.
    host.canvas.setDocument(&host.document);
    host.canvas.viewDidAppear();
    EXPECT_NEAR(host.canvas.scrollView()->magnification(), 0.48, 1e-9);
    // At 0.48 the GIF is 480 high in a window of 900, yet the canvas stays at the GIF's own size
    // and is not stretched to fill the space.
    EXPECT_EQ(host.view()->pointSize(), QSizeF(3000, 1000));
}

TEST(CanvasViewTest, ASmallDocumentStaysCentredAndALargeOneScrolls)
{
    struct Case
    {
        QRectF proposed;
        QSizeF document;
        QPointF origin;
    };
    // On an axis where the document is smaller, the proposed origin is dropped for half the
    // difference: (400 - 800) / 2 = -200. Otherwise it is kept between 0 and document less visible
    // size, so 900 becomes 1000 - 600 = 400. The last row has (400 - 801) / 2 = -200.5, which
    // becomes -201.
    const Case cases[] = {
        {{0, 0, 800, 600}, {400, 300}, {-200, -150}},   // smaller both ways
        {{100, 0, 800, 600}, {1200, 300}, {100, -150}}, // wider, lower: centred vertically only
        {{-50, 900, 800, 600}, {1200, 1000}, {0, 400}}, // larger: kept inside
        {{0, 0, 801, 600}, {400, 300}, {-201, -150}},   // halves away from zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnnotateClipView::constrainBoundsRect(c.proposed, c.document).topLeft(), c.origin)
            << c.document.width();

    CanvasHost host(QSize(200, 100));
    const QRect placed = host.canvas.containerDocumentView()->geometry();
    const QSize visible = host.canvas.scrollView()->viewport()->size();
    EXPECT_EQ(placed.center(), QRect(QPoint(0, 0), visible).center());
}

TEST(CanvasViewTest, ZoomControlsStayWithinTheLimits)
{
    CanvasHost host;
    AnnotateScrollView* scroll = host.canvas.scrollView();
    ZoomToggle toggle;
    // Without a scroll view the toggle has nothing to zoom and must ignore the wheel.
    wheel(&toggle, 120); // no scroll view yet
    EXPECT_EQ(scroll->magnification(), 1.0);
    toggle.setScrollViewCanvas(scroll);
    // Ten notches of 0.1 lead from 1.0 exactly to the upper limit of 2.0.
    for (int i = 0; i < 10; ++i)
        wheel(&toggle, 120);
    EXPECT_DOUBLE_EQ(scroll->magnification(), 2.0);
    // At the limit another notch up is held, and a delta of zero must not count as a step in
    // either direction.
    wheel(&toggle, 120);
    wheel(&toggle, 0);
    EXPECT_DOUBLE_EQ(scroll->magnification(), 2.0);
    wheel(&toggle, -120);
    EXPECT_NEAR(scroll->magnification(), 1.9, 1e-9);
    // A value set directly is held to the lower limit of 0.01 too, not just steps of the wheel.
    scroll->setMagnification(0.001);
    EXPECT_EQ(scroll->magnification(), 0.01);
    // The graphics' stroke widths follow the magnification.
    EXPECT_EQ(host.controller->canvasMagnification(), 0.01);

    struct Case
    {
        double magnification;
        int marked; // 0: none
    };
    // 0.75 belongs to none of the three buttons, so no button may be marked, not even the nearest.
    const Case cases[] = {{0.5, 1}, {1.0, 2}, {2.0, 3}, {0.75, 0}};
    for (const Case& c : cases) {
        ZoomOptionsView popover;
        popover.setCurrentMagnification(c.magnification);
        const QPushButton* buttons[] = {popover.zoom1(), popover.zoom2(), popover.zoom3()};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(popover.isMarked(buttons[i]), c.marked == i + 1) << c.magnification << " " << i;
    }
    ZoomOptionsView popover;
    EXPECT_TRUE(popover.windowFlags().testFlag(Qt::Popup));
    RecordedZoom delegate;
    popover.setDelegate(&delegate);
    for (QPushButton* button : {popover.zoom1(), popover.zoom2(), popover.zoom3(), popover.fitButton()})
        button->click();
    // The fit button reports 0.0, so a delegate has to treat zero as a request to fit and not as a
    // scale.
    EXPECT_EQ(delegate.chosen, (QList<double>{0.5, 1.0, 2.0, 0.0}));
}

TEST(CanvasViewTest, PaintingDimsOnceForAllSpotlightsAndLeavesMarksOffWhatIsBeingEdited)
{
    CanvasHost host;
    host.draw(int(AnnotationTool::spotlightRectangle), QPointF(300, 300), QPointF(400, 400));
    host.draw(int(AnnotationTool::spotlightRectangle), QPointF(600, 300), QPointF(700, 400));
    ASSERT_EQ(host.graphics().size(), 2);
    const QImage dimmed = render(host);
    // White under black at alpha 0.33, once.
    EXPECT_NEAR(qRed(dimmed.pixel(100, 100)), 171, 3);
    EXPECT_EQ(qRed(dimmed.pixel(350, 900 - 350)), 255); // not dimmed inside a spotlight

    Graphic* box = host.draw(int(AnnotationTool::rectangle), QPointF(800, 500), QPointF(900, 600));
    ASSERT_TRUE(box);
    const QImage plain = render(host);
    // The box is selected from here on, so the pictures below that equal the plain one show that
    // its marks were left off.
    host.controller->setSelectionIndexes({host.indexOf(box)});
    const QImage marked = render(host);
    EXPECT_NE(marked, plain);
    host.view()->setCreatingGraphic(box);
    EXPECT_EQ(render(host), plain);
    // Cleared first, so that the next check depends on setText() alone.
    host.view()->setCreatingGraphic(nullptr);
    host.view()->setText(box);
    EXPECT_EQ(render(host), plain);
}

TEST(CanvasViewTest, RepaintsShowEachGraphicAsItIsNowAndAsItPaintedBefore)
{
    CanvasHost host;
    Graphic* box = host.draw(int(AnnotationTool::rectangle), QPointF(100, 100), QPointF(300, 250));
    Graphic* arrow = host.draw(int(AnnotationTool::arrow), QPointF(400, 100), QPointF(600, 300));
    ASSERT_TRUE(box && arrow);
    const QImage live = render(host);
    // (500, 200) is the middle of the arrow from (400, 100) to (600, 300). The subtraction turns
    // the height into an image row counted from the top.
    const auto onArrowsPath = [](const QImage& image) { return image.pixel(500, image.height() - 1 - 200); };
    ASSERT_NE(onArrowsPath(live), qRgb(255, 255, 255));
    // Unchanged graphics paint from what they painted before, the same pixels.
    EXPECT_EQ(render(host), live);
    EXPECT_EQ(render(host), live);

    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on each other and are not taken back. The move carries the arrow's middle
    // to (250, 400), which leaves (500, 200) free for the check after the loop.
    const Change changes[] = {
        {"colour",
         [&] { box->setValueForKey(QStringLiteral("color"), QVariant::fromValue(QColor(Qt::green))); }},
        {"size", [&] { box->setValueForKey(QStringLiteral("size"), 4.0); }},
        {"moved", [&] { arrow->translateWithDelta(QPointF(-250, 200), QPointF()); }},
    };
    QImage before = live;
    for (const Change& change : changes) {
        change.apply();
        const QImage changed = render(host);
        EXPECT_NE(changed, before) << change.what;
        // The next repaint, from the kept picture, shows the change too.
        EXPECT_EQ(render(host), changed) << change.what;
        // Compared with the last state and not the first, so each change has to show by itself.
        before = changed;
    }
    // The moved arrow left nothing behind where it was.
    EXPECT_EQ(onArrowsPath(render(host)), qRgb(255, 255, 255));

    // At another scale the pictures are made again: the same pixels as painting live.
    FlippedCanvas zoomed(host.view()->pointSize().toSize() * 2);
    zoomed.paint([&](QPainter& painter) {
        painter.scale(2, 2);
        host.view()->drawCanvas(painter, host.view()->bounds());
    });
    FlippedCanvas again(host.view()->pointSize().toSize() * 2);
    again.paint([&](QPainter& painter) {
        painter.scale(2, 2);
        host.view()->drawCanvas(painter, host.view()->bounds());
    });
    EXPECT_EQ(again.image, zoomed.image);
}

namespace {
// The canvas as its widget paints it on screen, from what it kept.
QImage shown(CanvasHost& host)
{
    // repaint() paints at once, where update() would leave it to the event loop.
    host.view()->repaint();
    // The fixed 32-bit format is what largestDifference() needs to read the rows as QRgb.
    return host.view()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The same graphics, selection and zoom painted once from nothing: copies of
// the graphics in a second window.
QImage paintedAfresh(CanvasHost& host)
{
    // Built with the default picture and window sizes, so the comparison holds for a host that was
    // built with the defaults too.
    CanvasHost fresh;
    const QList<const Graphic*> graphics(host.graphics().cbegin(), host.graphics().cend());
    // Going through the archive gives separate graphics, so painting them cannot touch anything
    // the host's own graphics keep.
    for (auto& copy : Graphic::listFromArchive(Graphic::archivedData(graphics))) {
        copy->setWindow(fresh.view()->window());
        Graphic* graphic = copy.release();
        // Each copy goes in after the ones before it, which keeps the host's order. The selection
        // is copied by index below and relies on this.
        fresh.document.insertGraphics({graphic}, {int(fresh.document.graphics().size())});
    }
    // Painted, then zoomed, as the graphics were (some keep a path made at the
    // zoom they first painted at).
    CanvasHost::settle();
    shown(fresh);
    fresh.canvas.scrollView()->setMagnification(host.canvas.scrollView()->magnification());
    fresh.controller->setSelectionIndexes(host.selection());
    CanvasHost::settle();
    return shown(fresh);
}

// The largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    // A channel differs by 255 at most, so 256 is above what any pair of equal size can give and
    // fails every limit.
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reads each pixel as one 32-bit value, so both pictures must be in a 32-bit format.
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(left[x]) - qRed(right[x])),
                                std::abs(qGreen(left[x]) - qGreen(right[x])),
                                std::abs(qBlue(left[x]) - qBlue(right[x])),
                                std::abs(qAlpha(left[x]) - qAlpha(right[x]))});
    }
    return largest;
}
} // namespace

TEST(CanvasViewTest, AfterEachEditTheKeptCanvasShowsWhatPaintingAfreshShows)
{
    CanvasHost host;
    Graphic* box = host.draw(int(AnnotationTool::rectangle), QPointF(100, 100), QPointF(300, 250));
    Graphic* arrow = host.draw(int(AnnotationTool::arrow), QPointF(400, 100), QPointF(600, 300));
    Graphic* pen = host.draw(int(AnnotationTool::pen), QPointF(150, 400), QPointF(500, 450));
    Graphic* spotlight =
        host.draw(int(AnnotationTool::spotlightRectangle), QPointF(650, 350), QPointF(800, 500));
    ASSERT_TRUE(box && arrow && pen && spotlight);
    // The first picture is taken without selection marks, so that selecting the box later makes a
    // visible change.
    host.controller->setSelectionIndexes({});
    CanvasHost::settle();
    const QImage first = shown(host);
    // If nothing were kept, the comparisons below would set one full painting against another and
    // show nothing about reuse.
    ASSERT_FALSE(host.view()->keptArea().isEmpty());
    ASSERT_LE(largestDifference(first, paintedAfresh(host)), 3);

    struct Edit
    {
        const char* what;
        std::function<void()> apply;
    };
    // The order matters: undo and redo act on the drag before them, and the Delete key on the box
    // selected just before it.
    const Edit edits[] = {
        {"arrow dragged",
         [&] {
             host.controller->setSelectionIndexes({});
             host.mouse(QEvent::MouseButtonPress, QPointF(500, 200));
             for (int step = 1; step <= 5; ++step) {
                 // Five steps of (-30, 20) lead from (500, 200) to (350, 300), the point of the
                 // release. The repaint after each step makes the canvas show the arrow in between
                 // as well.
                 host.mouse(QEvent::MouseMove, QPointF(500 - 30 * step, 200 + 20 * step));
                 host.view()->repaint();
             }
             host.mouse(QEvent::MouseButtonRelease, QPointF(350, 300));
         }},
        {"drag undone", [&] { host.canvas.undo(); }},
        {"drag redone", [&] { host.undo()->redo(); }},
        // The arrow, painted over the kept picture while it changed, goes back into it.
        {"pen recoloured",
         [&] { pen->setValueForKey(Graphic::colorKey, QVariant::fromValue(QColor(Qt::blue))); }},
        {"box recoloured",
         [&] { box->setValueForKey(Graphic::colorKey, QVariant::fromValue(QColor(Qt::green))); }},
        {"box selected", [&] { host.controller->setSelectionIndexes({host.indexOf(box)}); }},
        {"box deleted", [&] { host.key(Qt::Key_Delete); }},
        {"deletion undone", [&] { host.canvas.undo(); }},
        {"spotlight moved", [&] { spotlight->translateWithDelta(QPointF(-300, 0), QPointF()); }},
        {"zoomed out", [&] { host.canvas.scrollView()->setMagnification(0.5); }},
        {"zoomed back", [&] { host.canvas.scrollView()->setMagnification(1.0); }},
    };
    QImage before = first;
    for (const Edit& edit : edits) {
        edit.apply();
        CanvasHost::settle();
        const QImage now = shown(host);
        EXPECT_FALSE(host.view()->keptArea().isEmpty()) << edit.what;
        // An edit without effect would pass the comparison with a fresh painting, so a visible
        // change is asked for first.
        EXPECT_NE(now, before) << edit.what;
        // Kept pictures blend with a rounding of their own: a stale area differs by far more.
        EXPECT_LE(largestDifference(now, paintedAfresh(host)), 3) << edit.what;
        // Painted again from what it kept, the same.
        EXPECT_EQ(largestDifference(shown(host), now), 0) << edit.what;
        before = now;
    }
}
