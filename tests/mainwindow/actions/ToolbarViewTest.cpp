// The row of action tiles: what it shows for a saved order, when it rebuilds,
// the state changes of single tiles, and what each action asks of the
// application.

#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "mainwindow/actions/ActionView.h"
#include "mainwindow/actions/ToolbarTestSupport.h"
#include "mainwindow/actions/VeskActionsToolbarView.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// Checks the row of tiles through a real VeskActionsToolbarView. A test first saves an order and
// sets the new-feature state, then calls build(), because the tiles are made from that state
// there. Later changes reach the row only through a posted notification or
// updateOrderAndTooltip(). The results are read from the tiles and the menu, or from the calls and
// analytics events that the fixture collects when an action runs.
class ToolbarViewTest : public ToolbarFixture
{
protected:
    // Without setup the saved list is not topped up.
    void build(bool withSetup = true)
    {
        // The new view is complete before the assignment destroys the previous one, so a test may
        // call build() repeatedly. Tile pointers taken from the earlier view are dangling
        // afterwards.
        view = std::make_unique<VeskActionsToolbarView>();
        // The tests read the menu's entries straight after moreActionWithButton(). The one test
        // that needs the menu on screen pops it up itself.
        view->setMenuPopupEnabled(false);
        // The view is the parent and deletes this widget, which is why the field is a plain
        // pointer. It must not be deleted or used once the view has been replaced.
        stack = new QWidget(view.get());
        view->buildTiles(stack);
        if (withSetup)
            view->setup();
    }
    QStringList identifiers() const
    {
        QStringList ids;
        for (ActionView* tile : view->tiles())
            ids << tile->actionButton()->objectName();
        return ids;
    }
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction* item : view->actionsMenu()->actions()) {
            // Separators get a visible mark so that their position is compared too. An entry
            // without text of its own, such as the customise row at the end, appears as an empty
            // string.
            if (item->isSeparator()) {
                titles << QStringLiteral("---");
                continue;
            }
            titles << item->text();
        }
        return titles;
    }
    static void postState(int tag, const QVariantMap& extra)
    {
        QVariantMap info{{QStringLiteral("VeskActionButtonTag"), tag}};
        // A key in `extra` replaces one of the same name, so a caller could override the tag. A
        // change without any tag has to be posted directly.
        info.insert(extra);
        NotificationCenter::defaultCenter().post(ActionNotifications::ButtonStateChange, {}, info);
    }

    std::unique_ptr<VeskActionsToolbarView> view;
    QWidget* stack = nullptr;
};

TEST_F(ToolbarViewTest, DefaultOrderShowsFourTilesAndMoreWithTheRestInTheMenu)
{
    setFeaturesNew(false);
    build();
    EXPECT_EQ(identifiers(), (QStringList{"Action1Record", "Action2Screenshot", "Action3GIF",
                                          "Action13Request", "Action0More"}));
    const QList<ActionView*> tiles = view->tiles();
    EXPECT_EQ(tiles[3]->title()->text(), "Request");
    EXPECT_EQ(tiles[4]->actionButton()->accessibleDescription(), "More");
    // Comparing with tooltipText() alone would also pass if both were empty, so the next check
    // pins the beginning of the text.
    EXPECT_EQ(tiles[0]->actionButton()->accessibleDescription(), Action::withId(1)->tooltipText());
    EXPECT_TRUE(tiles[0]->actionButton()->accessibleDescription().startsWith("Record ("));
    // Record and GIF wait for the recorder's first state change.
    EXPECT_FALSE(tiles[0]->isTileEnabled());
    EXPECT_FALSE(tiles[2]->isTileEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(tiles[0]->title()), 0.5);
    EXPECT_TRUE(tiles[1]->isTileEnabled());
    EXPECT_TRUE(tiles[3]->isTileEnabled());

    // Thirteen actions less the four in the row leave nine for the menu. With the separator and
    // the customise row that makes eleven entries.
    view->moreActionWithButton(tiles[4]->actionButton());
    EXPECT_EQ(menuTitles(), (QStringList{"Annotate", "Scrolling Screenshot", "Upload File", "Full Screenshot",
                                         "Delayed Screenshot", "Record Camera Only", "Upload Clipboard",
                                         "Capture Window", "Capture Previous Area", "---", ""}));
    const QList<QAction*> items = view->actionsMenu()->actions();
    // The property holds the name of the slot that the entry runs. The same names are invoked
    // directly in the test of events and calls below.
    EXPECT_EQ(items[1]->property("selector").toByteArray(), "scrollingScreenshotClickedWithButton");
    EXPECT_EQ(items.last()->property("selector").toByteArray(), "openActionsDetail");
    EXPECT_TRUE(eventNames().contains("file_list_more_menu_opened"));
}

TEST_F(ToolbarViewTest, NewActionsShowTheirBadgeAndRequestMovesFourthUntilSeen)
{
    setFeaturesNew(true);
    // 13 is last in the saved list, at index 12, so finding it at index 3 shows that being new
    // moved it.
    setSaved({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false);
    build();
    const QList<ActionView*> tiles = view->tiles();
    EXPECT_EQ(tiles[3]->action()->id, 13);
    EXPECT_FALSE(tiles[3]->newBadgeView()->isHidden());
    EXPECT_TRUE(tiles[0]->newBadgeView()->isHidden());

    // Clicking the Request tile marks it seen and hides the badge at once.
    tiles[3]->actionButton()->click();
    // A newly made RequestVideoFeature reports the change, so the seen state is kept outside the
    // tile and outside any single feature object.
    EXPECT_FALSE(RequestVideoFeature().isNewFeature());
    EXPECT_TRUE(tiles[3]->newBadgeView()->isHidden());
    EXPECT_EQ(calls.last().member, "copyRequestVideoURL");
}

TEST_F(ToolbarViewTest, AnUnchangedOrderKeepsTheRowAndAReorderRebuildsItEnabled)
{
    build();
    const QList<ActionView*> before = view->tiles();
    NotificationCenter::defaultCenter().post(ActionNotifications::UpdateActionsToolBar);
    // The lists hold pointers, so equality means the very same tiles and not merely the same
    // order. Record still being disabled shows that the update did not reset its state either.
    EXPECT_EQ(view->tiles(), before) << "same tiles";
    EXPECT_FALSE(before[0]->isTileEnabled()) << "states stay";

    setSaved({2, 1, 3, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    NotificationCenter::defaultCenter().post(ActionNotifications::UpdateActionsToolBar);
    // Runs pending deleteLater() calls now, since no event loop turns between the post and the
    // checks. The pointers in `before` must not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(identifiers(), (QStringList{"Action2Screenshot", "Action1Record", "Action3GIF",
                                          "Action13Request", "Action0More"}));
    // A rebuilt row differs from a first build: Record and GIF start disabled there, but here they
    // are enabled without any state change having been posted.
    for (ActionView* tile : view->tiles())
        EXPECT_TRUE(tile->isTileEnabled()) << tile->action()->name.toStdString();
}

TEST_F(ToolbarViewTest, ShortAndUnknownSavedListsStillGiveARow)
{
    const struct
    {
        // The row takes up to four known actions and the menu starts at the fifth saved entry,
        // whatever the row used. For {1, 14, 2, 3, 4, 5} the row skips 14 and takes 1, 2, 3, 4,
        // while the menu begins at index 4 and lists 4 and 5. Annotate, action 4, therefore shows
        // in both. With {2, 1} nothing is left for the menu but the separator and the customise
        // row.
        QList<int> saved;
        QStringList tiles;
        QStringList menu;
    } cases[] = {
        {{2, 1}, {"Action2Screenshot", "Action1Record", "Action0More"}, {"---", ""}},
        // 14 gives its place to the next known action, which then also heads the menu.
        {{1, 14, 2, 3, 4, 5},
         {"Action1Record", "Action2Screenshot", "Action3GIF", "Action4Annotate", "Action0More"},
         {"Annotate", "Scrolling Screenshot", "---", ""}},
    };
    for (const auto& c : cases) {
        setSaved(c.saved);
        // With setup the short lists would be filled up, and these cases would no longer test a
        // short row.
        build(false);
        EXPECT_EQ(identifiers(), c.tiles);
        view->moreActionWithButton(view->tiles().last()->actionButton());
        EXPECT_EQ(menuTitles(), c.menu);
    }

    // A row of two action tiles against a longer saved list rebuilds.
    setSaved({2, 1});
    build(false);
    setSaved({2, 1, 3, 4, 5});
    view->updateOrderAndTooltip();
    // Four action tiles and More: the row grew from two actions to its limit, and the fifth saved
    // action stays in the menu. Saving three actions next shrinks it again.
    EXPECT_EQ(view->tiles().size(), 5);
    setSaved({2, 1, 3});
    view->updateOrderAndTooltip();
    EXPECT_EQ(identifiers(),
              (QStringList{"Action2Screenshot", "Action1Record", "Action3GIF", "Action0More"}));
}

TEST_F(ToolbarViewTest, StateChangesReachOnlyTheNamedTileWhenComplete)
{
    // GIF comes fifth here, which leaves it out of the row. Its state change further down then has
    // no tile to reach.
    setSaved({1, 2, 4, 13, 3, 5, 6, 7, 8, 9, 10, 11, 12});
    build();
    ActionView* record = view->tileWithTag(1);
    ASSERT_TRUE(record);
    const QString busy = QStringLiteral("Please wait until your last recording finishes uploading.");

    postState(1, {{"state", true}, {"tooltip", ""}});
    EXPECT_TRUE(record->isTileEnabled());
    // Record must end up disabled before the incomplete changes are posted. Each of those asks for
    // the enabled state, so a single accepted one would show in the check after them.
    postState(1, {{"state", false}, {"tooltip", busy}});
    EXPECT_FALSE(record->isTileEnabled());
    EXPECT_EQ(record->actionButton()->toolTip(), busy);

    // Incomplete or mistyped changes leave the tile as it is.
    postState(1, {{"state", true}});
    // The types have to be checked and not just converted: as a QVariant, "yes" converts to true
    // and 3 converts to the text "3", so both changes would otherwise look complete.
    postState(1, {{"state", "yes"}, {"tooltip", ""}});
    postState(1, {{"state", true}, {"tooltip", 3}});
    NotificationCenter::defaultCenter().post(ActionNotifications::ButtonStateChange, {},
                                             {{"state", true}, {"tooltip", ""}});
    EXPECT_FALSE(record->isTileEnabled());
    // GIF is not among the tiles here: nothing to change, nothing breaks.
    postState(3, {{"state", true}, {"tooltip", ""}});

    // From another thread the change is applied on the main thread.
    QThread* poster = QThread::create([] { postState(1, {{"state", true}, {"tooltip", ""}}); });
    poster->start();
    // This wait blocks the main thread without running its event loop. The post must therefore
    // return without waiting for the main thread, unlike a posted action, whose poster does wait.
    ASSERT_TRUE(poster->wait(10000));
    delete poster;
    // The change is still queued at this point; qWaitFor() turns the event loop so that it can be
    // delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return record->isTileEnabled(); }, 10000));
}

TEST_F(ToolbarViewTest, EachActionRecordsItsEventAndAsksTheApplication)
{
    build();
    QAbstractButton* button = view->tiles().first()->actionButton();
    using Call = ToolbarFixture::Call;
    const struct
    {
        const char* slot;
        // Chooses between the slot taking a button and the one without arguments.
        // captureWindowClickedWithButton exists in both forms, and only the first hands a button
        // on to the application.
        bool withButton;
        const char* event;
        // The expected calls in their order. For cameraOnlyClicked the window has to be hidden
        // before the camera recording is asked for.
        QList<Call> calls;
    } cases[] = {
        {"captureClicked", false, "screenshot", {{"takeScreenshot", ""}}},
        {"recordClicked", false, "record", {{"recordScreen", "button", true}}},
        {"annotateClicked", false, "annotate", {{"takeScreenshotAndAnnotate", ""}}},
        {"recordGIFClicked", false, "gif", {{"recordScreen", "button", false}}},
        {"uploadButtonClicked", false, "upload", {{"uploadFromComputer", "button"}}},
        {"fullScreenshotClicked", false, "full screen", {{"takeFullScreenScreenshot", "button"}}},
        {"captureFullScreenWithButton", true, "capture fullscreen", {{"takeFullScreenScreenshot", "button"}}},
        {"delayedScreenShot", false, "delayed screenshot", {{"takeDelayedScreenshot", "button"}}},
        {"cameraOnlyClicked", false, "camera only", {{"hideWindow", ""}, {"recordFromCamera", "button"}}},
        {"uploadFromClipboardClicked", false, "upload from clipboard", {{"uploadFromClipboard", "button"}}},
        {"scrollingScreenshotClickedWithButton",
         false,
         "scrolling screenshot",
         {{"takeScrollingScreenshot", "button"}}},
        {"captureWindowClickedWithButton", true, "capture window", {{"takeWindowScreenshot", "button"}}},
        {"captureWindowClickedWithButton", false, "capture window", {{"takeWindowScreenshot", ""}}},
        {"captureLastSelectionWithButton", false, "capture previous area", {{"takePreviousScreenshot", ""}}},
        {"requestVideoURLWithButton", false, "request video", {{"copyRequestVideoURL", ""}}},
        {"openActionsDetail", false, "customize order and shortcuts", {{"showMoreActions", ""}}},
    };
    for (const auto& c : cases) {
        // Both records are emptied for each case; otherwise events of earlier slots would add up
        // and the count of one below would fail from the second case on.
        calls.clear();
        analytics->clear();
        // invokeMethod() finds the slot by name and argument types at run time and returns false
        // if there is none. A renamed slot therefore fails here and not in the build.
        if (c.withButton)
            ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), c.slot, Q_ARG(QAbstractButton*, button)))
                << c.slot;
        else
            ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), c.slot)) << c.slot;
        EXPECT_EQ(calls, c.calls) << c.slot;
        const auto events = analytics->events();
        ASSERT_EQ(events.size(), 1) << c.slot;
        EXPECT_EQ(events[0].name, "file_list_more_action_triggered");
        EXPECT_EQ(events[0].properties.value("name").toString(), QString::fromUtf8(c.event)) << c.slot;
        EXPECT_EQ(events[0].source, QString());
    }
}

TEST_F(ToolbarViewTest, ActionsPickedInTheListRunHereAndTheMenuCloses)
{
    build();
    view->moreActionWithButton(view->tiles().last()->actionButton());
    QPointer<QMenu> menu = view->actionsMenu();
    menu->popup(QPoint(0, 0));
    // The menu has to be seen open first, or finding it hidden after the action would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 10000));

    NotificationCenter::defaultCenter().post(ActionNotifications::PerformSelectorWithAction,
                                             QVariant::fromValue(*Action::withId(Action::CaptureWindow)));
    // On the main thread the action runs inside post(), so the result can be checked without
    // waiting.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(calls, (QList<Call>{{"takeWindowScreenshot", ""}}));

    // From another thread the poster waits until the action ran.
    calls.clear();
    QThread* poster = QThread::create([] {
        NotificationCenter::defaultCenter().post(ActionNotifications::PerformSelectorWithAction,
                                                 QVariant::fromValue(*Action::withId(Action::Annotate)));
    });
    poster->start();
    // The poster is blocked until the main thread has run the action, so the event loop must keep
    // turning here. A plain wait() would leave both threads waiting for each other until its
    // timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return poster->isFinished(); }, 10000));
    poster->wait(1000);
    delete poster;
    // No further wait is needed: the poster could only finish after the action had run.
    EXPECT_EQ(calls, (QList<Call>{{"takeScreenshotAndAnnotate", ""}}));

    // Not an action: nothing runs.
    NotificationCenter::defaultCenter().post(ActionNotifications::PerformSelectorWithAction,
                                             QStringLiteral("x"));
    // The one call left is Annotate's from the step before, as the list was not cleared in
    // between.
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(ToolbarViewTest, MenuRowsRunTheirActionsAndTheCustomiseRowOpensTheList)
{
    build();
    view->moreActionWithButton(view->tiles().last()->actionButton());
    const QList<QAction*> items = view->actionsMenu()->actions();
    // Menu rows are widgets inside QWidgetActions, so a real click has to go to the row's own
    // button. The cast gives null for a plain separator, so pass only rows that hold a widget.
    auto rowButton = [](QAction* item) {
        auto* row = qobject_cast<QWidgetAction*>(item)->defaultWidget();
        return row->findChild<QPushButton*>(QStringLiteral("mainButton"));
    };
    rowButton(items[0])->click();
    rowButton(items.last())->click();
    EXPECT_EQ(calls, (QList<Call>{{"takeScreenshotAndAnnotate", ""}, {"showMoreActions", ""}}));
}

} // namespace
