// The floating notice: placed top right, 24 points in, replaced by the next
// notice of its centre, forgotten when it closes, with its countdown.
#include "foundation/MainThreadMarks.h"
#include "notifications/KivraNotificationCenter.h"
#include "notifications/KivraNotificationView.h"
#include "notifications/KivraNotificationWindowController.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// Holds one centre for the length of a test. Its work is queued, so a test gets at a notice by
// letting the event loop run and then asking the centre for its active controller.
class FloatingNoticeTest : public KivraTest
{
protected:
    void TearDown() override
    {
        // The window is noted before the close, because the centre forgets a closed notice and
        // could no longer name it. With nothing active the pointer starts out null and the wait
        // below ends at once.
        QPointer<QWidget> shown = center.activeController() ? center.activeController()->window() : nullptr;
        if (center.activeController())
            center.activeController()->close();
        // A closed notice deletes itself.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown; }, 10000));
        KivraTest::TearDown();
    }
    KivraNotificationView* shownView()
    {
        (void)QTest::qWaitFor([this] { return center.activeController() != nullptr; }, 10000);
        return center.activeController()
                   ? qobject_cast<KivraNotificationView*>(center.activeController()->window())
                   : nullptr;
    }

    KivraNotificationCenter center;
};

TEST_F(FloatingNoticeTest, ShownTopRightWithAFullCountdownAfterTheCallReturns)
{
    int actions = 0;
    center.showNotificationWithTitle(QStringLiteral("Meeting Detected"), QStringLiteral("Unknown App"), 14,
                                     [&] { ++actions; });
    EXPECT_EQ(center.activeController(), nullptr) << "the work is queued, also from the main thread";
    KivraNotificationView* view = shownView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside the rectangle on both sides of the subtraction, so
    // the difference is exactly the gap.
    EXPECT_EQ(area.right() - view->geometry().right(), 24);
    EXPECT_EQ(view->geometry().top() - area.top(), 24);
    EXPECT_EQ(view->title(), "Meeting Detected");
    EXPECT_EQ(view->message(), "Unknown App");
    EXPECT_TRUE(view->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(view->isCountingDown());
    EXPECT_DOUBLE_EQ(view->fullTimeout(), 14);
    // The countdown runs on real time here and may already have ticked, so a little lost time and
    // a bar of up to a twentieth of the window are allowed.
    EXPECT_GT(view->remainingTime(), 13.5);
    EXPECT_LE(view->constraintProgressWidth(), view->width() / 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->windowOpacity() == 1.0; }, 10000)) << "fades in";

    // The click ends in the notice deleting itself, so from here on only the guarded pointer may
    // be tested.
    QPointer<KivraNotificationView> guard(view);
    view->actionButton()->click();
    EXPECT_EQ(actions, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guard; }, 10000)) << "closes itself after the action";
    EXPECT_EQ(center.activeController(), nullptr);
}

TEST_F(FloatingNoticeTest, NextNoticeReplacesTheShownOneAndStaysActive)
{
    center.showNotificationWithTitle(QStringLiteral("First"), QStringLiteral("one"), 14, {});
    QPointer<KivraNotificationView> first = shownView();
    ASSERT_TRUE(first);
    QPointer<KivraNotificationWindowController> firstController = center.activeController();
    // The first notice finishes its fade-in, so the replacement meets a settled window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && first->windowOpacity() == 1.0; }, 10000));

    center.showNotificationWithTitle(QStringLiteral("Second"), QStringLiteral("two"), 14, {});
    // A change from the first controller to none would end this wait too, hence the null check
    // further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return center.activeController() != firstController; }, 10000));
    // The first one's closing arrives through the event queue after the
    // second became active: it must leave the second alone.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_FALSE(first) << "closed at once";
    ASSERT_NE(center.activeController(), nullptr);
    auto* second = qobject_cast<KivraNotificationView*>(center.activeController()->window());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->title(), "Second");
    EXPECT_TRUE(second->isVisible());
    EXPECT_GT(second->remainingTime(), 13.5) << "a fresh countdown";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(second->geometry().topRight(), QPoint(area.right() - 24, area.top() + 24));
}

TEST_F(FloatingNoticeTest, ClosedByTheUserOrTheCountdownIsForgotten)
{
    center.showNotificationWithTitle(QStringLiteral("Closable"), QStringLiteral("x"), 14, {});
    KivraNotificationView* view = shownView();
    ASSERT_NE(view, nullptr);
    view->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return center.activeController() == nullptr; }, 10000));

    // The next notice has nothing to close; its short countdown closes it.
    center.showNotificationWithTitle(QStringLiteral("Short"), QStringLiteral("y"), 1.5, {});
    QPointer<KivraNotificationView> timed = shownView();
    ASSERT_TRUE(timed);
    // The wait also ends if the notice has gone, which keeps the condition from reading through a
    // null pointer; the next assertion tells the two outcomes apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timed || timed->constraintProgressWidth() > 0; }, 10000));
    ASSERT_TRUE(timed) << "still counting";
    EXPECT_GT(timed->constraintProgressWidth(), 0) << "the bar fills as time runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !timed; }, 10000));
    EXPECT_EQ(center.activeController(), nullptr);
}

TEST_F(FloatingNoticeTest, CalledFromAnotherThreadOrFromADroppedCentre)
{
    QThread* worker = QThread::create(
        [this] { center.showNotificationWithTitle(QStringLiteral("Worker"), QStringLiteral("w"), 14, {}); });
    worker->start();
    // Blocks the main thread without running its event loop, so the call has to return without
    // help from that thread. The notice itself can come up only afterwards, as widgets belong to
    // the main thread. The thread must have ended before it is deleted.
    ASSERT_TRUE(worker->wait(5000));
    delete worker;
    KivraNotificationView* view = shownView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "Worker");

    auto dropped = std::make_unique<KivraNotificationCenter>();
    dropped->showNotificationWithTitle(QStringLiteral("Orphan"), QStringLiteral("o"), 0.5, {});
    // The centre goes before the event loop has run again, so the notice is still only queued and
    // must come up without it.
    dropped.reset();
    const bool shown = QTest::qWaitFor(
        [] {
            // There is no centre left to ask, so the notice is looked up by title among the
            // top-level widgets. Its half-second countdown closes it again, and TearDown, which
            // knows only the fixture's centre, doesn't have to.
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* notice = qobject_cast<KivraNotificationView*>(widget))
                    if (notice->title() == "Orphan" && notice->isVisible())
                        return true;
            return false;
        },
        2000);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(view->isVisible()) << "centres know nothing of each other";
}
