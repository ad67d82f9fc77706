// The bezel notice: its layout in the panel, where it sits on the screen, its
// timing from the show, the callback and the clicks it lets through.
#include "foundation/MainThreadMarks.h"
#include "notifications/BezelParameters.h"
#include "notifications/TQBezelContentView.h"
#include "notifications/TQBezelWindow.h"
#include "notifications/TQNotificationBezel.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <memory>

// Checks the bezel notice from its computed layout up to a real click on the screen. The content
// view's rectangles and the window's frame are worked out from BezelParameters without showing
// anything; other tests show a panel through TQNotificationBezel and follow its opacity, callback
// and end. These find their panel as the first entry of the shared shownWindows list, so TearDown
// waits until that list is empty. The click test needs a display of its own, so one test starts
// Xvfb and runs it there, with an environment variable telling it that it may proceed.
class BezelNoticeTest : public KivraTest
{
protected:
    void TearDown() override
    {
        // Panels a test left fading end before the next test.
        EXPECT_TRUE(QTest::qWaitFor([] { return TQNotificationBezel::shownWindows().isEmpty(); }, 8000));
        KivraTest::TearDown();
    }
    // Both times are in seconds: quick(1.5, 1.0) stays for 1.5 s and then fades for 1 s. With the
    // default fade-out of 0 the panel goes without a visible fade.
    static BezelParameters quick(double ttl, double fadeOut = 0.0)
    {
        BezelParameters parameters;
        parameters.messageText = QStringLiteral("Hello");
        parameters.timeToLive = BezelTimeToLive::exactly(ttl);
        parameters.fadeOutAnimationDuration = fadeOut;
        return parameters;
    }
};

TEST_F(BezelNoticeTest, IconIsFittedIntoHalfThePanel)
{
    struct Case
    {
        BezelSize size;
        QSizeF image;
        // Given as x, y, width and height in a panel of 380 by 140. The icons start at x 33 and
        // are centred on y 70: 40 by 20 is scaled by 190 / 40 = 4.75 to 190 by 95, so its top lies
        // at 70 - 47.5 = 22.5. That is taller than half the panel, as only the side that overflows
        // more sets the scale.
        QRectF expected;
    } cases[] = {
        // Height overflows (100 - 70) more than the width (0): 70 high.
        {BezelSize::rectangle, {100, 100}, {33, 35, 70, 70}},
        // Fits both ways: grows to half the width, never its own size.
        {BezelSize::rectangle, {40, 20}, {33, 70 - 47.5, 190, 95}},
        // Wider than half: half the width.
        {BezelSize::rectangle, {400, 100}, {33, 70 - 23.75, 190, 47.5}},
    };
    for (const Case& c : cases) {
        BezelParameters parameters;
        parameters.size = c.size;
        const TQBezelContentView view(parameters);
        EXPECT_EQ(view.iconRect(c.image), c.expected) << c.image.width() << "x" << c.image.height();
    }

    // Normal size: centred horizontally, between the message's top and the top.
    BezelParameters normal;
    normal.size = BezelSize::normal;
    normal.messageText = QStringLiteral("Paused");
    const TQBezelContentView view(normal);
    const QRectF icon = view.iconRect({100, 100});
    // Half of the 200 wide panel is exactly 100, so this icon keeps its size.
    EXPECT_EQ(icon.size(), QSizeF(100, 100));
    EXPECT_DOUBLE_EQ(icon.center().x(), 100);
    // Halfway between the panel's top and the message's top: with the message starting at 140, the
    // icon's centre would be at 70.
    EXPECT_DOUBLE_EQ(icon.center().y(), view.messageRect().top() / 2);
    EXPECT_DOUBLE_EQ(view.messageRect().bottom(), 200 - 20) << "baseline offset from the bottom";
    EXPECT_DOUBLE_EQ(view.messageRect().center().x(), 100);
}

TEST_F(BezelNoticeTest, MessageCentredWithoutSubtitleAndAboveTheSubtitleWithOne)
{
    BezelParameters parameters = BezelParameters::recordingPaused(false);
    const TQBezelContentView alone(parameters);
    // 70 is the middle of the standard height of 140.
    EXPECT_DOUBLE_EQ(alone.messageRect().center().y(), 70);
    EXPECT_DOUBLE_EQ(alone.messageRect().left(), 190 - 50) << "50 left of the standard panel's middle";

    parameters.messageSubtitle = QStringLiteral("Press resume to go on");
    const TQBezelContentView both(parameters);
    // A subtitle pushes the message up: its bottom edge now sits on the middle line that ran
    // through its centre before.
    EXPECT_DOUBLE_EQ(both.messageRect().bottom(), 70) << "the message's origin at the middle";
    EXPECT_DOUBLE_EQ(both.subtitleRect().bottom(), 70 + 24 + 5);
    EXPECT_DOUBLE_EQ(both.subtitleRect().left(), both.messageRect().left());
}

TEST_F(BezelNoticeTest, PanelGrowsSoThatNoFontClipsItsTexts)
{
    // The rows go from text that is small for the panel to text far too large for it, with and
    // without a subtitle, since either text can force the panel to grow.
    struct Case
    {
        BezelSize size;
        double points;
        const char* subtitle;
    } cases[] = {
        {BezelSize::rectangle, 10, ""},
        {BezelSize::rectangle, 24, ""},
        {BezelSize::rectangle, 48, ""},
        {BezelSize::rectangle, 80, ""},
        {BezelSize::rectangle, 24, "Press resume to record on"},
        {BezelSize::rectangle, 60, "Press resume to record on"},
        {BezelSize::normal, 24, ""},
        {BezelSize::normal, 60, ""},
    };
    for (const Case& c : cases) {
        BezelParameters parameters = BezelParameters::recordingPaused(false);
        parameters.size = c.size;
        parameters.messageLabelFont.setPointSizeF(c.points);
        parameters.messageSubtitle = QString::fromUtf8(c.subtitle);
        const TQBezelContentView view(parameters);
        // The panel's area less the margin on all four sides; a text that reaches into the margin
        // fails, even if it is still inside the panel.
        const QRectF inside = QRectF(view.rect())
                                  .adjusted(TQBezelContentView::TextMargin, TQBezelContentView::TextMargin,
                                            -TQBezelContentView::TextMargin, -TQBezelContentView::TextMargin);
        const QString name = QStringLiteral("%1 pt, size %2, subtitle \"%3\"")
                                 .arg(c.points)
                                 .arg(int(c.size))
                                 .arg(parameters.messageSubtitle);
        // The standard size is a lower limit: small texts must not shrink the panel.
        EXPECT_GE(view.width(), parameters.panelSize().width()) << name.toStdString();
        EXPECT_GE(view.height(), parameters.panelSize().height()) << name.toStdString();
        // Measured from the font and not from the view. A rectangle may lie well inside the panel
        // and still be too narrow for its text, which the containment check would miss.
        EXPECT_LE(QFontMetricsF(parameters.messageLabelFont).horizontalAdvance(parameters.messageText),
                  view.messageRect().width())
            << name.toStdString();
        EXPECT_TRUE(inside.contains(view.messageRect())) << name.toStdString();
        if (!parameters.messageSubtitle.isEmpty()) {
            EXPECT_TRUE(inside.contains(view.subtitleRect())) << name.toStdString();
        }
        // The window takes the grown size too.
        EXPECT_EQ(TQBezelWindow::frameFor(parameters, nullptr).size(), view.size()) << name.toStdString();
    }
    // A message that fits keeps the standard size.
    BezelParameters small;
    small.messageText = QStringLiteral("Hi");
    EXPECT_EQ(TQBezelContentView::panelSizeFor(small), QSizeF(380, 140));
}

TEST_F(BezelNoticeTest, PanelPlacedOnTheMainScreenOrAt48WithoutOne)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->geometry();
    BezelParameters parameters;
    parameters.location = BezelLocation::center;
    // QRect::center rounds to whole pixels.
    EXPECT_EQ(TQBezelWindow::frameFor(parameters, screen).center(), area.center());

    parameters.location = BezelLocation::normal;
    parameters.size = BezelSize::normal;
    const QRect bottom = TQBezelWindow::frameFor(parameters, screen);
    EXPECT_EQ(bottom.size(), QSize(200, 200));
    // Computed as y plus height, because QRect::bottom() is one less than that. On a screen 1024
    // high the panel starts at 684 and ends at 884, which leaves 140.
    EXPECT_EQ(area.y() + area.height() - (bottom.y() + bottom.height()), 140);
    EXPECT_EQ(bottom.center().x(), area.center().x());

    EXPECT_EQ(TQBezelWindow::frameFor(parameters, nullptr), QRect(48, 48, 200, 200));
}

TEST_F(BezelNoticeTest, RecordingPausedFadesOutThreeSecondsAfterTheShowAndCallsBackOnce)
{
    int calls = 0;
    QElapsedTimer clock;
    // Started before the show, so the measured time covers the panel's whole life and cannot come
    // out too short.
    clock.start();
    qint64 hiddenAt = -1;
    auto handle = TQNotificationBezel::show(BezelParameters::recordingPaused(false), [&] {
        ++calls;
        hiddenAt = clock.elapsed();
    });
    // Asserted before first() is called, which needs a list that is not empty.
    ASSERT_EQ(TQNotificationBezel::shownWindows().size(), 1);
    TQBezelWindow* window = TQNotificationBezel::shownWindows().first();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_EQ(window->size(), TQBezelContentView::panelSizeFor(window->parameters()).toSize());
    EXPECT_GE(window->width(), 380);
    EXPECT_GE(window->height(), 140);
    // Read before the event loop runs again, so no step of the fade-in has been taken yet.
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 0.0) << "fades in from nothing";
    // The fade-in takes 0.15 s; a loaded machine may run its steps late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowOpacity() == 1.0; }, 10000)) << "fades in";

    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 8000));
    EXPECT_GE(hiddenAt, 2950);
    EXPECT_LE(hiddenAt, 4500) << "counted from the show, with a fade-out of 0";
    EXPECT_TRUE(TQNotificationBezel::shownWindows().isEmpty());
    // Hiding a notice that has already ended must not call back again; waiting for queued events
    // gives a second call the chance to arrive before the count is checked.
    handle->hide();
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(calls, 1);
}

TEST_F(BezelNoticeTest, HideBeforeTheTimerFadesOutOnceAndTheTimerDoesNothing)
{
    int calls = 0;
    // A fade-out long enough to be seen under way on a loaded machine.
    constexpr int TimeToLiveMs = 1500;
    QElapsedTimer sinceShow;
    sinceShow.start();
    auto handle = TQNotificationBezel::show(quick(TimeToLiveMs / 1000.0, 1.0), [&] { ++calls; });
    // The window is deleted once it has faded out, so it is held in a QPointer and the conditions
    // below test for null before they read the opacity.
    QPointer<TQBezelWindow> window = TQNotificationBezel::shownWindows().first();
    // Full opacity is reached before hiding, so that a value below 1 afterwards can only come from
    // the fade-out. The wait also ends if the window is gone, which the next assertion then
    // reports.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window || window->windowOpacity() == 1.0; }, 10000));
    ASSERT_TRUE(window);
    handle->hide();
    // The second call comes while the first is taking effect and must neither start another fade
    // nor add a callback.
    handle->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window || window->windowOpacity() < 1.0; }, 10000));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible()) << "still fading out";
    // The callback belongs to the end of the fade-out, not to the call of hide().
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, 10000));
    // Waits out what is left of the time to live, plus 50 ms, so that its timer would have fired.
    // If 1200 ms have passed since the show, that is 300 + 50; if more than 1500 have, the
    // difference is held at 0 and only the 50 remain.
    ASSERT_TRUE(
        MainThreadMarks::waitPastTimers(int(std::max<qint64>(0, TimeToLiveMs - sinceShow.elapsed())) + 50))
        << "past the time to live";
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 10000)) << "the window goes once faded out";
}

TEST_F(BezelNoticeTest, ForeverStaysUntilHidden)
{
    int calls = 0;
    auto handle = TQNotificationBezel::show(
        QStringLiteral("Held"), QString(), QImage(), BezelLocation::center, BezelSize::rectangle,
        BezelTimeToLive::forEver(), 0.0, 0.0, 5, Qt::white, BezelParameters::defaultMessageFont(), Qt::black,
        BezelParameters::defaultSubtitleFont(), Qt::black, [&] { ++calls; });
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(2300)); // past the standard 2 s
    ASSERT_EQ(TQNotificationBezel::shownWindows().size(), 1);
    // The call above passes no 20, so this overload has to fill in the offset itself.
    EXPECT_EQ(
        TQNotificationBezel::shownWindows().first()->parameters().messageLabelBaselineOffsetFromBottomOfBezel,
        20);
    handle->hide();
    // No events are processed in between, so the callback must have run inside hide().
    EXPECT_EQ(calls, 1) << "a fade-out of 0 ends at once";
    EXPECT_TRUE(TQNotificationBezel::shownWindows().isEmpty());
}

TEST_F(BezelNoticeTest, PanelLetsInputThroughAndIsShownWithoutActivation)
{
    auto handle = TQNotificationBezel::show(quick(5));
    TQBezelWindow* bezel = TQNotificationBezel::shownWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bezel));
    // On X11 these give the window an empty input shape and no focus.
    EXPECT_TRUE(bezel->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(bezel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(bezel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(bezel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(bezel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(bezel->bezelContentView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Cut to its rounded shape: a corner pixel is outside.
    EXPECT_FALSE(bezel->mask().contains(QPoint(0, 0)));
    // The middle of the standard 380 by 140 panel.
    EXPECT_TRUE(bezel->mask().contains(QPoint(190, 70)));
    // Ends the panel now, so TearDown need not wait for its five seconds to pass.
    handle->hide();
}

namespace {
// Only whether the variable is set matters to the click test; its value is not read.
constexpr char kOnDisplayVariable[] = "KIVRA_BEZEL_ON_XVFB";

// A window that counts the presses it receives.
class PressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};
} // namespace

TEST(BezelNoticeOnXvfb, RunsOnItsOwnDisplay)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    // Starts as a failure, so a run that never reports an exit code does not pass.
    int exitCode = -1;
    const QByteArray output =
        display.runTestsHere(kOnDisplayVariable, QStringLiteral("BezelNoticeOnX11.*"), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    // An exit code of 0 is not enough, as googletest also returns it when the test is skipped or
    // the filter matches nothing. The count is part of the text, so a second test in that suite
    // means changing this line.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(BezelNoticeOnX11, AClickOnThePanelReachesTheWindowBelow)
{
    if (!qEnvironmentVariableIsSet(kOnDisplayVariable))
        GTEST_SKIP() << "runs inside BezelNoticeOnXvfb on its own display";
    BezelParameters parameters;
    parameters.messageText = QStringLiteral("Over");
    // Longer than the steps below normally take, so the panel is still up when the click comes.
    parameters.timeToLive = BezelTimeToLive::exactly(20);
    // Worked out before the show from the same parameters, so the window below can be placed under
    // the spot where the panel will appear.
    const QRect frame = TQBezelWindow::frameFor(parameters, TQBezelWindow::mainScreen());
    PressCounter below;
    // 40 pixels larger on each side, so the panel's centre is well inside it: a frame of 380 by
    // 140 gives 460 by 220.
    below.setGeometry(frame.adjusted(-40, -40, 40, 40));
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    auto handle = TQNotificationBezel::show(parameters);
    TQBezelWindow* bezel = TQNotificationBezel::shownWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bezel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bezel->geometry() == frame; }, 10000));
    EXPECT_EQ(bezel->geometry(), frame);

    // xdotool sends the click through the X server, which picks the window by its input shape.
    // QTest::mouseClick would hand the event straight to a chosen widget and prove nothing about
    // the panel.
    QProcess click;
    click.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(frame.center().x()),
                 QString::number(frame.center().y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(click.waitForFinished(10000));
    ASSERT_EQ(click.exitCode(), 0);
    // The press comes back over the X connection after xdotool has ended, so it has to be waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return below.presses > 0; }, 10000))
        << "the click went through the panel";
    EXPECT_NE(QApplication::focusWidget(), bezel);
    handle->hide();
}
