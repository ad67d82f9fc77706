/*
 * Checks the overlay panel that OverlayViewController places in a window: its texts and icon, how
 * long it stays, what dismisses it and how it fades out. Each test builds an OverlayWindow, shows
 * a message and reads the state back from the controller and its view. A message ends through
 * hideOverlay(), its dismiss timer or, if dismissable, the first press. Timers and the fade need
 * the main event loop, so the tests wait by running it rather than by sleeping.
 */
#include "mainwindow/OverlayViewController.h"
#include "foundation/MainThreadMarks.h"
#include "mainwindow/OverlaySpinner.h"
#include "mainwindow/OverlayView.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct OverlayWindow
{
    QWidget window;
    // Owned by the window as its child, so it is not deleted by hand.
    QPushButton* button = new QPushButton(QStringLiteral("Target"), &window);
    // Declared last and so destroyed first, while the window that may still hold its view exists.
    OverlayViewController overlay;

    OverlayWindow()
    {
        window.resize(600, 400);
        button->setGeometry(10, 10, 100, 30);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // Covers the fade as well as any delay before it, since isShown() stays true until the panel
    // has left the window. The time is an upper limit, not an expected duration.
    bool waitHidden(int ms = 10000)
    {
        return QTest::qWaitFor([&] { return !overlay.isShown(); }, ms);
    }
};

// The service name is added only when given, so an error without one has no such key at all,
// rather than an empty text.
PlatformError errorWithCode(qint64 code, const QString& serviceName = {})
{
    PlatformError error{QStringLiteral("KivraErrorDomain"), code, {}, {}};
    if (!serviceName.isEmpty())
        error.userInfo.insert(QStringLiteral("serviceName"), serviceName);
    return error;
}

} // namespace

TEST(OverlayViewController, ErrorsShowTheirMessageWithTheFailedIconFiveSecondsAndDismissable)
{
    struct Case
    {
        // Empty when a failure comes without an error object; the general message is expected
        // then.
        std::optional<PlatformError> error;
        QString message;
    };
    // Codes 1 to 3 have texts of their own, and 1 and 3 put the service's name into them. Other
    // codes, here 0 and -1009, fall back to the general text.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("There seems to be a problem")},
        {errorWithCode(1, QStringLiteral("Drive")), QStringLiteral("Drive authentication failed")},
        {errorWithCode(2), QStringLiteral("No Internet connection")},
        {errorWithCode(3, QStringLiteral("Drive")),
         QStringLiteral("There seems to be a problem on Drive's end")},
        {errorWithCode(0), QStringLiteral("There seems to be a problem")},
        {errorWithCode(-1009), QStringLiteral("There seems to be a problem")},
    };
    // Shared by all cases, so from the second on each error replaces one that is still shown, and
    // texts, timer and monitor have to be right after that too.
    OverlayWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        w.overlay.showOverlayForError(c.error, &w.window);
        OverlayView* view = w.overlay.view();
        ASSERT_TRUE(w.overlay.isShown());
        EXPECT_EQ(view->parentWidget(), &w.window);
        EXPECT_EQ(view->message(), c.message);
        // Compared besides the stored message, because the label is what the user sees.
        EXPECT_EQ(view->messageTextField()->text(), c.message);
        EXPECT_EQ(view->subMessage(), QStringLiteral("Please try again"));
        EXPECT_TRUE(view->subMessageLink().isEmpty());
        // The failed image, never the network image, also for code 2.
        EXPECT_EQ(view->iconType(), OverlayView::IconFailed);
        EXPECT_EQ(OverlayView::imageNameForIconType(view->iconType()), QStringLiteral("overlay-failed"));
        EXPECT_FALSE(view->iconImageView()->pixmap().isNull());
        EXPECT_TRUE(view->throbber()->isHidden());
        EXPECT_FALSE(view->isDraggable());
        EXPECT_TRUE(w.overlay.hasEventMonitor());
        EXPECT_TRUE(w.overlay.hasDismissTimer());
        // The interval is read instead of waited out, which would cost five seconds per case.
        EXPECT_EQ(w.overlay.dismissTimerIntervalMs(), 5000);
        EXPECT_DOUBLE_EQ(w.overlay.opacity(), 1.0);
    }
    // Cut to rounded corners with a black background under the drawn panel.
    EXPECT_EQ(w.overlay.view()->layerCornerRadius(), OverlayViewController::CornerRadius);
    EXPECT_TRUE(w.overlay.view()->hasBlackBackground());
}

TEST(OverlayViewController, ProgressMessageStaysUntilHiddenThenFadesAndGoes)
{
    OverlayWindow w;
    // Hiding what is not shown does nothing and starts no fade.
    w.overlay.hideOverlay();
    EXPECT_FALSE(w.overlay.isAnimating());
    EXPECT_FALSE(w.overlay.isShown());

    // A delay of 0 sets no timer, and the final false makes the message not dismissable, so only
    // hideOverlay() can end it.
    w.overlay.showOverlayWithMessage(QStringLiteral("Saving"), QString(), QUrl(), OverlayView::IconSpinner,
                                     &w.window, 0, false);
    // Asks about visibility relative to the view, so the answer does not depend on the state of
    // the window around it.
    EXPECT_TRUE(w.overlay.view()->throbber()->isVisibleTo(w.overlay.view()));
    EXPECT_TRUE(w.overlay.view()->throbber()->isAnimating());
    EXPECT_TRUE(w.overlay.view()->iconImageView()->isHidden());
    EXPECT_FALSE(w.overlay.hasDismissTimer());
    EXPECT_FALSE(w.overlay.hasEventMonitor());
    // Not dismissable: a click goes to its target and the message stays.
    int clicks = 0;
    QObject::connect(w.button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(w.button, Qt::LeftButton);
    QTest::keyClick(&w.window, Qt::Key_A);
    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // where a dismissing press would act
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(w.overlay.isShown());
    EXPECT_FALSE(w.overlay.isAnimating());

    w.overlay.hideOverlay();
    EXPECT_TRUE(w.overlay.isAnimating());
    EXPECT_TRUE(w.overlay.isShown()) << "the panel stays in the window while it fades";
    ASSERT_TRUE(w.waitHidden());
    EXPECT_FALSE(w.overlay.isAnimating());
    // After the fade the view is detached, not deleted: the controller still hands it out, with no
    // parent.
    EXPECT_EQ(w.overlay.view()->parentWidget(), nullptr);
}

TEST(OverlayViewController, DelayedMessageHidesItselfAndALateTimerDoesNothing)
{
    OverlayWindow w;
    QElapsedTimer clock;
    clock.start();
    // The delay is given in seconds, so 0.4 means 400 ms. The clock starts before the call, so the
    // time measured cannot come out shorter than the delay.
    w.overlay.showOverlayWithMessage(QStringLiteral("Annotation upload cancelled"), QString(), QUrl(),
                                     OverlayView::IconFailed, &w.window, 0.4, false);
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(200));
    EXPECT_TRUE(w.overlay.isShown());
    ASSERT_TRUE(w.waitHidden());
    EXPECT_GE(clock.elapsed(), 400);

    // Hidden by hand first: the timer of that message is dropped with it.
    w.overlay.showOverlayWithMessage(QStringLiteral("Link copied"), QString(), QUrl(), OverlayView::IconDone,
                                     &w.window, 0.3, false);
    w.overlay.hideOverlay();
    EXPECT_FALSE(w.overlay.hasDismissTimer());
    ASSERT_TRUE(w.waitHidden());
    // The dropped timer was set to 300 ms, so after 350 ms it would have fired and, if still
    // alive, could have started another fade.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(350)); // past the dropped timer's time
    EXPECT_FALSE(w.overlay.isAnimating());
}

TEST(OverlayViewController, DismissableMessageGoesOnTheFirstPressWhichStillReachesItsTarget)
{
    struct Case
    {
        const char* name;
        std::function<void(OverlayWindow&)> press;
        // How many clicks the button must have received. A right press reaches it but does not
        // click a QPushButton, so 0 is expected there; the space key presses and releases it,
        // which counts as 1.
        int clicks;
    };
    const Case cases[] = {
        {"left click", [](OverlayWindow& w) { QTest::mouseClick(w.button, Qt::LeftButton); }, 1},
        {"right press", [](OverlayWindow& w) { QTest::mousePress(w.button, Qt::RightButton); }, 0},
        {"key press", [](OverlayWindow& w) { QTest::keyClick(w.button, Qt::Key_Space); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OverlayWindow w;
        int clicks = 0;
        QObject::connect(w.button, &QPushButton::clicked, [&] { ++clicks; });
        w.overlay.showOverlayForError(errorWithCode(2), &w.window);
        c.press(w);
        // Checked before the wait, because the press has to reach its target at once and not after
        // the message has gone.
        EXPECT_EQ(clicks, c.clicks);
        ASSERT_TRUE(w.waitHidden());
        EXPECT_FALSE(w.overlay.hasEventMonitor());
    }
}

TEST(OverlayViewController, ShowDuringTheFadeKeepsThePanelWithTheNewTexts)
{
    OverlayWindow w;
    // A second window, so that the later show has to move the panel and not just change its texts.
    QWidget other;
    other.resize(500, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

    w.overlay.showOverlayWithMessage(QStringLiteral("Saving"), QString(), QUrl(), 0, &w.window, 0, false);
    w.overlay.hideOverlay();
    // Half way through the fade, whatever the machine's pace.
    QPropertyAnimation* fade = nullptr;
    // The view may own other animations, so the fade is picked by the property it drives.
    for (auto* animation : w.overlay.view()->findChildren<QPropertyAnimation*>())
        if (animation->propertyName() == "opacity")
            fade = animation;
    ASSERT_NE(fade, nullptr);
    // Setting the time by hand puts the opacity below 1 without relying on a wait to hit the
    // middle of the fade.
    fade->setCurrentTime(OverlayViewController::FadeMs / 2);
    ASSERT_TRUE(w.overlay.isAnimating());
    ASSERT_LT(w.overlay.opacity(), 1.0);
    // Showing again has to stop the running fade and restore full opacity. If the old fade could
    // still finish, it would remove the panel from its new window.
    w.overlay.showOverlayWithMessage(QStringLiteral("Processing"), QStringLiteral("Almost there"),
                                     QUrl(QStringLiteral("https://example.com/help")), 0, &other, 0, false);
    EXPECT_FALSE(w.overlay.isAnimating());
    EXPECT_DOUBLE_EQ(w.overlay.opacity(), 1.0);
    EXPECT_EQ(w.overlay.view()->parentWidget(), &other);
    EXPECT_EQ(w.overlay.view()->message(), QStringLiteral("Processing"));
    EXPECT_TRUE(
        w.overlay.view()->subMessageTextView()->text().contains(QStringLiteral("https://example.com/help")));
    // Longer than a whole fade, so a removal left over from the first hide would have happened by
    // now.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(2 * OverlayViewController::FadeMs + 200));
    EXPECT_TRUE(w.overlay.isShown());
    EXPECT_EQ(w.overlay.view()->parentWidget(), &other);

    // The next hide removes it as usual.
    w.overlay.hideOverlay();
    ASSERT_TRUE(w.waitHidden());
}

TEST(OverlayViewController, ShowAskedFromAnotherThreadAttachesOnTheMainThread)
{
    OverlayWindow w;
    // Called here first so that the view is created on the main thread, where Qt requires widgets
    // to live; the worker then finds it ready.
    w.overlay.view();
    QThread* worker = QThread::create([&] {
        w.overlay.showOverlayWithMessage(QStringLiteral("Processing"), QString(), QUrl(), 0, &w.window, 0,
                                         false);
    });
    worker->start();
    // This blocks the main thread without running its event loop, so the call in the worker must
    // return without waiting for the main thread. It also keeps w alive for as long as the worker
    // refers to it.
    ASSERT_TRUE(worker->wait(10000));
    // Allowed only because wait() has confirmed the end of the thread; deleting a QThread that
    // still runs aborts the program.
    delete worker;
    // The worker only left a request behind; the panel is attached once the event loop runs here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.overlay.isShown(); }, 5000));
    EXPECT_EQ(w.overlay.view()->thread(), QThread::currentThread());
    EXPECT_EQ(w.overlay.view()->message(), QStringLiteral("Processing"));
}
