/*
 * Checks the status item view from the outside: the tests set a state, a progress, a flash or the
 * selection and compare the resulting images with the named ones from the view's own factory. A
 * flash lies over the state without changing it, so the state's image and the whole icon are
 * looked at separately. The progress tests read single pixels of the drawn icon, and the drop test
 * sends Qt drag events straight to the view. The animation and flash tests run the event loop with
 * QTest::qWaitFor, because timers fire only while events are processed.
 */
#include "shell/VeskStatusItemView.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

class StatusItemViewTest : public KivraTest
{
protected:
    VeskStatusItemView view;
    QImage named(const char* name) const { return view.imageFactory().imageNamed(QString::fromLatin1(name)); }
};

TEST_F(StatusItemViewTest, EachStateShowsItsOwnImage)
{
    const struct
    {
        VeskStatusItemState state;
        const char* image;
    } cases[] = {
        {VeskStatusItemStateError, "menubar-error"},
        {VeskStatusItemStateSuccess, "menubar-success"},
        {VeskStatusItemStateUnreachable, "menubar-unreachable"},
        {VeskStatusItemStateProgress, "menubar-progress-empty"},
        {VeskStatusItemStateNotification, "menubar-notification"},
        {VeskStatusItemStateDefault, "menubar-default"},
    };
    QList<QImage> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        view.setState(c.state);
        EXPECT_EQ(view.state(), c.state);
        // Two null images compare equal, so without this check a missing image could pass the
        // comparison below.
        ASSERT_FALSE(named(c.image).isNull());
        EXPECT_EQ(view.stateImage(), named(c.image));
        EXPECT_FALSE(seen.contains(view.stateImage())) << "two states share one image";
        seen.append(view.stateImage());
    }
    EXPECT_TRUE(view.imageFactory().imageNamed(QStringLiteral("menubar-nothing")).isNull());
}

TEST_F(StatusItemViewTest, ProgressShowsTheDefaultImageWhileRecording)
{
    // The view asks this callback whether a recording is on; while it answers true, the progress
    // state is kept but shown with the default image.
    view.setIsRecordingCheck([] { return true; });
    view.setState(VeskStatusItemStateProgress);
    EXPECT_EQ(view.stateImage(), named("menubar-default"));
}

TEST_F(StatusItemViewTest, UnreachableNetworkOverridesEveryState)
{
    bool reachable = false;
    view.setReachabilityCheck([&reachable] { return reachable; });
    view.setState(VeskStatusItemStateSuccess);
    EXPECT_EQ(view.state(), VeskStatusItemStateUnreachable);
    // Setting a progress normally leads to the progress state, and that path has to give way to
    // the unreachable network as well.
    view.setProgress(0.4);
    EXPECT_EQ(view.state(), VeskStatusItemStateUnreachable);
    reachable = true;
    view.setState(VeskStatusItemStateDefault);
    EXPECT_EQ(view.state(), VeskStatusItemStateDefault);
}

TEST_F(StatusItemViewTest, IndeterminateProgressCyclesThreeFramesAndStops)
{
    view.setState(VeskStatusItemStateIndeterminateProgress);
    QList<QImage> frames;
    // Only a change of picture is kept, so repeated signals for the same image do not matter and
    // the list holds the plain order of the frames.
    QObject::connect(&view, &VeskStatusItemView::iconChanged, &view, [&] {
        if (frames.isEmpty() || frames.last() != view.stateImage())
            frames.append(view.stateImage());
    });
    ASSERT_TRUE(view.isIndeterminateProgressRunning());
    // The repeated request has to fall inside a cycle: with frames 1 and 2 already seen, a restart
    // would bring frame 1 next, where the expected list has frame 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 2; }, 10000));
    // Asking again while it runs does not restart the animation.
    view.setState(VeskStatusItemStateIndeterminateProgress);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() >= 5; }, 10000));
    ASSERT_GE(frames.size(), 5);
    // Five frames are one full cycle and two more, which shows that frame 3 is followed by frame
    // 1.
    const char* expected[] = {"menubar-progress-1", "menubar-progress-2", "menubar-progress-3",
                              "menubar-progress-1", "menubar-progress-2"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frames[i], named(expected[i])) << "frame " << i;

    view.setState(VeskStatusItemStateError);
    EXPECT_FALSE(view.isIndeterminateProgressRunning());
    EXPECT_EQ(view.stateImage(), named("menubar-error"));
}

TEST_F(StatusItemViewTest, FlashLiesOverTheStateForThreeQuartersOfASecond)
{
    view.setState(VeskStatusItemStateNotification);
    QElapsedTimer clock;
    // Started before the flash, so the measured time includes all of it. The lower bound of 700 ms
    // leaves 50 ms of slack under the nominal 750, and the 3000 ms wait is the upper bound.
    clock.start();
    view.flashState(VeskStatusItemStateSuccess);
    EXPECT_TRUE(view.isFlashing());
    EXPECT_EQ(view.flashingState(), VeskStatusItemStateSuccess);
    EXPECT_EQ(view.state(), VeskStatusItemStateNotification);
    // The success image lies over the state's image.
    QImage flashed = named("menubar-notification");
    // The temporary painter is destroyed at the end of this statement, which finishes the painting
    // before the image is compared.
    QPainter(&flashed).drawImage(0, 0, named("menubar-success"));
    EXPECT_EQ(view.iconImage(), flashed);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFlashing(); }, 3000));
    EXPECT_GE(clock.elapsed(), 700);
    EXPECT_EQ(view.state(), VeskStatusItemStateNotification);
    EXPECT_EQ(view.iconImage(), named("menubar-notification"));
}

// Pixel checks of the drawn bar: the fill shows inside the bar in proportion to
// the progress and nowhere outside the mask.
class StatusItemProgressTest : public StatusItemViewTest
{
protected:
    // Read from the factory at each call, because selecting the view changes the fill; a colour
    // kept from earlier would no longer match the bar.
    QColor fillColor() const { return view.imageFactory().imageProgressFill().pixelColor(0, 0); }
    bool filledAt(const QImage& icon, int x, int y) const { return icon.pixelColor(x, y) == fillColor(); }
};

TEST_F(StatusItemProgressTest, FillGrowsWithProgressInsideTheBar)
{
    const int barY = 17;
    // For 0.25, columns 3 to 6 must be filled and 8 to 19 must not be. Column 7, where the fill
    // ends, is not checked. For 0.001 no column from 3 on may be filled.
    const struct
    {
        double progress;
        int lastFilled; // -1: none
    } cases[] = {{0.001, -1}, {0.25, 6}, {0.5, 10}, {0.999, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        view.setProgress(c.progress);
        ASSERT_EQ(view.state(), VeskStatusItemStateProgress);
        const QImage icon = view.iconImage();
        for (int x = 3; x <= 19; ++x) {
            if (x <= c.lastFilled) {
                EXPECT_TRUE(filledAt(icon, x, barY)) << "x " << x;
            } else if (x > c.lastFilled + 1) {
                EXPECT_FALSE(filledAt(icon, x, barY)) << "x " << x;
            }
        }
        // Outside the mask nothing is filled, not even at full width.
        for (const QPoint p : {QPoint(1, barY), QPoint(21, barY), QPoint(5, 8), QPoint(10, 14)})
            EXPECT_FALSE(filledAt(icon, p.x(), p.y())) << p.x() << "," << p.y();
    }
}

TEST_F(StatusItemProgressTest, FlashHidesTheBarAndSelectionRecoloursIt)
{
    view.setProgress(0.999);
    view.flashState(VeskStatusItemStateError);
    // The flash hides the bar but keeps the progress: the same pixel is filled again once the
    // flash is over.
    EXPECT_FALSE(filledAt(view.iconImage(), 5, 17));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isFlashing(); }, 3000));
    const QColor unselected = fillColor();
    EXPECT_TRUE(filledAt(view.iconImage(), 5, 17));

    view.setSelected(true);
    EXPECT_NE(fillColor(), unselected);
    EXPECT_TRUE(filledAt(view.iconImage(), 5, 17));
    // The selected state keeps the progress.
    EXPECT_EQ(view.state(), VeskStatusItemStateProgress);
    EXPECT_DOUBLE_EQ(view.progress(), 0.999);
}

// Files, a text or a picture from another application go to the drop
// handler with their kinds; a drag of another kind is refused from the start
// and a handler's refusal refuses the drop.
TEST_F(StatusItemViewTest, DroppedContentGoesToTheHandlerWithItsKinds)
{
    QList<QStringList> handed;
    bool take = true;
    view.setDropHandler([&](const QMimeData* mime) {
        handed << mime->formats();
        return take;
    });
    // Plays a drag in the order Qt delivers it: the enter event first, and the drop only if that
    // was accepted. False can come from either step; whether the handler was called tells them
    // apart.
    const auto dropOn = [&](QMimeData& mime) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &drop);
        return drop.isAccepted();
    };

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.txt")});
    QMimeData text;
    text.setText(QStringLiteral("plain words"));
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    const struct
    {
        QMimeData* mime;
        const char* kind;
    } taken[] = {{&files, "text/uri-list"}, {&text, "text/plain"}, {&picture, "application/x-qt-image"}};
    for (const auto& c : taken) {
        SCOPED_TRACE(c.kind);
        handed.clear();
        EXPECT_TRUE(dropOn(*c.mime));
        ASSERT_EQ(handed.size(), 1);
        EXPECT_TRUE(handed.first().contains(QString::fromLatin1(c.kind)))
            << handed.first().join(", ").toStdString();
    }

    QMimeData unsupported;
    unsupported.setData(QStringLiteral("application/x-something-else"), "x");
    handed.clear();
    EXPECT_FALSE(dropOn(unsupported));
    EXPECT_TRUE(handed.isEmpty());

    // The same text was taken above, so the refusal can only come from the handler's answer, which
    // the lambda reads by reference.
    take = false;
    EXPECT_FALSE(dropOn(text)) << "what the handler refuses is refused";
}
