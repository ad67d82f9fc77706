// The control panel's own state handling: setup for video and GIF, device
// images, collapsing while recording, the "Recording paused" notice and the
// microphone level.
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "notifications/TQBezelContentView.h"
#include "notifications/TQBezelWindow.h"
#include "recordings/panels/PanelTestSupport.h"
#include "recordings/panels/RecordingPanelImages.h"

#include <QDir>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QSignalSpy>
#include <algorithm>

namespace {

// Sends the event straight to the widget. QApplication::sendEvent returns only after the widget
// has handled it, so a test can check the panel's state on the very next line, and the real cursor
// plays no part.
void pointer(QWidget* widget, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
}

// Gives the picture's name, so that tests compare names rather than pixels.
QString imageOf(const VeskHoverButton* button)
{
    return RecordingPanelImages::nameOf(button->image());
}

// Handed to the panel directly, so the cases don't depend on the devices the machine lists.
const CaptureDevice Microphone{QStringLiteral("test-mic"), QStringLiteral("Test microphone"),
                               CaptureDevice::Medium::Audio};
const CaptureDevice Camera{QStringLiteral("/dev/video-test"), QStringLiteral("Test camera"),
                           CaptureDevice::Medium::Video};

} // namespace

// Adds nothing to PanelTest but the suite's name. The tests work on the fixture's panel,
// panelWindow, delegate and permissions, and each calls makePanel before touching the panel.
// Preferences and the RecordingViewManager live outside the panel, so a test that depends on one
// sets it itself.
class ControlPanelStateTest : public PanelTest
{
};

// Builds two panels one after the other: with 0 as makePanel's second argument the panel records
// video, with 1 it doesn't.
TEST_F(ControlPanelStateTest, VideoAndGifPanelsOfferTheirControls)
{
    VeskPreferences::setRecordInHD(true);
    makePanel(0, 0);
    EXPECT_EQ(panel->recordingState(), RecordingView::RecordingStateReady);
    EXPECT_TRUE(panel->isVideoRecording());
    EXPECT_FALSE(panel->microphoneButton()->isHidden());
    EXPECT_FALSE(panel->audioMonitorPreview()->isHidden());
    // The notes button appears some time after the panel is built, so this polls. The 10 seconds
    // are only an upper limit: the wait ends as soon as the condition holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->notesButton()->isHidden(); }, 10000));
    EXPECT_EQ(panel->audioMonitorPreview()->delegate(), panel.data());
    // The fixture's pointers name one panel at a time, so the first window goes before the second
    // is built.
    delete panelWindow.data();

    VeskPreferences::setRecordInHD(false);
    makePanel(0, 1);
    EXPECT_FALSE(panel->isVideoRecording());
    // A button that is merely late would pass a check for being hidden. Once the queued calls have
    // run, hidden means that the panel left it out.
    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // where the video bar shows its notes button
    // The braces need one element type, hence the casts to QWidget*. The object name tells which
    // widget failed.
    for (QWidget* hidden :
         {static_cast<QWidget*>(panel->microphoneButton()), static_cast<QWidget*>(panel->cameraButton()),
          static_cast<QWidget*>(panel->audioMonitorPreview()), static_cast<QWidget*>(panel->notesButton()),
          panel->notesSeparator(), panel->closeSeparator()})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
}

// Missing access outranks everything else and gives the permission picture. With access, the plain
// picture needs both a device and the setting: access and device without the setting, as in the
// last row, still give "pellmar_cam_disabled".
TEST_F(ControlPanelStateTest, DeviceImagesFollowAccessChoiceAndSettings)
{
    makePanel();
    const struct
    {
        bool access;
        bool device;
        bool setting;
        const char* camera;
        const char* microphone;
    } cases[] = {
        {false, true, true, "pellmar_cam_permission", "pellmar_mic_permission"},
        {true, true, true, "pellmar_cam", "pellmar_mic"},
        {true, false, true, "pellmar_cam_disabled", "pellmar_mic_disabled"},
        {true, true, false, "pellmar_cam_disabled", "pellmar_mic_disabled"},
    };
    for (const auto& entry : cases) {
        // Access and settings are in place before the devices are set, and the pictures are read
        // without waiting, so they must be up to date when these calls return. One panel serves
        // all rows, so each row also tests the change from the row before.
        permissions->camera = permissions->microphone = entry.access;
        VeskPreferences::setShowWebCam(entry.setting);
        VeskPreferences::setRecordWithSound(entry.setting);
        // An empty optional means that no device is chosen.
        panel->setCurrentCam(entry.device ? std::optional(Camera) : std::nullopt);
        panel->setCurrentMic(entry.device ? std::optional(Microphone) : std::nullopt);
        EXPECT_EQ(imageOf(panel->cameraButton()), entry.camera);
        EXPECT_EQ(imageOf(panel->microphoneButton()), entry.microphone);
    }
}

// One panel goes through a chain of stages, each starting from the state the last one left, so
// their order matters.
TEST_F(ControlPanelStateTest, RecordingCollapsesTheBarAndThePointerOpensIt)
{
    makePanel();
    panel->setRecordingState(RecordingView::RecordingStateRecording);
    // Entering the recording state only schedules the collapse; the bar must still be open when
    // the call returns.
    EXPECT_FALSE(panel->isCollapsed()) << "0.3 s later";
    // isCollapsed can already be true while the bar is still moving, so both conditions are
    // awaited before looking at which views are hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isCollapsed() && !panel->isCollapseAnimationInFlight(); },
                                10000));
    for (QWidget* kept :
         {panel->handleView(), panel->recordingBackgroundView(), static_cast<QWidget*>(panel->pauseButton())})
        EXPECT_FALSE(kept->isHidden()) << kept->objectName().toStdString();
    for (QWidget* gone :
         {static_cast<QWidget*>(panel->restartButton()), static_cast<QWidget*>(panel->closeButton()),
          static_cast<QWidget*>(panel->microphoneButton())})
        EXPECT_TRUE(gone->isHidden()) << gone->objectName().toStdString();

    pointer(panel, true);
    EXPECT_FALSE(panel->isCollapsed());
    // The collapsed flag changes at once on entering, but the buttons come back later, so their
    // return is polled for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->restartButton()->isHidden(); }, 10000));
    pointer(panel, false);
    EXPECT_TRUE(panel->isCollapsed());

    // An expand that starts while the collapse still animates wins.
    pointer(panel, true);
    // The bar has to be open again before the leave and enter pair below, or there would be no
    // collapse to interrupt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->closeButton()->isHidden(); }, 10000));
    QSignalSpy finished(panel.data(), &VeskRecordingControlPanel::barAnimationFinished);
    // No event loop runs between these two calls, so the collapse is started but can't finish
    // before the expand begins.
    pointer(panel, false);
    pointer(panel, true);
    // Only the newest animation tells its end; the collapse's, started first, ends before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
    EXPECT_FALSE(panel->isCollapsed());
    EXPECT_FALSE(panel->restartButton()->isHidden());
    EXPECT_FALSE(panel->closeButton()->isHidden());
    // The checks above cover two buttons; an empty list shows that no other view is still held
    // hidden by the interrupted collapse.
    EXPECT_TRUE(panel->viewsHiddenByCollapse().isEmpty());

    // A disabled panel does not open under the pointer.
    pointer(panel, false);
    // The bar must be collapsed before the panel is disabled; otherwise the enter event below
    // would have nothing to open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isCollapsed(); }, 10000));
    panel->setEnabled(false);
    pointer(panel, true);
    EXPECT_TRUE(panel->isCollapsed());

    // Any other state opens it.
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    // The panel is still disabled here, yet the state change opens the bar without the pointer.
    EXPECT_FALSE(panel->isCollapsed());
}

// Samples the main button's screen rectangle throughout one expand and one collapse, and compares
// every sample with the one taken before either began.
TEST_F(ControlPanelStateTest, TheMainButtonStaysUnderThePointerWhileTheBarGrowsAndShrinks)
{
    makePanel();
    panel->setRecordingState(RecordingView::RecordingStateRecording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isCollapsed() && !panel->isCollapseAnimationInFlight(); },
                                10000));
    // The bar laid out at its collapsed width.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* main = panel->recordingBackgroundView();
    // Measured after several rounds of layout requests, because handling one can post another to a
    // parent; a place taken too early would make later steps look like movement. Screen
    // coordinates count the window's movement as well: a window that goes 10 pixels left while the
    // button goes 10 right inside it leaves the button in place.
    const QRect place(main->mapToGlobal(QPoint(0, 0)), main->size());
    QList<QRect> seen;
    QList<int> widths;
    QSignalSpy finished(panel.data(), &VeskRecordingControlPanel::barAnimationFinished);
    // Every step of the animation, as the screen would show it.
    const auto watch = [&] {
        // Lets the animation advance before the sample is taken. qWaitFor calls its condition
        // repeatedly, so calling watch from there samples the bar during the whole wait.
        QApplication::processEvents();
        seen.append(QRect(main->mapToGlobal(QPoint(0, 0)), main->size()));
        widths.append(panel->visualEffectsView()->width());
    };
    for (const bool enter : {true, false}) {
        // Without this, the end of the expand would also end the wait for the collapse, before it
        // had been watched.
        finished.clear();
        pointer(panel, enter);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                watch();
                return !finished.isEmpty();
            },
            10000));
        // One more sample, for geometry that settles only after the signal.
        watch();
    }
    // A bar that never grew would keep its button still and pass for the wrong reason. The first
    // width is sampled as the expand begins: if it is 100, some later sample must be at least 141.
    EXPECT_GT(*std::max_element(widths.begin(), widths.end()), widths.first() + 40) << "the bar grew";
    for (const QRect& step : seen)
        ASSERT_EQ(step, place) << "the main button moved or changed its size while the bar animated";
    EXPECT_TRUE(panel->isCollapsed());
}

// Each case gets both ways to collapse, the delayed one that recording starts and a direct call,
// and must resist both.
TEST_F(ControlPanelStateTest, SomeBarsNeverCollapse)
{
    const struct
    {
        const char* name;
        int source;
        bool drawing;
        bool limit;
    } cases[] = {{"camera recording", 1, false, false},
                 {"drawing tools open", 0, true, false},
                 {"limit reached", 0, false, true}};
    for (const auto& entry : cases) {
        makePanel(entry.source);
        panel->setRecordingState(RecordingView::RecordingStateRecording);
        if (entry.drawing)
            panel->setAnnotatePickerVisible(true);
        if (entry.limit)
            panel->transitionToLimitReachedState();
        // Set again so that the recording state is also entered with the drawing tools open or the
        // limit reached, not only before.
        panel->setRecordingState(RecordingView::RecordingStateRecording);
        panel->collapseControls(false, true);
        // The bar would still be open before the delay is over, so the check counts only once the
        // timer has had time to fire.
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(VeskRecordingControlPanel::DelayedCollapseMs + 50));
        EXPECT_FALSE(panel->isCollapsed()) << entry.name;
        delete panelWindow.data();
    }
}

TEST_F(ControlPanelStateTest, APendingStartDisablesAndCollapsesTheReadyBar)
{
    makePanel();
    RecordingViewManager::shared().setRecordingView(panel);
    // Raised before the ready state is set, so that the panel enters that state with a start
    // already pending.
    RecordingViewManager::shared().setIsRecordingInitiated(true);
    panel->setRecordingState(RecordingView::RecordingStateReady);
    EXPECT_FALSE(panel->isPanelEnabled());
    // With this attribute Qt passes mouse events to whatever lies beneath, as if the panel and its
    // children weren't there.
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks fall through";
    EXPECT_TRUE(panel->isCollapsed());

    // Lowered before the panel is enabled, so that the bar reopens with no start pending.
    RecordingViewManager::shared().setIsRecordingInitiated(false);
    panel->setEnabled(true);
    EXPECT_TRUE(panel->isPanelEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isCollapsed(); }, 10000));
}

TEST_F(ControlPanelStateTest, PauseShowsTheNoticeUnlessAConfirmationSkipsOne)
{
    makePanel();
    // Notices are counted from here, because the list isn't the panel's own and may already hold
    // others.
    const qsizetype before = TQNotificationBezel::shownWindows().size();
    panel->setRecordingState(RecordingView::RecordingStateRecording);
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    // The panel's pointer to its current notice: set while one is up, null once it has gone.
    ASSERT_NE(panel->bezelDelegate(), nullptr);
    EXPECT_EQ(TQNotificationBezel::shownWindows().size(), before + 1);
    {
        // Its text fits the notice whole: measured, and as drawn (nothing but
        // background in the margin at the right, level with the text).
        TQBezelContentView* notice = TQNotificationBezel::shownWindows().last()->bezelContentView();
        const BezelParameters& shown = notice->parameters();
        EXPECT_EQ(shown.messageText, QStringLiteral("Recording paused"));
        const QRectF message = notice->messageRect();
        // The text's natural width in its own font must not exceed the rectangle it is given.
        EXPECT_LE(QFontMetricsF(shown.messageLabelFont).horizontalAdvance(shown.messageText),
                  message.width());
        EXPECT_TRUE(QRectF(notice->rect())
                        .adjusted(TQBezelContentView::TextMargin, TQBezelContentView::TextMargin,
                                  -TQBezelContentView::TextMargin, -TQBezelContentView::TextMargin)
                        .contains(message))
            << message.x() << "," << message.y() << " " << message.width() << "x" << message.height()
            << " in " << notice->width() << "x" << notice->height();
        // The icon's size is taken in layout units: a picture of 64 pixels at ratio 2 counts as
        // 32.
        EXPECT_LE(notice->iconRect(shown.icon.deviceIndependentSize()).right(), message.left())
            << "the pause picture stays left of the text";
        // RGB32 has no transparency, so pixel() returns opaque values, as QColor::rgb() does, and
        // the two can be compared whole.
        const QImage drawn = notice->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // With the variable set to a folder, the picture is also saved there; the checks are the
        // same either way.
        if (const QByteArray shots = qgetenv("KIVRA_TEST_SHOTS"); !shots.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(shots));
            drawn.save(QString::fromLocal8Bit(shots) + QStringLiteral("/recording-paused-notice.png"));
        }
        const QRgb background = TQBezelContentView::backgroundColor().rgb();
        // The grabbed image is in device pixels, the rectangles in widget units. For a notice 300
        // wide with a margin of 20, at ratio 2, the scan starts at column 580 of 600, half a
        // margin from the right edge.
        const qreal ratio = drawn.devicePixelRatio();
        for (int y = int(message.top() * ratio); y < int(message.bottom() * ratio); ++y)
            for (int x = int((notice->width() - TQBezelContentView::TextMargin / 2) * ratio);
                 x < drawn.width(); ++x)
                ASSERT_EQ(drawn.pixel(x, y), background) << "ink at " << x << "," << y;
    }
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    EXPECT_EQ(TQNotificationBezel::shownWindows().size(), before + 1) << "one notice at a time";
    // The notice goes away with a delay. It must be gone before the next part, whose null check
    // would otherwise find this one.
    panel->hidePausedModal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->bezelDelegate() == nullptr; }, 10000));

    // Holds for one pause only: that pause shows nothing and turns the notice back on.
    panel->setIsEnabledNotificationBezel(false);
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    EXPECT_EQ(panel->bezelDelegate(), nullptr) << "this pause is skipped";
    EXPECT_TRUE(panel->isEnabledNotificationBezel());
    panel->setRecordingState(RecordingView::RecordingStatePaused);
    EXPECT_NE(panel->bezelDelegate(), nullptr) << "the next one shows again";
    panel->hidePausedModal();
}

// Levels -40 and -30 share a picture, while -250 still gives the plain microphone.
TEST_F(ControlPanelStateTest, MicrophoneLevelPicksTheStepBelowWhichItLies)
{
    // Without sound recording or a chosen microphone the button would show its disabled picture
    // instead of a level.
    VeskPreferences::setRecordWithSound(true);
    makePanel();
    panel->setCurrentMic(Microphone);
    const struct
    {
        float level;
        const char* image;
    } cases[] = {{-250, "pellmar_mic"},      {-200, "mic_audio_1_level"}, {-40, "mic_audio_2_level"},
                 {-30, "mic_audio_2_level"}, {-10, "mic_audio_4_level"},  {12, "mic_audio_5_level"}};
    for (const auto& entry : cases) {
        // A level that comes within the throttle interval is dropped, which would leave the
        // previous row's picture in place.
        ASSERT_TRUE(MainThreadMarks::waitPastTimers(VeskRecordingControlPanel::LevelThrottleMs));
        // Posted rather than passed to updateMicrophoneLevel, so the panel's subscription and its
        // reading of the key are tested too.
        NotificationCenter::defaultCenter().post(VeskMicrophoneMonitor::LevelChangedNotification, {},
                                                 {{VeskMicrophoneMonitor::PeakHoldKey, entry.level}});
        EXPECT_EQ(imageOf(panel->microphoneButton()), entry.image) << entry.level;
    }
    // Within the throttle interval a second level changes nothing.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(VeskRecordingControlPanel::LevelThrottleMs));
    // The last row left "mic_audio_5_level", so the plain picture at the end proves both halves:
    // -250 was taken, and 12, coming right after it, was dropped.
    panel->updateMicrophoneLevel(-250);
    panel->updateMicrophoneLevel(12);
    EXPECT_EQ(imageOf(panel->microphoneButton()), "pellmar_mic");
}

TEST_F(ControlPanelStateTest, MutedCameraRecordingIgnoresLevels)
{
    makePanel(1, 0);
    panel->setCurrentMic(Microphone);
    // Makes the delegate report a recording under way, so that the click mutes it.
    delegate.started = true;
    panel->micButtonClicked();
    EXPECT_TRUE(panel->isMicMutedWhileRecording());
    EXPECT_EQ(delegate.actions(), QStringList{"mic:0:1"});
    EXPECT_EQ(imageOf(panel->microphoneButton()), "pellmar_mic_disabled");
    // Past the throttle interval, only the mute can be the reason why the level is ignored.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(VeskRecordingControlPanel::LevelThrottleMs));
    panel->updateMicrophoneLevel(-10);
    EXPECT_EQ(imageOf(panel->microphoneButton()), "pellmar_mic_disabled");

    panel->micButtonClicked();
    EXPECT_FALSE(panel->isMicMutedWhileRecording());
    // The delegate's list isn't cleared in between, so it holds the mute followed by the unmute.
    EXPECT_EQ(delegate.actions(), (QStringList{"mic:0:1", "mic:1:1"}));
    EXPECT_EQ(imageOf(panel->microphoneButton()), "pellmar_mic");
}

TEST_F(ControlPanelStateTest, NoFadeLeavesAnEffectInsideAnother)
{
    // Qt draws a widget under an opacity effect that lies inside another one
    // through a second painter on the same device, which fails ("A paint
    // device can only be painted by one painter at a time"). A fade that has
    // ended leaves no effect behind, so none rests inside another.
    const auto nested = [&] {
        // Walks up from each widget that has an effect and notes the nearest ancestor that has one
        // too. An empty result means no nesting; the window itself counts as an ancestor.
        QStringList found;
        for (const QWidget* widget : panelWindow->findChildren<QWidget*>()) {
            if (!widget->graphicsEffect())
                continue;
            for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
                if (up->graphicsEffect()) {
                    found << widget->objectName() + QStringLiteral(" in ") + up->objectName();
                    break;
                }
        }
        return found.join(QStringLiteral(", "));
    };
    // Qt's painter warnings are kept; the others go on as before.
    static QStringList painterWarnings;
    // Static, because the handler must be a plain function pointer and so its lambda can't capture
    // anything.
    static QtMessageHandler previous;
    painterWarnings.clear();
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith(QStringLiteral("QPainter::")))
                painterWarnings << message;
            else if (previous)
                previous(type, context, message);
        });
    // A failed ASSERT returns from the test early; the guard puts the old handler back on that way
    // out as well.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

    makePanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panelWindow));
    // Starting fades the pause and restart buttons in; a disabled panel is
    // dimmed, its buttons inside it, and an enabled one is whole again.
    panel->setRecordingState(RecordingView::RecordingStateRecording);
    // A fade still running may rightly hold an effect, so the check waits until fade and collapse
    // are both over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return WidgetAlpha::alpha(panel->pauseButton()) == 1.0 && panel->isCollapsed() &&
                   !panel->isCollapseAnimationInFlight();
        },
        10000));
    EXPECT_EQ(nested().toStdString(), "") << "recording";
    // Drawing the whole window makes any painter warning appear now; the list is checked once, at
    // the end.
    panelWindow->grab();
    // The pointer has been over each button (a pressed one is dimmed, and
    // whole again once the pointer leaves it).
    for (VeskHoverButton* button : panelWindow->findChildren<VeskHoverButton*>())
        pointer(button, false);
    // Dimming the panel puts its buttons inside a dimmed parent, so an effect left on one of them
    // would now be found as nested.
    panel->setEnabled(false);
    EXPECT_EQ(nested().toStdString(), "") << "dimmed";
    panelWindow->grab();
    panel->setEnabled(true);
    EXPECT_EQ(nested().toStdString(), "") << "enabled again";
    panelWindow->grab();

    EXPECT_EQ(painterWarnings.join(QLatin1Char('\n')).toStdString(), "");
}
