// The main window against the local service: showing, hiding and keeping it
// open, its screens, tabs and heights, signed in and signed out.
#include "dropsui/client/DropsListServiceFixture.h"
#include "foundation/MainThreadMarks.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/list/VeskDropsController.h"
#include "foundation/KivraNotificationNames.h"
#include "mainwindow/VSKDropViewController.h"
#include "mainwindow/VSKDropsView.h"
#include "mainwindow/VSKMainWindowView.h"
#include "mainwindow/VSKMainWindowViewController.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/NotificationCenter.h"
#include "service/VeskAccountController.h"

#include <QTest>

#include <memory>
#include <optional>

namespace {

// Counts the window's own show and hide notices.
struct NoticeCounter
{
    // Both observers hold the address of this object, so a counter has to stay where it was built.
    // It counts from its construction on: a test makes it before the first show or hide it wants
    // to see.
    NoticeCounter()
    {
        auto& center = NotificationCenter::defaultCenter();
        tokens << center.addObserver(KivraNotificationNames::PopoverWindowDidShow,
                                     [this](const Notification&) { ++shows; });
        tokens << center.addObserver(KivraNotificationNames::PopoverWindowDidHide,
                                     [this](const Notification&) { ++hides; });
    }
    ~NoticeCounter()
    {
        // The notification center is shared by the whole process and outlives the counter, so an
        // observer left behind would write into a destroyed object as soon as a later test shows a
        // window.
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    int shows = 0;
    int hides = 0;
    QList<quint64> tokens;
};

class VeskWindowControllerTest : public DropsListServiceFixture
{
protected:
    void SetUp() override
    {
        DropsListServiceFixture::SetUp();
        ASSERT_SERVICE_RUNNING();
        // The hooks are static and shared by all tests, so each one starts from empty hooks and
        // sets only the cursor position.
        VeskWindowController::hooks() = {};
        // The mouse stays over the window unless a test moves it, so that a
        // focus change of the test platform keeps the window up.
        VeskWindowController::hooks().cursorPosition = [this] {
            // A position set by the test wins. Without one the centre of the window frame is
            // worked out at each call, so it follows the window when it moves or changes height.
            // With neither a position nor a controller the answer is (0, 0).
            if (cursor || !controller)
                return cursor.value_or(QPoint());
            return controller->window()->frameGeometry().center();
        };
    }
    void TearDown() override
    {
        // The controller goes first, while the hook is still in place. reset() empties the pointer
        // before it deletes the object, so a cursor query from the destructor already takes the
        // branch without a controller.
        controller.reset();
        VeskWindowController::hooks() = {};
        // Fetches still running are invalidated and the queued main-thread work is run off before
        // the base fixture goes, so that no late answer arrives in the next test.
        for (VeskDropsApiClientController* fetcher : controllers())
            fetcher->invalidateInFlightFetches();
        EXPECT_TRUE(MainThreadMarks::waitForQueued());
        DropsListServiceFixture::TearDown();
    }

    VeskWindowController& make()
    {
        // Nothing is shown yet, which lets a test attach its counters first. A second call would
        // destroy the first controller, and references to it with it.
        controller = std::make_unique<VeskWindowController>();
        return *controller;
    }
    // Shows the window and waits until it is on the screen.
    // Shows the window and waits until it is on the screen at its full size.
    void showAndWait()
    {
        controller->showWindow();
        // A failed ASSERT only leaves this helper: the calling test records the failure and runs
        // on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->window()->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowHasItsHeight(); }, 5000));
    }
    bool windowHasItsHeight() const
    {
        QWidget* const window = controller->window();
        // The right side is the height the controller asks for, so this turns true once the window
        // has reached it. Signed out that is 0 + 520; on the drops tab it is TitleBarHeight + 400.
        return window->height() == controller->titleBarHeight() + controller->heightNavigationView();
    }
    bool waitHidden() const
    {
        // Also true at once for a window that was never shown, so callers show it first.
        return QTest::qWaitFor([&] { return !controller->window()->isVisible(); }, 5000);
    }
    // Waits until the first page of drops has loaded.
    bool waitForDrops(qsizetype count) const
    {
        // The count must match exactly. It is read from the shared drops controller, not from the
        // window, so the list on the screen may still be catching up when this returns true.
        return QTest::qWaitFor([&] { return DropsController::shared().drops()->count() == count; }, 10000);
    }

    // Empty means over the middle of the window.
    std::optional<QPoint> cursor;
    std::unique_ptr<VeskWindowController> controller;
};

} // namespace

TEST_F(VeskWindowControllerTest, SignedOutItOpensOnTheSignInScreenWithTheTitleBarCollapsed)
{
    // Signing out comes before the controller is made, so that it starts without an account.
    signOut();
    VeskWindowController& window = make();
    showAndWait();
    EXPECT_TRUE(window.isSignInScreen(window.topViewController()));
    EXPECT_EQ(window.titleBarHeight(), 0);
    EXPECT_EQ(window.heightNavigationView(), 520);
    // The checks in the loop run only for a matching event. Without this flag the test would pass
    // when no event was sent at all.
    bool logged = false;
    for (const auto& event : analytics->events())
        if (event.name == QLatin1String("file_list_opened")) {
            EXPECT_EQ(event.properties.value("logged").toString(), QStringLiteral("false"));
            EXPECT_EQ(event.source, QStringLiteral("auto"));
            logged = true;
        }
    EXPECT_TRUE(logged);

    // Asking for the sign-in screen again while it shows changes nothing.
    VeskViewController* const screen = window.topViewController();
    window.loadAuth(true);
    // The same pointer shows that the screen was kept, not replaced by a new one of the same kind.
    EXPECT_EQ(window.topViewController(), screen);
}

TEST_F(VeskWindowControllerTest, ShowingAVisibleWindowAgainOnItsScreenPostsNothing)
{
    // One drop on the service keeps the navigation height from collapsing to 0, as it does for an
    // empty list.
    seedDrop();
    VeskWindowController& window = make();
    NoticeCounter notices;
    showAndWait();
    EXPECT_EQ(notices.shows, 1);
    window.showWindow();
    // Naming the screen the window is already on counts as no change, just like naming none.
    window.showWindow(QString(), window.window()->screen());
    EXPECT_EQ(notices.shows, 1);
    EXPECT_TRUE(window.window()->isVisible());
}

TEST_F(VeskWindowControllerTest, FocusLeavingHidesItOnlyWhenTheMouseIsMoreThan25PixelsAway)
{
    seedDrop();
    VeskWindowController& window = make();
    showAndWait();
    // The mouse that far beyond one edge of the window, level with its middle.
    enum Edge
    {
        Left,
        Right,
        Top,
        Bottom
    };
    const auto beyond = [&](Edge edge, int distance) {
        // The frame is read anew for each case, since the window may come back elsewhere after a
        // hide. QRect::right() and bottom() are the last pixels inside: with left 100 and width
        // 300, right() is 399, so 25 beyond is x = 424 and 26 beyond is x = 425.
        const QRect frame = window.window()->frameGeometry();
        switch (edge) {
        case Left:
            return QPoint(frame.left() - distance, frame.center().y());
        case Right:
            return QPoint(frame.right() + distance, frame.center().y());
        case Top:
            return QPoint(frame.center().x(), frame.top() - distance);
        case Bottom:
            break;
        }
        return QPoint(frame.center().x(), frame.bottom() + distance);
    };
    struct Case
    {
        const char* name;
        Edge edge;
        int distance;
        bool stays;
    };
    // Each edge is tried on both sides of the limit: 25 pixels still counts as close, 26 does not.
    const Case cases[] = {
        {"25 left", Left, 25, true},    {"26 left", Left, 26, false},    {"25 right", Right, 25, true},
        {"26 right", Right, 26, false}, {"25 above", Top, 25, true},     {"26 above", Top, 26, false},
        {"25 below", Bottom, 25, true}, {"26 below", Bottom, 26, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cursor = beyond(c.edge, c.distance);
        EXPECT_EQ(window.mouseIsCloseToWindow(), c.stays);
        // The handler is called directly, so the outcome does not depend on how the test platform
        // moves the focus. The decision falls within the call: a fade exists right after it or not
        // at all.
        window.windowDidResignKey();
        EXPECT_EQ(window.fadeOutAnimation() == nullptr, c.stays);
        if (!c.stays) {
            ASSERT_TRUE(waitHidden());
            // The mouse goes back over the window before it is shown again, otherwise a focus
            // change during the show could hide it at once.
            cursor.reset();
            showAndWait();
        }
    }
}

TEST_F(VeskWindowControllerTest, EscapeHidesWithTheNoticeAtOnceAndASecondHideDuringTheFadeDoesNothing)
{
    seedDrop();
    VeskWindowController& window = make();
    NoticeCounter notices;
    showAndWait();
    window.window()->activateWindow();
    QTest::keyClick(window.window(), Qt::Key_Escape);
    EXPECT_EQ(notices.hides, 1) << "the notice comes before the fade ends";
    EXPECT_NE(window.fadeOutAnimation(), nullptr);
    EXPECT_TRUE(window.window()->isVisible()) << "still fading";
    window.hideWindow();
    EXPECT_EQ(notices.hides, 1);
    EXPECT_TRUE(waitHidden());
    // The animation is dropped when the fade ends, which is why a null pointer can stand for "not
    // fading" throughout these tests.
    EXPECT_EQ(window.fadeOutAnimation(), nullptr);
}

TEST_F(VeskWindowControllerTest, AToggleDuringTheFadeKeepsTheWindowAndAToggleOfAShownWindowHidesIt)
{
    seedDrop();
    VeskWindowController& window = make();
    showAndWait();
    window.hideWindow();
    // The window is still visible here, yet the toggle does not hide it again: during a fade it
    // cancels the fade and keeps the window.
    window.toggleWindow();
    EXPECT_EQ(window.fadeOutAnimation(), nullptr);
    // Three fade durations are enough for a fade that was not really stopped to finish and hide
    // the window. Opacity must also be back at 1.0, not at the value the fade had reached.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(int(3 * VeskWindowController::FadeOutDuration.count())));
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_DOUBLE_EQ(window.window()->windowOpacity(), 1.0);

    window.toggleWindow();
    EXPECT_TRUE(waitHidden());
    window.toggleWindow(QStringLiteral("shortcut"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.window()->isVisible(); }, 5000));
}

TEST_F(VeskWindowControllerTest, HidingANeverShownWindowStillFadesAndPostsTheNotice)
{
    seedDrop();
    VeskWindowController& window = make();
    NoticeCounter notices;
    // No show came before, so the notice and the fade depend on the call alone and not on the
    // window being visible.
    window.hideWindow();
    EXPECT_EQ(notices.hides, 1);
    EXPECT_NE(window.fadeOutAnimation(), nullptr);
}

TEST_F(VeskWindowControllerTest, TheNavigationHeightCollapsesWithoutDropsAndComesBackWithTheFirst)
{
    // No drop is seeded, so the first page comes back empty.
    VeskWindowController& window = make();
    showAndWait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.mainViewController() != nullptr; }, 10000));
    // The empty first page, asked and answered.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !recorded("/api/v4/items", "GET").isEmpty() && client().manager().jobCount() == 0; },
        10000));
    // No running job alone would not prove an answer, as there is none before the first request
    // either; hence the recorded request above. The answer's queued work has to run too before the
    // height is read.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(window.heightNavigationView(), 0);

    const QString slug = seedDrop();
    // Seeding changes only the service. The window learns of the drop through this fetch, which
    // brings the height from 0 to 400.
    DropsController::shared().fetchDrops();
    ASSERT_TRUE(waitForDrops(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.heightNavigationView() == 400; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowHasItsHeight(); }, 5000));
    EXPECT_EQ(window.window()->height(), VeskWindowController::TitleBarHeight + 400);
}

TEST_F(VeskWindowControllerTest, TabsSetTheirHeightsAndOnlyAChangeOfTabSwitches)
{
    seedDrop();
    VeskWindowController& window = make();
    showAndWait();
    ASSERT_TRUE(waitForDrops(1));
    // Kept for comparison: going back at the end must return to this very controller, not to a new
    // one.
    VSKMainWindowViewController* const drops = window.mainViewController();
    ASSERT_NE(drops, nullptr);
    EXPECT_EQ(window.topViewController(), drops);

    auto& center = NotificationCenter::defaultCenter();
    // The tab number travels as the payload of the notice. Tab 1 is favorites and tab 2
    // collections, both 530 high against 400 for the drops on tab 0.
    center.post(KivraNotificationNames::ChangeMainListIndex, 1);
    EXPECT_EQ(window.currentTab(), 1);
    EXPECT_EQ(window.heightNavigationView(), 530);
    EXPECT_TRUE(FavoritesController::isFavoritesActive());
    VeskViewController* const favorites = window.topViewController();
    EXPECT_NE(favorites, drops);
    EXPECT_EQ(window.backButton()->text(), QStringLiteral("Favorites"));

    center.post(KivraNotificationNames::ChangeMainListIndex, 1); // the current tab: nothing
    EXPECT_EQ(window.topViewController(), favorites);

    center.post(KivraNotificationNames::ChangeMainListIndex, 2);
    EXPECT_EQ(window.heightNavigationView(), 530);
    EXPECT_TRUE(CollectionsController::isCollectionsActive());
    // The two flags exclude each other: entering tab 2 sets its own and clears that of tab 1.
    EXPECT_FALSE(FavoritesController::isFavoritesActive());

    // An unknown tab clears both flags and is kept; the screen stays.
    VeskViewController* const collections = window.topViewController();
    window.changeMainListIndex(7);
    EXPECT_EQ(window.currentTab(), 7);
    EXPECT_FALSE(CollectionsController::isCollectionsActive());
    EXPECT_EQ(window.topViewController(), collections);

    window.backClicked();
    EXPECT_EQ(window.currentTab(), 0);
    EXPECT_EQ(window.topViewController(), drops);
    EXPECT_EQ(window.heightNavigationView(), 400);
    EXPECT_EQ(window.titleBarHeight(), VeskWindowController::TitleBarHeight);
}

TEST_F(VeskWindowControllerTest, LoadingTheDropsTwiceFetchesOnce)
{
    seedDrop();
    VeskWindowController& window = make();
    showAndWait();
    ASSERT_TRUE(waitForDrops(1));
    VSKMainWindowViewController* const drops = window.mainViewController();
    // The number so far serves as the baseline, so the test does not depend on how many requests
    // the first load took.
    const qsizetype fetches = recorded("/api/v4/items", "GET").size();
    window.loadDrops();
    // Whatever was asked has been answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
    EXPECT_EQ(window.mainViewController(), drops);
    EXPECT_EQ(recorded("/api/v4/items", "GET").size(), fetches);
}

TEST_F(VeskWindowControllerTest, AFailedTokenRefreshSignsOutFromTheDropsTab)
{
    seedDrop();
    VeskWindowController& window = make();
    showAndWait();
    ASSERT_TRUE(waitForDrops(1));
    // Leaving tab 0 first makes the check below meaningful, since a window still on the drops tab
    // would pass without any switch.
    window.changeMainListIndex(1);
    NotificationCenter::defaultCenter().post(KivraNotificationNames::AccountAuthenticationRequired);
    EXPECT_EQ(window.currentTab(), 0);
    EXPECT_EQ(services->signOuts, 1);
}

TEST_F(VeskWindowControllerTest, TheDropsListLearnsTheMainWindowOnlyInItsWindow)
{
    // A collections list has no drops controller of its own, neither by its getter nor among its
    // children. A favorites list, as used further down, has one from construction.
    VSKDropsView collections(VeskDropsListTypeCollections);
    EXPECT_EQ(collections.veskDropsController(), nullptr);
    EXPECT_TRUE(collections.findChildren<VeskDropsController*>().isEmpty());

    seedDrop();
    VeskWindowController& window = make();
    showAndWait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.mainViewController() != nullptr; }, 5000));
    VSKDropsView* const view =
        window.mainViewController()->mainWindowView()->dropsViewController()->dropsView();
    ASSERT_NE(view->veskDropsController(), nullptr);
    EXPECT_EQ(view->veskDropsController()->windowController(), &window);

    // Another window, run by another controller: the list forgets it.
    QWidget other;
    QObject otherController;
    // The window is tied to its controller before the list moves in, because setParent is the
    // moment at which the list looks up who runs its window.
    MainWindowAccess::setControllerOfWindow(&other, &otherController);
    auto* moved = new VSKDropsView(VeskDropsListTypeFavorites);
    // Set by hand so that there is something to forget. The reparenting then has to replace it
    // with null, as the other controller is no main window controller.
    moved->veskDropsController()->setWindowController(&window);
    moved->setParent(&other);
    EXPECT_EQ(moved->veskDropsController()->windowController(), nullptr);
}
