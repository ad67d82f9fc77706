/*
 * Drives the status item's controller the way the rest of the application does, through
 * notifications, clicks, drops and direct calls, and reads the result from its status, view, menu
 * and geometry. Requests to the main window end in a recording ApplicationServices that only
 * counts them. The tests read the state straight after posting, so they rely on notifications
 * being delivered before post returns. Expectations within a test often build on each other: the
 * counters add up, and one step's state is the next one's starting point.
 */
#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskStatusItemView.h"
#include "shell/VeskStatusRecordingView.h"
#include "support/TestEnvironment.h"
#include "upload/VeskUpload.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Counts window requests without opening anything. It posts no popover notifications either, so a
// test that needs the window to count as open or closed posts them itself.
class RecordingServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override { ++shown; }
    void hideMainWindow() override { ++hidden; }
    void uploadFiles(const QList<QUrl>& urls) override { uploaded += urls; }
    int shown = 0;
    int hidden = 0;
    QList<QUrl> uploaded;
};
} // namespace

class StatusItemControllerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ApplicationServices::install(services);
        controller = std::make_unique<VeskStatusItemController>();
        // The view asks the fixture's flag and not the real network. The flag is read at each
        // check, so a test can change it after the controller was built.
        controller->view()->setReachabilityCheck([this] { return reachable; });
    }
    void TearDown() override
    {
        // The controller goes first, while the services and the flag its view reads still exist.
        controller.reset();
        ApplicationServices::install(nullptr);
        KivraTest::TearDown();
    }
    // Without an object the notification carries an invalid QVariant, which is how the tests post
    // a notification that has no details.
    void post(const char* name, const QVariant& object = {})
    {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name), object);
    }

    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    std::unique_ptr<VeskStatusItemController> controller;
    bool reachable = true;
};

TEST_F(StatusItemControllerTest, WithoutAnAccountTheIconStartsInError)
{
    EXPECT_EQ(controller->status(), VeskStatusItemStateError);
}

TEST_F(StatusItemControllerTest, NotificationsSetTheIconState)
{
    // The rows run in order on one controller, so each starts from the state the row before it
    // left. The notification state is set twice to show that both the "set default" notification
    // and the opening of the window clear it. The last row starts from the signed-out error and
    // returns to the default.
    const struct
    {
        const char* name;
        VeskStatusItemState state;
    } cases[] = {
        {"VeskNetworkUnreachableNotification", VeskStatusItemStateUnreachable},
        {"VeskNetworkReachableNotification", VeskStatusItemStateDefault},
        {"VeskUserNotificationShouldBeShowed", VeskStatusItemStateNotification},
        {"VeskSetDefaultStatusNotification", VeskStatusItemStateDefault},
        {"VeskUserNotificationShouldBeShowed", VeskStatusItemStateNotification},
        {"VeskPopoverWindowDidShowNotification", VeskStatusItemStateDefault},
        {"VeskAccountDidSignOutNotification", VeskStatusItemStateError},
        {"VeskPopoverWindowDidHideNotification", VeskStatusItemStateDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(c.name);
        EXPECT_EQ(controller->status(), c.state);
    }
}

TEST_F(StatusItemControllerTest, MainWindowSelectsTheItemAndClicksToggleIt)
{
    post("VeskPopoverWindowDidShowNotification");
    EXPECT_TRUE(controller->view()->isSelected());
    // The view's signal is emitted directly, with no mouse event behind it. The item is selected
    // at this point, so the click asks to hide the window; after the hide notification the same
    // click asks to show it.
    Q_EMIT controller->view()->mouseDown(Qt::NoModifier);
    EXPECT_EQ(services->hidden, 1);
    post("VeskPopoverWindowDidHideNotification");
    EXPECT_FALSE(controller->view()->isSelected());
    Q_EMIT controller->view()->mouseDown(Qt::NoModifier);
    EXPECT_EQ(services->shown, 1);
    // An Option-click opens the menu instead.
    Q_EMIT controller->view()->mouseDown(Qt::AltModifier);
    // One hide and one show came from the clicks above. A sum that is still 2 means the
    // Option-click asked for neither.
    EXPECT_EQ(services->shown + services->hidden, 2);
    controller->menu()->hide();
}

TEST_F(StatusItemControllerTest, DefaultIsTheProcessingAnimationWhileARecordingIsProcessed)
{
    // The same notification leads to the default state in the table test above. Only the answer of
    // this check turns it into the processing animation.
    controller->setIsProcessingRecordingCheck([] { return true; });
    post("VeskPopoverWindowDidShowNotification");
    EXPECT_EQ(controller->status(), VeskStatusItemStateIndeterminateProgress);
    EXPECT_TRUE(controller->view()->isIndeterminateProgressRunning());
}

TEST_F(StatusItemControllerTest, UploadsFlashOverTheStateOnlyWhenThereIsSomethingToShow)
{
    // Starts from a state that is neither error nor success, so the last line can tell a flash
    // laid over the state from a change of the state itself.
    controller->setNotificationItem();
    // An empty error text and a notification with no details both leave nothing to report, so
    // neither may start a flash.
    post("VeskUploadFailedNotification", QVariantMap{{"error", QString()}});
    post("VeskUploadFailedNotification");
    EXPECT_FALSE(controller->view()->isFlashing());

    post("VeskUploadFailedNotification", QVariantMap{{"error", QStringLiteral("disk full")}});
    EXPECT_TRUE(controller->view()->isFlashing());
    EXPECT_EQ(controller->view()->flashingState(), VeskStatusItemStateError);

    // Arrives while the error flash may still be running: the success flash takes its place, and
    // the state underneath stays as it was.
    post("VeskUploadCompletedNotification");
    EXPECT_EQ(controller->view()->flashingState(), VeskStatusItemStateSuccess);
    EXPECT_EQ(controller->status(), VeskStatusItemStateNotification);
}

TEST_F(StatusItemControllerTest, ProgressShowsOnlyStrictlyBetweenZeroAndOne)
{
    // Both ends are excluded: 0.3 and 0.6 show progress, while 0.0 and 1.0 show the default. The
    // progress rows come before these so that the return to the default is a real change. 1.5
    // checks that a value above the range is not taken for progress.
    const struct
    {
        double progress;
        VeskStatusItemState state;
    } cases[] = {{0.3, VeskStatusItemStateProgress},
                 {1.0, VeskStatusItemStateDefault},
                 {0.6, VeskStatusItemStateProgress},
                 {0.0, VeskStatusItemStateDefault},
                 {1.5, VeskStatusItemStateDefault}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        post("VeskUploadProgressedNotification", QVariantMap{{"progress", c.progress}});
        EXPECT_EQ(controller->status(), c.state);
    }
    post("VeskUploadProgressedNotification", QVariantMap{{"progress", 0.6}});
    EXPECT_DOUBLE_EQ(controller->view()->progress(), 0.6);
    // As the upload pipeline posts it: the record itself.
    const VeskUploadRef upload =
        VeskUpload::uploadForFile(QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf")));
    upload->setProgress(0.4);
    // Here the notification carries the upload record in place of a map, and the progress is read
    // from the record: 0.4 replaces the 0.6 shown before.
    post("VeskUploadProgressedNotification", QVariant::fromValue(upload));
    EXPECT_DOUBLE_EQ(controller->view()->progress(), 0.4);

    // With the upload controller's overall progress at hand, that is shown
    // whatever one upload reports.
    double overall = 0.25;
    controller->setUploadProgressProvider([&overall] { return overall; });
    // A reported 1.0 alone would give the default state, as in the table above. The overall 0.25
    // wins, so progress is shown, with that value.
    post("VeskUploadProgressedNotification", QVariantMap{{"progress", 1.0}});
    EXPECT_EQ(controller->status(), VeskStatusItemStateProgress);
    EXPECT_DOUBLE_EQ(controller->view()->progress(), 0.25);
    // The provider holds a reference to this variable, so the next notification sees 0. The
    // reported 0.5 would show progress by itself, but the overall value again decides.
    overall = 0;
    post("VeskUploadProgressedNotification", QVariantMap{{"progress", 0.5}});
    EXPECT_EQ(controller->status(), VeskStatusItemStateDefault);
}

TEST_F(StatusItemControllerTest, RecordingIndicatorFinishesTheRecordingOnceTheTimeRuns)
{
    int finished = 0;
    int webcam = 0;
    // The first callback finishes the recording and is kept for later; the second is for the
    // camera and has already run when the call returns.
    controller->setReadyForRecordingFullScreen([&finished] { ++finished; }, [&webcam] { ++webcam; });
    EXPECT_EQ(webcam, 1) << "the camera callback runs at once";
    ASSERT_TRUE(controller->isRecordingIndicatorShown());
    VeskStatusRecordingView* indicator = controller->recordingView();
    EXPECT_EQ(indicator->width(), 16);
    // The item is 30 wider than the indicator inside it: 16 + 30 = 46 here, and 58 + 30 = 88 when
    // the elapsed time is shown too.
    EXPECT_EQ(controller->statusItemLength(), 16 + 30);

    // No elapsed time yet: the button is off and a press on it is a plain
    // click on the item, which opens the window.
    EXPECT_FALSE(indicator->mainButton()->isEnabled());
    // Calls the action itself, which a disabled button would not do on a press. It must still not
    // finish the recording while no time has been received.
    indicator->mainButtonAction();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(services->shown, 1);

    controller->setupRecordingTimeViewWithValue(std::nullopt);
    EXPECT_FALSE(indicator->mainButton()->isEnabled()) << "a missing text is ignored";
    // The first real text is what switches the button on; from here a press on it counts as
    // finishing.
    controller->setupRecordingTimeViewWithValue(QStringLiteral("00:03"));
    EXPECT_TRUE(indicator->mainButton()->isEnabled());
    // The button's geometry is in the indicator's coordinates, while the hit test takes a point in
    // those of the indicator's parent. Moving 40 to the right leaves the indicator altogether,
    // since it is only 16 wide.
    const QPoint onButton = indicator->mapToParent(indicator->mainButton()->geometry().center());
    EXPECT_TRUE(indicator->isActionButtonHitAtPoint(onButton));
    EXPECT_FALSE(indicator->isActionButtonHitAtPoint(onButton + QPoint(40, 0)));

    controller->setProcessingRecording();
    EXPECT_FALSE(controller->isRecordingIndicatorShown());
    EXPECT_EQ(controller->statusItemLength(), 26);
    EXPECT_EQ(controller->status(), VeskStatusItemStateIndeterminateProgress);
    controller->handleStatusItemClick();
    EXPECT_EQ(finished, 0) << "after the indicator went, clicks toggle the window";
    // The press on the disabled button counted once and this click adds the second.
    EXPECT_EQ(services->shown, 2);
}

TEST_F(StatusItemControllerTest, RecordingIndicatorShowsTheElapsedTimeWhenAskedTo)
{
    // Set before the indicator is built, because the elapsed time label is only expected on an
    // indicator made with the preference on.
    VeskPreferences::setShouldShowTimerInMenubar(true);
    controller->setReadyForRecordingFullScreen([] {});
    VeskStatusRecordingView* indicator = controller->recordingView();
    ASSERT_NE(indicator->recordingTimer(), nullptr);
    // The button takes the last 16 pixels, starting at 42, which leaves the space before it to the
    // elapsed time: 42 + 16 = 58.
    EXPECT_EQ(indicator->width(), 58);
    EXPECT_EQ(controller->statusItemLength(), 58 + 30);
    EXPECT_EQ(indicator->mainButton()->geometry(), QRect(42, 3, 16, 16));
    controller->setupRecordingTimeViewWithValue(QStringLiteral("01:15"));
    EXPECT_EQ(indicator->recordingTimer()->text(), QStringLiteral("01:15"));

    // Showing it again makes a new indicator; hiding it leaves no finish action.
    controller->setReadyForRecordingFullScreen([] {});
    EXPECT_NE(controller->recordingView(), indicator);
    controller->hideReadyForRecordingFullScreen();
    EXPECT_FALSE(controller->isRecordingIndicatorShown());
    EXPECT_EQ(controller->statusItemLength(), 26);
}

TEST_F(StatusItemControllerTest, PressesOnTheIndicatorBesideItsEnabledButtonArePressesOnTheItem)
{
    VeskPreferences::setShouldShowTimerInMenubar(true);
    // The clicks below go through a native window, so the status window has to be shown and
    // exposed first.
    controller->show();
    int finished = 0;
    controller->setReadyForRecordingFullScreen([&finished] { ++finished; });
    VeskStatusRecordingView* indicator = controller->recordingView();
    ASSERT_NE(indicator->recordingTimer(), nullptr);
    QWidget* const window = indicator->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // click <widget> [button] [modifiers]: a press and release in its middle,
    // delivered to the status window as the window system delivers them.
    const auto click = [window](QWidget* widget, Qt::MouseButton button = Qt::LeftButton,
                                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPoint point = widget->mapTo(window, widget->rect().center());
        // The pointer is moved along with the click, so code that asks for the cursor position
        // finds the same spot as the event.
        QCursor::setPos(window->mapToGlobal(point));
        // Sent to the window and not to the widget, so that Qt itself picks the receiver from the
        // point. This matters for the disabled button, where the press has to end up as a click on
        // the item.
        QTest::mouseClick(window->windowHandle(), button, modifiers, point);
    };

    // Before the first elapsed time the button is off: a click on it toggles
    // the main window, as one on the time beside it always does.
    click(indicator->mainButton());
    EXPECT_EQ(services->shown, 1) << "a click on the button that is off";
    controller->setupRecordingTimeViewWithValue(QStringLiteral("0:02"));
    // Marks the window as open, so the next click on the item has to ask for hiding it: hidden
    // becomes 1 while shown stays 1.
    post("VeskPopoverWindowDidShowNotification");
    click(indicator->recordingTimer());
    EXPECT_EQ(services->hidden, 1) << "a click on the elapsed time";
    EXPECT_EQ(finished, 0);

    // An Alt-click and a right click on the indicator open the status menu.
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "right click" : "Alt-click");
        click(indicator->recordingTimer(), right ? Qt::RightButton : Qt::LeftButton,
              right ? Qt::NoModifier : Qt::AltModifier);
        EXPECT_TRUE(controller->menu()->isVisible());
        // Closed before the next round, as an open popup menu would take the click meant for the
        // indicator.
        controller->menu()->hide();
    }
    EXPECT_EQ(services->shown + services->hidden, 2);

    // The enabled button finishes the recording and toggles nothing.
    click(indicator->mainButton());
    EXPECT_EQ(finished, 1);
    // Still the one show and the one hide from before, so finishing did not also count as a click
    // on the item.
    EXPECT_EQ(services->shown + services->hidden, 2);
}

TEST_F(StatusItemControllerTest, UnreachableNetworkWinsOverDefault)
{
    // The notification would set the default state, but the view's check now says the network is
    // gone, and that answer takes precedence.
    reachable = false;
    post("VeskSetDefaultStatusNotification");
    EXPECT_EQ(controller->status(), VeskStatusItemStateUnreachable);
}

TEST_F(StatusItemControllerTest, FilesTextAndPicturesDroppedOnTheItemAreTakenAndOtherKindsRefused)
{
    // What the item takes reaches its drop handler (the controller's hands it to
    // the uploads with its kind; the application test follows it to a drop).
    QList<QStringList> handed;
    // This handler accepts whatever it is given. A refusal must therefore come from the view
    // before the handler is called, which is why the unknown kind has to leave the list empty.
    controller->view()->setDropHandler([&](const QMimeData* mime) {
        handed << mime->formats();
        return true;
    });
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const struct
    {
        const char* what;
        std::function<void(QMimeData&)> fill;
        bool taken;
    } cases[] = {
        {"files", [](QMimeData& m) { m.setUrls({QUrl::fromLocalFile("/tmp/report.pdf")}); }, true},
        {"text", [](QMimeData& m) { m.setText(QStringLiteral("hello")); }, true},
        {"a picture", [&](QMimeData& m) { m.setImageData(picture); }, true},
        {"PNG bytes", [](QMimeData& m) { m.setData(QStringLiteral("image/png"), QByteArray("\x89PNG")); },
         true},
        {"an unknown kind", [](QMimeData& m) { m.setData(QStringLiteral("application/x-unknown"), "x"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        handed.clear();
        // The events keep only a pointer to the data, so it is declared before them and outlives
        // both.
        QMimeData mime;
        c.fill(mime);
        // Both events are sent straight to the view, with no real drag. Entering and dropping are
        // checked separately, because the cursor shown on entry has to agree with what the drop
        // then does.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->view(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken) << "the cursor shows whether it is taken";
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(controller->view(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.taken);
        // A taken drop reaches the handler exactly once, and entering must not call it.
        EXPECT_EQ(handed.size(), c.taken ? 1 : 0);
    }
}

TEST_F(StatusItemControllerTest, AfterTheControllerGoesNotificationsReachNothing)
{
    // A subscription that outlived the controller would make the posts below call into a destroyed
    // object. There is no value to compare; getting through both posts is the test. TearDown's
    // second reset does nothing on the empty pointer.
    controller.reset();
    post("VeskNetworkUnreachableNotification");
    post("VeskUploadCompletedNotification");
    SUCCEED();
}

TEST_F(StatusItemControllerTest, WithoutATrayWindowsAnchorToTheStatusWindow)
{
    ASSERT_FALSE(controller->usesTray()) << "the offscreen platform has no tray";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Taken before the window is first shown: a popup may need its anchor that early, and the last
    // line checks that showing the window does not move it.
    const QRect before = controller->anchorGeometry();
    EXPECT_FALSE(before.isEmpty());
    // QRect::right() is the last column inside the area, one less than x + width. For an area from
    // 0 to 799 it is 799, so the anchor's x + width has to be 791.
    EXPECT_EQ(before.x() + before.width(), area.right() - 8);
    EXPECT_EQ(before.top(), area.top() + 8);

    controller->show();
    QWidget* window = nullptr;
    // The status window is found by its object name among all top-level widgets, so that name is
    // part of what this test depends on.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("KivraStatusItemWindow"))
            window = widget;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(controller->anchorGeometry(), window->frameGeometry());
    EXPECT_EQ(controller->anchorGeometry(), before);
}
