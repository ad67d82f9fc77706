// The borderless windows of the permission and onboarding screens: shown and
// centred as their manager is made, sized to their screen, moved by their
// background, kept when closed, and the onboarding one closed by a sign-out.

#include "settings/HostedWindowsFixture.h"

#include "settings/KivraHostedWindowManager.h"
#include "settings/KivraNewOnboarding.h"
#include "settings/KivraNewOnboardingManager.h"
#include "settings/KivraNewPermissionManager.h"
#include "settings/PermissionRow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace {

class HostedWindowsTest : public HostedWindowsFixture
{
protected:
    static QPoint visibleCentre()
    {
        // QRect::center works in whole pixels from the last column: a width of 1920 gives 959.
        // QRectF takes the true middle, 960, and rounds only at the end.
        return QRectF(QGuiApplication::primaryScreen()->availableGeometry()).center().toPoint();
    }
    static void expectCentred(const QWidget* window)
    {
        const QPoint centre = QRectF(window->frameGeometry()).center().toPoint();
        // The Manhattan length adds both directions, so one pixel of rounding in x and one in y
        // still pass.
        EXPECT_LE((centre - visibleCentre()).manhattanLength(), 2)
            << "window at " << window->x() << "," << window->y();
    }
    static void drag(QWidget* target, const QPoint& from, const QPoint& by)
    {
        // Taken once, before the press. The window moves during the drag, and mapping again
        // afterwards would give a shifted point.
        const QPoint global = target->mapToGlobal(from);
        auto send = [target](QEvent::Type type, const QPoint& local, const QPoint& at,
                             Qt::MouseButtons buttons) {
            // Sent straight to the target, without the window system. A widget that ignores the
            // press lets Qt pass it on to its parent, which is how a label can move the window.
            QMouseEvent event(type, local, local, at, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, from, global, Qt::LeftButton);
        send(QEvent::MouseMove, from + by, global + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, global + by, Qt::NoButton);
    }
};

// A manager over a window whose screen asks for no size.
class BareManager : public KivraHostedWindowManager
{
public:
    BareManager() : KivraHostedWindowManager(makeWindow(QSize(300, 200))) {}
    // Static because it runs to make the argument of the base constructor, before any BareManager
    // exists.
    static std::unique_ptr<KivraHostedWindow> makeWindow(const QSize& size)
    {
        auto made = std::make_unique<KivraHostedWindow>(size);
        // A plain QWidget without a layout has an invalid size hint, so there is no size to fit
        // the window to.
        made->setContentView(new QWidget);
        return made;
    }
};

} // namespace

TEST_F(HostedWindowsTest, AManagerShowsItsStyledWindowCentredAtOnce)
{
    // The centring is measured on the primary screen, so the pointer is put there before the
    // managers place their windows.
    QCursor::setPos(visibleCentre());
    KivraNewPermissionManager permission(false);
    KivraNewOnboardingManager onboarding;
    for (KivraHostedWindow* window : {permission.window(), onboarding.window()}) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Kivra Permissions"));
        EXPECT_EQ(window->cornerRadius(), 20);
        EXPECT_EQ(window->borderWidth(), 1);
        EXPECT_TRUE(window->hasClearBackground());
        EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_TRUE(window->isMovableByWindowBackground());
        // Closing must only hide the window, since its manager shows the same one again later.
        EXPECT_FALSE(window->testAttribute(Qt::WA_DeleteOnClose));
        expectCentred(window);
    }
    // Made 480 x 700 and 780 x 800, then fitted to what the screens ask for.
    EXPECT_EQ(permission.window()->width(), 480);
    EXPECT_EQ(onboarding.window()->size(), QSize(800, 600));
}

TEST_F(HostedWindowsTest, AScreenThatAsksForNoSizeKeepsTheWindowSizeAndStillCentresIt)
{
    QCursor::setPos(visibleCentre());
    BareManager manager;
    EXPECT_EQ(manager.window()->size(), QSize(300, 200));
    expectCentred(manager.window());
    // Moved to the corner first, so that the second centring can only be the work of showWindow.
    manager.window()->move(0, 0);
    manager.showWindow();
    EXPECT_EQ(manager.window()->size(), QSize(300, 200));
    expectCentred(manager.window());
    // A point outside every screen gives null, which a caller has to expect.
    EXPECT_EQ(KivraHostedWindowManager::screenAt(QPoint(-50000, -50000)), nullptr);
}

TEST_F(HostedWindowsTest, TheBackgroundMovesTheWindowAndButtonsDoNot)
{
    KivraNewOnboardingManager manager;
    KivraHostedWindow* window = manager.window();
    const QPoint start = window->pos();
    // A bare spot of the panel, then a label (text lets the press through).
    drag(window, QPoint(200, 580), QPoint(30, 20));
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    QLabel* image = manager.onboardingView()->onboardingImage();
    drag(image, QPoint(10, 10), QPoint(-10, 5));
    // The drags add up: (30, 20) and then (-10, 5) make (20, 25) from the start.
    EXPECT_EQ(window->pos(), start + QPoint(20, 25));

    QPushButton* grant = manager.onboardingView()->rows(true).first()->grantButton();
    drag(grant, QPoint(5, 5), QPoint(40, 40));
    // The button takes the press for itself, so the position from the previous drag stands.
    EXPECT_EQ(window->pos(), start + QPoint(20, 25));
}

TEST_F(HostedWindowsTest, TheOnboardingWindowHidesAndComesBackWithItsState)
{
    // Starting without a display leaves the first permission missing, so a granted one at the end
    // proves a new reading.
    onDisplay(false);
    KivraNewOnboardingManager manager;
    KivraHostedWindow* window = manager.window();
    KivraNewOnboarding* view = manager.onboardingView();
    // The id tells whether the list keeps its items or is built anew while the window is hidden.
    const QUuid firstItem = view->permissions().first().id;

    manager.hideKivraOnboardingWindow();
    EXPECT_TRUE(window->isVisible()) << "the close waits for the next turn of the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));

    onDisplay(true);
    // Off centre, so the check below shows that coming back centres the window again.
    manager.window()->move(0, 0);
    manager.showKivraOnboardingWindow();
    EXPECT_EQ(manager.window(), window);
    EXPECT_EQ(manager.onboardingView(), view);
    EXPECT_TRUE(window->isVisible());
    expectCentred(window);
    EXPECT_EQ(view->permissions().first().id, firstItem);
    EXPECT_TRUE(view->permissions().first().isGranted) << "read again as the window showed";
}

TEST_F(HostedWindowsTest, SigningOutClosesTheOnboardingWindow)
{
    signIn(QStringLiteral("leaving@example.com"));
    KivraNewOnboardingManager manager;
    ASSERT_TRUE(manager.window()->isVisible());
    VeskAccountController::signOutOfCurrentAccount();
    // Polled, because the close may need a turn of the event loop after the sign-out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.window()->isVisible(); }, 5000));
    // The window is closed but not destroyed; the manager still holds it.
    EXPECT_NE(manager.window(), nullptr);
}
