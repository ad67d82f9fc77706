// The camera road: the camera list, frames read from a lavfi test source
// through the camera input, the bubble, and a camera and microphone movie
// with a pause, handed to the export and the upload.
#include "recordings/RecordingFixture.h"

#include "platform/UserDefaults.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/control/CameraFrameSource.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskCameraRecorder.h"
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"
#include "recordings/control/VeskCameraRecordingWindowController.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "support/PulseAudioServer.h"
#include "support/RecordingAnalytics.h"

#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {
// A camera input drawn by ffmpeg's testsrc at 320x240, held to the given rate by the realtime
// filter. Tests that list several cameras pass different ids to tell them apart.
CameraDevices::Input testCamera(const QString& id = QStringLiteral("test-camera"), int rate = 15)
{
    CameraDevices::Input input;
    input.device = CaptureDevice{id, QStringLiteral("Test Camera"), CaptureDevice::Medium::Video};
    input.format = QStringLiteral("lavfi");
    input.url = QStringLiteral("testsrc=size=320x240:rate=%1,realtime").arg(rate);
    return input;
}

// Swaps the recorder's shared hooks for ones that only note their calls, so a test can read from
// the lists what was exported, uploaded or reported as an error, and no real export or upload
// runs.
class CameraRecordingTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // Copied before the first change, since hooks() hands out the shared set itself and
        // TearDown has to put it back.
        m_savedHooks = VeskCameraRecorder::hooks();
        CameraDevices::setInputsForTesting({testCamera()});
        VeskCameraRecorder::hooks().convert = [this](const QUrl& movie,
                                                     std::function<void(const QUrl&)> done) {
            m_converted.append(movie.toLocalFile());
            // Finishes at once with the movie it was given, so the uploaded path equals the
            // recorded one.
            done(movie);
        };
        VeskCameraRecorder::hooks().upload = [this](const QUrl& file) {
            m_uploaded.append(file.toLocalFile());
        };
        VeskCameraRecorder::hooks().showError = [this](const QString& title, const QString& text) {
            m_errors.append(title + QStringLiteral(": ") + text);
        };
        VeskCameraRecorder::hooks().hideNotesWindow = [this] { ++m_notesHidden; };
    }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early, before its own reset of the interval, so the normal
        // second is set here again.
        RecordingViewManager::shared().recordingTimers()->setTickIntervalForTesting(1000);
        RecordingViewManager::shared().resetForTesting();
        CameraDevices::setInputsForTesting({});
        // The test's hooks capture the fixture, so they must be gone before it is destroyed.
        VeskCameraRecorder::hooks() = m_savedHooks;
        KivraTest::TearDown();
    }

    VeskCameraRecorder::Hooks m_savedHooks;
    QStringList m_converted;
    QStringList m_uploaded;
    QStringList m_errors;
    int m_notesHidden = 0;
};

TEST_F(CameraRecordingTest, CameraListSkipsNodesThatCannotCapture)
{
    // Removes the camera from SetUp, which would otherwise keep the list from being empty.
    CameraDevices::setInputsForTesting({});
    // Files named like nodes are no capture devices: nothing is listed.
    QTemporaryDir folder;
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(folder.filePath(QStringLiteral("video0"))).open(QIODevice::WriteOnly);
    QFile(folder.filePath(QStringLiteral("video1"))).open(QIODevice::WriteOnly);
    CameraDevices::setDeviceFolder(folder.path());
    EXPECT_TRUE(CameraDevices::cameras().isEmpty());
    EXPECT_FALSE(CameraDevices::defaultCamera());
    EXPECT_FALSE(VeskCameraRecordingFloatingWindowController::defaultCameraDevice());
    // TearDown does not restore the folder, so each test that changes it does so itself.
    CameraDevices::setDeviceFolder(QStringLiteral("/dev"));

    CameraDevices::setInputsForTesting({testCamera(QStringLiteral("a")), testCamera(QStringLiteral("b"))});
    ASSERT_TRUE(CameraDevices::defaultCamera());
    // With two inputs the first is the default, and an unknown id gives no camera below.
    EXPECT_EQ(CameraDevices::defaultCamera()->uniqueId, QStringLiteral("a"));
    EXPECT_EQ(CameraDevices::defaultCamera()->medium, CaptureDevice::Medium::Video);
    EXPECT_TRUE(CameraDevices::camera(QStringLiteral("b")));
    EXPECT_FALSE(CameraDevices::camera(QStringLiteral("gone")));
}

TEST_F(CameraRecordingTest, FrameSourceReadsTheCameraAndReportsAMissingOne)
{
    CameraFrameSource source;
    QImage shown;
    QObject::connect(&source, &CameraFrameSource::frameReady, [&](const QImage& frame) { shown = frame; });
    ASSERT_TRUE(source.start(QStringLiteral("test-camera")));
    // start() returns before a picture is there; frames come through the signal while the wait
    // runs.
    ASSERT_TRUE(waitUntil([&] { return !shown.isNull(); }, 20000)) << "no frame from the test camera";
    EXPECT_EQ(shown.size(), QSize(320, 240));
    // testsrc draws colour bars: the picture is not one flat colour.
    EXPECT_NE(shown.pixel(10, 10), shown.pixel(310, 10));
    source.stop();
    EXPECT_FALSE(source.isRunning());

    CameraFrameSource missing;
    QString failure;
    QObject::connect(&missing, &CameraFrameSource::failed,
                     [&](const QString& message) { failure = message; });
    // The refusal shows twice: start() returns false, and the reason comes through the failed
    // signal, which is polled for.
    EXPECT_FALSE(missing.start(QStringLiteral("/dev/video77")));
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }, 5000));
    EXPECT_TRUE(failure.contains(QStringLiteral("not connected"))) << failure.toStdString();
}

TEST_F(CameraRecordingTest, BubbleSizesAndConfinement)
{
    // Indexes outside 2 to 5, such as 7 and 0, give 204, the same side as index 4. Index 0 means
    // something else to resizeViewWithSize, as the next step shows.
    const QList<QPair<int, int>> sides = {{2, 272}, {3, 340}, {4, 204}, {5, 500}, {7, 204}, {0, 204}};
    for (const auto& [index, side] : sides)
        EXPECT_EQ(VeskCameraRecordingFloatingWindowController::sideForSizeIndex(index), side) << index;

    VeskCameraRecordingFloatingWindowController bubble;
    bubble.resizeViewWithSize(0); // counts as 2
    EXPECT_EQ(bubble.window()->width(), 272);
    const QRect area(100, 100, 400, 400);
    bubble.setConfinementRect(area, nullptr);
    // Far to the right of the area and above it. A side of 272 fits into 400, so after fixPosition
    // the left edge has to lie between 100 and 228, and the top edge likewise.
    bubble.window()->move(2000, -50);
    bubble.fixPosition();
    EXPECT_TRUE(area.contains(bubble.window()->geometry()))
        << bubble.window()->x() << "," << bubble.window()->y();

    // The device is chosen before the preview starts, and the preview counts as working only once
    // a frame has arrived.
    bubble.changeCameraWithDevice(*CameraDevices::defaultCamera());
    bubble.startPreview();
    ASSERT_TRUE(waitUntil([&] { return !bubble.lastFrame().isNull(); }, 20000))
        << "the bubble shows no frame";
    EXPECT_TRUE(bubble.window()->isVisible());
    bubble.stopCameraRunning();
    EXPECT_FALSE(bubble.isCameraRunning());
    EXPECT_FALSE(bubble.window()->isVisible());
}

// Follows one recording through its states and its hooks, then probes the movie. The tone makes
// sure that the microphone has something to deliver.
TEST_F(CameraRecordingTest, RecordsCameraAndMicrophoneLeavingThePauseOut)
{
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.errorString().toStdString();
    pulse.playTone(PulseAudioServer::MicSink, 440);
    const CaptureDevice microphone{PulseAudioServer::Microphone, PulseAudioServer::MicrophoneDescription,
                                   CaptureDevice::Medium::Audio};
    VeskCameraRecorder recorder;
    recorder.configure(*CameraDevices::defaultCamera(), microphone);
    ASSERT_EQ(recorder.state(), VeskCameraRecorder::Ready);
    QList<int> states;
    // Connected after configure(), so the list begins with the change to Recording and holds
    // nothing from the setup.
    QObject::connect(&recorder, &VeskCameraRecorder::stateChanged, [&](int state) { states.append(state); });
    ASSERT_TRUE(recorder.startRecording()) << recorder.errorMessage().toStdString();
    spin(1500);
    recorder.pauseRecording();
    spin(1500);
    recorder.resumeRecording();
    spin(1500);
    // Taken before the stop, to compare with the paths that the export and upload hooks receive.
    const QString movie = recorder.moviePath();
    // The first argument tells a cancel from a normal end: false keeps the movie and hands it on,
    // while true, used in the next test, deletes it.
    recorder.stopRecording(false, QStringLiteral("test"));
    // The stop goes on after the call returns, through Finishing, so the upload hook's call marks
    // the end of the chain.
    ASSERT_TRUE(waitUntil([&] { return !m_uploaded.isEmpty(); }, 30000)) << "nothing handed to the upload";
    EXPECT_EQ(m_converted, QStringList{movie});
    EXPECT_EQ(m_uploaded, QStringList{movie});
    EXPECT_EQ(m_notesHidden, 1);
    EXPECT_EQ(recorder.state(), VeskCameraRecorder::Ready);
    // The whole list is compared, so a missing, repeated or swapped state fails the test.
    EXPECT_EQ(states, (QList<int>{VeskCameraRecorder::Recording, VeskCameraRecorder::Paused,
                                  VeskCameraRecorder::Recording, VeskCameraRecorder::Finishing,
                                  VeskCameraRecorder::Ready}));

    const ProbedMovie probed = probeMovie(movie);
    ASSERT_TRUE(probed.readable);
    EXPECT_EQ(probed.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_EQ(probed.streamsOfType(QStringLiteral("audio")).size(), 1);
    // About 3 s recorded; the 1.5 s pause is not in the movie.
    EXPECT_GT(probed.duration, 2.0);
    // With the pause left in, the movie would last about 4.5 s and break this bound; the rest of
    // the span allows for slow starts and stops.
    EXPECT_LT(probed.duration, 4.2);
    EXPECT_TRUE(moviePlays(movie));
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CameraRecordingTest, MissingDevicesNeverStartAndCancelLeavesNoFile)
{
    // The sound server runs, so the first case fails for the missing microphone and not for want
    // of a server.
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.errorString().toStdString();
    {
        // A microphone that vanished: a clear message, no recording.
        VeskCameraRecorder recorder;
        recorder.configure(*CameraDevices::defaultCamera(),
                           CaptureDevice{QStringLiteral("gone_mic"), QStringLiteral("Gone Mic"),
                                         CaptureDevice::Medium::Audio});
        EXPECT_FALSE(recorder.startRecording());
        EXPECT_TRUE(recorder.errorMessage().contains(QStringLiteral("Gone Mic")))
            << recorder.errorMessage().toStdString();
        // A failed start leaves the recorder where configure() had put it.
        EXPECT_EQ(recorder.state(), VeskCameraRecorder::Ready);
    }
    {
        // A camera that vanished.
        VeskCameraRecorder recorder;
        // configure() takes a device that is not there; the failure shows when the recording is
        // started.
        recorder.configure(CaptureDevice{QStringLiteral("/dev/video9"), QStringLiteral("Gone Camera"),
                                         CaptureDevice::Medium::Video},
                           std::nullopt);
        EXPECT_FALSE(recorder.startRecording());
        EXPECT_TRUE(recorder.errorMessage().contains(QStringLiteral("Gone Camera")));
    }
    // One message for each of the two failed starts, both through the showError hook.
    EXPECT_EQ(m_errors.size(), 2);
    {
        VeskCameraRecorder recorder;
        // No microphone was chosen, and that is no error: the camera records alone.
        recorder.configure(*CameraDevices::defaultCamera(), std::nullopt);
        ASSERT_TRUE(recorder.startRecording()) << recorder.errorMessage().toStdString();
        spin(800);
        const QString movie = recorder.moviePath();
        recorder.stopRecording(true, QStringLiteral("test"));
        // Checked without a wait: the file must be gone when the cancelling stop returns.
        EXPECT_FALSE(QFile::exists(movie));
        EXPECT_TRUE(m_uploaded.isEmpty());
        EXPECT_EQ(recorder.state(), VeskCameraRecorder::Ready);
    }
}

TEST_F(CameraRecordingTest, WindowStartsAtTheFirstFrameWhenAskedAndFollowsItsButtons)
{
    // With true the recording starts at the first frame; with false, as further down, the window
    // only shows the camera.
    VeskCameraRecordingWindowController window(true);
    EXPECT_EQ(window.state(), VeskCameraRecorder::Idle);
    window.configureRecorderWithDevice(QString());
    // No frame has been handled yet, so the start is still waiting and the state is polled next.
    EXPECT_TRUE(window.isStartPending());
    ASSERT_TRUE(waitUntil([&] { return window.state() == VeskCameraRecorder::Recording; }, 20000))
        << window.lastError().toStdString();
    EXPECT_TRUE(window.recordingStarted());
    // One button does both: it pauses a running recording and resumes a paused one.
    window.recordingPanelViewMainButtonClicked();
    EXPECT_EQ(window.state(), VeskCameraRecorder::Paused);
    window.recordingPanelViewMainButtonClicked();
    EXPECT_EQ(window.state(), VeskCameraRecorder::Recording);
    spin(700);
    window.recordingPanelViewFinishButtonClicked();
    ASSERT_TRUE(waitUntil([&] { return m_uploaded.size() == 1; }, 30000));
    EXPECT_FALSE(window.window()->isVisible());

    // Without a camera: a message, and the window never becomes ready.
    CameraDevices::setInputsForTesting({});
    // Both sources are emptied, the test inputs and the device folder, so a real camera on the
    // machine cannot be found.
    CameraDevices::setDeviceFolder(QDir::tempPath() + QStringLiteral("/no-such-dev"));
    VeskCameraRecordingWindowController empty(false);
    empty.configureRecorderWithDevice(QString());
    EXPECT_EQ(empty.state(), VeskCameraRecorder::Idle);
    EXPECT_EQ(empty.lastError(), QStringLiteral("No camera is connected."));
    CameraDevices::setDeviceFolder(QStringLiteral("/dev"));
}
// The panel goes centred under the camera window, its top 5 px over the
// window's bottom, and never outside the screen's visible frame.
TEST(CameraPanelDocking, CentredUnderTheCameraAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const struct
    {
        const char* what;
        QRect camera;
        QSize panel;
        // The width that is centred under the camera, which may be smaller than the panel's own:
        // in the second row the panel is 394 wide, yet 310 is centred and x stays 485.
        int centringWidth;
        // First row: x is 400 + (480 - 310) / 2 = 485 and y is 200 + 270 - 5 = 465. On the right
        // edge x would be 1095 and is cut to 1280 - 310 = 970; at the bottom y would be 865 and is
        // cut to 800 - 42 = 758.
        QPoint origin;
    } cases[] = {
        {"centred, overlapping by 5", {400, 200, 480, 270}, {310, 42}, 310, {485, 465}},
        {"centred by the bar, not the window", {400, 200, 480, 270}, {394, 42}, 310, {485, 465}},
        {"kept off the left edge", {-200, 200, 300, 300}, {310, 42}, 310, {0, 495}},
        {"kept off the right edge", {1100, 200, 300, 300}, {310, 42}, 310, {970, 495}},
        {"kept above the bottom", {400, 600, 480, 270}, {310, 42}, 310, {485, 758}},
        {"no visible frame: no clamping", {-200, 700, 300, 300}, {310, 42}, 310, {-205, 995}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The row's label picks the null rectangle, so renaming that row would change what it
        // tests.
        const QRect visible =
            QString::fromLatin1(c.what).startsWith(QLatin1String("no visible")) ? QRect() : screen;
        EXPECT_EQ(VeskCameraRecordingWindowController::dockedPanelOrigin(c.camera, c.panel, c.centringWidth,
                                                                         visible),
                  c.origin);
    }
}

// The camera recording drives the shared panel and the shared timers: they
// follow its pauses; at the plan's limit it pauses, the panel reports the
// limit and offers the upgrade (the recording waits; the main button only
// finishes it, which uploads it) or, with the prompt off, finishes at once.
TEST_F(CameraRecordingTest, TheTimersTimeTheRecordingAndTheLimitStopsIt)
{
    auto analytics = std::make_shared<RecordingAnalytics>();
    AnalyticsReporter::install(analytics);
    VeskRecordingTimers* timers = RecordingViewManager::shared().recordingTimers();
    for (const bool prompt : {true, false}) {
        SCOPED_TRACE(prompt ? "prompt on" : "prompt off");
        // Each round waits for exactly one upload, so the one from the round before must not
        // count.
        m_uploaded.clear();
        UserDefaults::standard().setBool(QStringLiteral("shouldPromptOnLimitReached"), prompt);
        VeskCameraRecordingWindowController window(true);
        window.configureRecorderWithDevice(QString());
        // A QPointer turns null if the panel is deleted, so the checks at the limit can tell
        // whether it is still there.
        QPointer<VeskRecordingControlPanel> panel = window.controlPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), panel.data());
        EXPECT_TRUE(panel->isCameraRecording());
        EXPECT_TRUE(VeskCameraRecordingWindowController::drivesPanel(panel));
        ASSERT_TRUE(waitUntil([&] { return window.state() == VeskCameraRecorder::Recording; }, 20000))
            << window.lastError().toStdString();
        EXPECT_TRUE(timers->isRunning());
        EXPECT_EQ(panel->recordingState(), RecordingViewManager::Recording);
        // Pausing and resuming is checked in the first round only; it works the same way whatever
        // happens at the limit.
        if (prompt) {
            window.recordingPanelViewMainButtonClicked();
            EXPECT_TRUE(timers->isPaused()) << "the timers pause with the recording";
            EXPECT_EQ(panel->recordingState(), RecordingViewManager::Paused);
            window.recordingPanelViewMainButtonClicked();
            EXPECT_FALSE(timers->isPaused());
        }
        // A plan of 2 s, counted quickly.
        timers->setTickIntervalForTesting(100);
        // Restarts the timers that are already running, now with a limit of 2. Ticks every 100 ms
        // in place of 1000 bring the limit within the 5 s wait.
        timers->start(2);
        // The events so far are skipped below, so only those after the new start are counted.
        const qsizetype before = analytics->events().size();
        ASSERT_TRUE(waitUntil([&] { return window.hasReachedTimeLimit(); }, 5000));
        QStringList names;
        for (const RecordingAnalytics::Event& event : analytics->events().mid(before))
            names << event.name;
        // Exactly one: reaching the limit must not be reported again on later ticks.
        EXPECT_EQ(names.count(QStringLiteral("hit_the_limit")), 1)
            << names.join(QLatin1Char(',')).toStdString();
        if (prompt) {
            EXPECT_EQ(window.state(), VeskCameraRecorder::Paused);
            ASSERT_TRUE(panel);
            EXPECT_EQ(panel->recordingState(), RecordingViewManager::LimitReached);
            EXPECT_NE(panel->remindUpgradeWindow(), nullptr);
            EXPECT_TRUE(timers->isPaused());
            window.recordingPanelViewMainButtonClicked();
            EXPECT_EQ(window.state(), VeskCameraRecorder::Paused) << "no resuming past the limit";
            EXPECT_TRUE(m_uploaded.isEmpty()) << "the recording waits for the user";
            // Ends the waiting recording from the panel. With the prompt off no click is needed,
            // so both rounds meet at the upload below.
            panel->startStopButtonClicked();
        }
        ASSERT_TRUE(waitUntil([&] { return m_uploaded.size() == 1; }, 30000));
        EXPECT_FALSE(timers->isRunning());
        EXPECT_FALSE(window.window()->isVisible());
        // When the recording ends the window lets go of its panel and the shared slot is empty,
        // ready for the next round.
        EXPECT_EQ(window.controlPanel(), nullptr);
        EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), nullptr);
        timers->setTickIntervalForTesting(1000);
    }
    // The reporter is shared by the process and TearDown leaves it alone, so the test's own is
    // taken out here.
    AnalyticsReporter::install(nullptr);
}

// Restart (from the panel's confirmation) cancels the movie and records anew,
// after the limit too, with a fresh panel; cancelling (sign-out, reset)
// uploads nothing, stops the timers and gives the panel slot back.
TEST_F(CameraRecordingTest, RestartRecordsAnewAndCancelUploadsNothing)
{
    VeskRecordingControlPanel setupPanel;
    // Holds the shared slot before the camera window comes, so the end of the test can see who
    // gets it back.
    RecordingViewManager::shared().setRecordingView(&setupPanel);
    VeskRecordingTimers* timers = RecordingViewManager::shared().recordingTimers();
    VeskCameraRecordingWindowController window(true);
    window.configureRecorderWithDevice(QString());
    ASSERT_TRUE(waitUntil([&] { return window.state() == VeskCameraRecorder::Recording; }, 20000))
        << window.lastError().toStdString();
    timers->setTickIntervalForTesting(100);
    // A limit of 1 brings on the limit state quickly, the harder case for a restart: the paused
    // recording and the used-up panel must both be replaced.
    timers->start(1);
    ASSERT_TRUE(waitUntil([&] { return window.hasReachedTimeLimit(); }, 5000));
    QPointer<VeskRecordingControlPanel> limited = window.controlPanel();
    ASSERT_TRUE(limited && limited->hasTransitionedToLimitReachedState());
    // Back to the normal pace before the restart, or the new recording's timers would tick ten
    // times too fast.
    timers->setTickIntervalForTesting(1000);

    // Has to come before the cancel click, which it turns into a restart; without it the click
    // would only cancel.
    window.recordingFromRestart(true);
    window.recordingPanelViewCancelButtonClicked();
    // Checked without a wait: the new recording already runs when the click returns.
    EXPECT_EQ(window.state(), VeskCameraRecorder::Recording) << "a new recording runs";
    EXPECT_FALSE(window.hasReachedTimeLimit());
    ASSERT_TRUE(window.controlPanel());
    EXPECT_FALSE(window.controlPanel()->hasTransitionedToLimitReachedState());
    EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), window.controlPanel());
    EXPECT_TRUE(timers->isRunning() && !timers->isPaused());

    // Frames must have arrived first, so that the cancel below ends a recording with content and
    // not one that has barely begun.
    ASSERT_TRUE(waitUntil([&] { return window.recorder()->recordedSeconds() >= 0.5; }, 10000))
        << "the new recording gets frames";
    // Read after the restart, so this is the new recording's file and not the cancelled one's.
    const QString second = window.recorder()->moviePath();
    window.cancelAndClose();
    EXPECT_EQ(window.state(), VeskCameraRecorder::Ready);
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_FALSE(timers->isRunning());
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), &setupPanel) << "the setup's panel is back";
    // A late export or upload gets half a second to show itself; an empty list right after the
    // cancel would prove little. Both movies are covered, since the lists were never cleared.
    spin(500);
    EXPECT_TRUE(m_uploaded.isEmpty());
    EXPECT_TRUE(m_converted.isEmpty());
}

// The setup's panel (the shared recording view, in a window of its own) is the
// camera's: it moves under the camera window and its window hides, so one
// panel shows. A preview closed before a start gives it back to its window;
// after a recording (the setup closed as it started) it goes back out of
// sight and is no longer the shared view.
TEST_F(CameraRecordingTest, TheSetupsPanelIsReusedAndGivenBack)
{
    // Plays the setup's window, which owns the panel through its layout until the camera window
    // borrows it.
    QWidget holder(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(&holder);
    VeskRecordingControlPanel* panel = VeskRecordingControlPanel::createPanelWithRecordingSource(
        VeskRecordingControlPanel::SourceScreen, VeskRecordingControlPanel::TypeVideo, nullptr, &holder);
    column->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignTop);
    holder.show();
    RecordingViewManager& views = RecordingViewManager::shared();
    views.setRecordingView(panel);

    // What must hold while the panel is lent, used for the preview and for the recording.
    // QWidget::window() gives the top-level window around a widget, so it shows where the panel
    // sits now.
    const auto expectLent = [&](const VeskCameraRecordingWindowController& window) {
        EXPECT_TRUE(window.reusesSharedPanel());
        EXPECT_EQ(window.controlPanel(), panel);
        EXPECT_EQ(panel->window(), window.panelWindow());
        EXPECT_FALSE(holder.isVisible()) << "its own window would stay behind empty";
        EXPECT_EQ(views.getRecordingView(), panel);
        EXPECT_TRUE(VeskCameraRecordingWindowController::drivesPanel(panel));
    };
    {
        // Only a preview, as the argument is false. The scope destroys this window before the
        // second one borrows the same panel.
        VeskCameraRecordingWindowController window(false);
        window.configureRecorderWithDevice(QString());
        expectLent(window);
        window.dismissPreviewKeepingControlsPanel();
        EXPECT_FALSE(window.reusesSharedPanel());
        EXPECT_EQ(panel->parentWidget(), &holder);
        // Not just the parent but the place in the layout has to be restored, or the panel would
        // float unmanaged in its old window.
        EXPECT_EQ(column->indexOf(panel), 0);
        EXPECT_TRUE(holder.isVisible());
        EXPECT_EQ(views.getRecordingView(), panel);
        EXPECT_FALSE(VeskCameraRecordingWindowController::drivesPanel(panel));
    }
    // Borrows the panel a second time, which also shows that the first return left it fit for use.
    VeskCameraRecordingWindowController window(true);
    window.configureRecorderWithDevice(QString());
    expectLent(window);
    ASSERT_TRUE(waitUntil([&] { return window.state() == VeskCameraRecorder::Recording; }, 20000))
        << window.lastError().toStdString();
    spin(500);
    window.recordingPanelViewFinishButtonClicked();
    ASSERT_TRUE(waitUntil([&] { return m_uploaded.size() == 1; }, 30000));
    // Qt deletes a widget together with its parent, so a panel left in the camera's window could
    // go with it. Unlike after the preview, the holder stays hidden and the shared slot ends
    // empty.
    EXPECT_EQ(panel->parentWidget(), &holder);
    EXPECT_FALSE(holder.isVisible());
    EXPECT_EQ(views.getRecordingView(), nullptr);
}
} // namespace
