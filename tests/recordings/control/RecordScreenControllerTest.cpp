// The screen recorder end to end under a private X server: countdown, start,
// pause, resume, finish, the video and GIF roads, the limit, cancelling a
// pending start, start failures and failed processing.
#include "recordings/RecordingFixture.h"
#include "support/LogCapture.h"

#include "foundation/AnalyticsReporter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKCountDownLabel.h"
#include "recordings/control/VSKCountDownTimer.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "support/RecordingAnalytics.h"
#include "upload/VeskFailedUploadController.h"
#include "upload/VeskUpload.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A copy of the parts of one button notification that the tests check, kept in order of arrival.
struct ButtonPost
{
    int tag;
    bool state;
    QString tooltip;
};

class RecordScreenControllerTest : public RecordingFixture
{
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        // Shortens the countdown so that a test waits milliseconds between ticks. TearDown sets it
        // back to 0.
        VeskRecordScreenController::countDownTickMs = 60;
        // The controller is shared by the whole process, so anything an earlier test left in it is
        // cleared before this test's folder and hooks go in.
        controller().resetForTesting();
        controller().setSaveDirectory(m_folder + QStringLiteral("/screen"));
        VeskRecordScreenController::Hooks& hooks = VeskRecordScreenController::hooks();
        // Clears every hook first, so one that isn't set below can't linger from another test.
        hooks = {};
        // Collects the finished file instead of sending it. The tests expect type 0 for a video
        // and 1 for a GIF.
        hooks.uploadRecording = [this](const QUrl& file, int type) { m_uploads.append({file, type}); };
        // Joins title and message as "title: message"; an empty message therefore leaves a colon
        // at the end, which the failed-start test looks for.
        hooks.showFailure = [this](const QString& title, const QString& message) {
            m_failures.append(title + QStringLiteral(": ") + message);
        };
        // Keeps just the first callback, the one that finishes or cancels the recording; the
        // second is ignored. The hide hook empties it, so a set m_statusFinish means the indicator
        // is showing.
        hooks.showStatusIndicator = [this](std::function<void()> finish, std::function<void()>) {
            m_statusFinish = std::move(finish);
        };
        hooks.hideStatusIndicator = [this] { m_statusFinish = nullptr; };
        // The token is kept because TearDown needs it to remove the observer, whose lambda holds
        // this fixture's pointer.
        m_buttons = NotificationCenter::defaultCenter().addObserver(
            VeskRecordScreenController::ActionButtonStateChange, [this](const Notification& notification) {
                m_posts.append(
                    {notification.userInfo.value(VeskRecordScreenController::ActionButtonTag).toInt(),
                     notification.userInfo.value(QStringLiteral("state")).toBool(),
                     notification.userInfo.value(QStringLiteral("tooltip")).toString()});
            });
    }

    // The order matters. The observer goes first, so posts made by the reset aren't collected. The
    // hooks go only after the capture stream has closed, or 10 seconds have passed, so that calls
    // made while it winds down still find them.
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_buttons);
        controller().resetForTesting();
        waitUntil([] { return !SCContext::stream(); }, 10000);
        VeskRecordScreenController::hooks() = {};
        VeskRecordScreenController::countDownTickMs = 0;
        RecordingFixture::TearDown();
    }

    // Static, so lambdas that don't capture the fixture can call it too.
    static VeskRecordScreenController& controller() { return VeskRecordScreenController::sharedController(); }

    // False means the state wasn't reached in time, so callers wrap it in ASSERT_TRUE or return
    // early.
    bool waitForState(int state, int timeoutMs = 30000)
    {
        return waitUntil([state] { return controller().state() == state; }, timeoutMs);
    }

    // Records the whole screen for a moment and finishes; the uploaded file.
    std::optional<std::pair<QUrl, int>> recordAndFinish(int milliseconds)
    {
        // Expects m_uploads to be empty on entry, because the wait further down ends at the first
        // upload it finds and returns that one. Either wait running out gives nullopt.
        controller().handleImmediateFullScreenSelection(nullptr, false);
        if (!waitForState(RecordingViewManager::Recording))
            return std::nullopt;
        // Counted from the moment the state is Recording, so a slow start doesn't shorten the
        // capture.
        spin(milliseconds);
        controller().finishRecordingWithEventSource(QStringLiteral("test"));
        // The upload comes only after the recording has been processed, hence the long limit.
        if (!waitUntil([this] { return !m_uploads.isEmpty(); }, 90000))
            return std::nullopt;
        return m_uploads.first();
    }

    QList<std::pair<QUrl, int>> m_uploads;
    QStringList m_failures;
    QList<ButtonPost> m_posts;
    std::function<void()> m_statusFinish;
    NotificationCenter::Token m_buttons = 0;
};

TEST_F(RecordScreenControllerTest, CountdownThenPauseResumeAndFinishUploadAPlayableVideo)
{
    VeskPreferences::setShowCountDownOnHD(true);
    // The window cycles through three colours, so the capture has changing content to encode.
    showChangingWindow(QRect(40, 40, 200, 150), {0xff0000, 0x00ff00, 0x0000ff});
    controller().handleImmediateFullScreenSelection(nullptr, false);
    // Stops here when there is no timer, since the next statement connects to it. The connection
    // is made before the test waits, so both ticks are seen.
    ASSERT_TRUE(controller().countDownTimer());
    QList<int> ticks;
    QObject::connect(controller().countDownTimer(), &VSKCountDownTimer::tick,
                     [&](int left) { ticks << left; });
    EXPECT_TRUE(controller().recordingIsWaitingToStart());
    // Asking whether the recording started is a plain question: the panel asks
    // it for its images and menus during the countdown.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(controller().recordingStarted());
    EXPECT_TRUE(controller().recordingIsWaitingToStart()) << "the question must not cancel the pending start";
    ASSERT_TRUE(waitForState(RecordingViewManager::Recording));
    // The ticks carry 2 and then 1, with no tick for 0; the label therefore still reads "1" once
    // the capture runs.
    EXPECT_EQ(ticks, (QList<int>{2, 1}));
    EXPECT_EQ(controller().countDownLabel()->text(), QStringLiteral("1"));
    EXPECT_TRUE(controller().recordingStarted());
    EXPECT_TRUE(controller().isRecording());
    EXPECT_FALSE(controller().recordingIsWaitingToStart());
    ASSERT_TRUE(m_statusFinish) << "the status item's indicator is shown";

    // Every state change posts tags 1 and 3; a non-zero state outside processing disables.
    ASSERT_GE(m_posts.size(), 2);
    // A copy, because the list is cleared and refilled later in the test.
    const ButtonPost last = m_posts.last();
    EXPECT_EQ(m_posts[m_posts.size() - 2].tag, 1);
    EXPECT_EQ(last.tag, 3);
    EXPECT_FALSE(last.state);
    EXPECT_EQ(last.tooltip, VeskRecordScreenController::BusyTooltip);

    spin(700);
    // The no-video watchdog (8 s, 11 s with the countdown) is disarmed while
    // paused and armed again on resume.
    LogCapture log;
    // Pausing has to reach three places: the controller's state, the capture itself and the
    // recording timers. Each is checked, since one left running would put them out of step.
    controller().pauseRecording();
    EXPECT_EQ(controller().state(), RecordingViewManager::Paused);
    EXPECT_TRUE(SCContext::isPaused());
    EXPECT_TRUE(RecordingViewManager::shared().recordingTimers()->isPaused());
    EXPECT_TRUE(log.waitFor(QStringLiteral("[md] stop media detection")));
    // The pause notification works as a toggle: sent while the recording is paused, it resumes it.
    controller().handleRecordKeysPressed(QStringLiteral("VeskUserRequestedRecordingPauseNotification"));
    EXPECT_EQ(controller().state(), RecordingViewManager::Recording);
    EXPECT_FALSE(SCContext::isPaused());
    EXPECT_TRUE(log.waitFor(QStringLiteral("[md] start media detection")));
    spin(700);

    // The status item's indicator finishes the recording; while it is
    // processed both record buttons are disabled.
    QSignalSpy processing(&controller(), &VeskRecordScreenController::processingChanged);
    // Drops the posts made so far, so the search below finds only those sent from the finish
    // onwards.
    m_posts.clear();
    m_statusFinish();
    // Stopped is expected as soon as the callback returns; Idle follows once processing is over,
    // as the end of the test checks.
    EXPECT_EQ(controller().state(), RecordingViewManager::Stopped);
    ASSERT_TRUE(waitUntil([this] { return !m_uploads.isEmpty(); }, 90000));
    // At least one change to true and one back to false. The first and last values are compared,
    // so extra signals in between are allowed.
    ASSERT_GE(processing.count(), 2);
    EXPECT_TRUE(processing.first().first().toBool());
    EXPECT_FALSE(processing.last().first().toBool());
    const auto busy = std::find_if(m_posts.begin(), m_posts.end(), [](const ButtonPost& post) {
        return !post.state && post.tooltip == VeskRecordScreenController::BusyTooltip;
    });
    EXPECT_NE(busy, m_posts.end()) << "processing disables the record buttons";
    EXPECT_TRUE(m_posts.last().state) << "and its end enables them again";
    const auto [file, type] = m_uploads.first();
    EXPECT_EQ(type, 0);
    EXPECT_EQ(QFileInfo(file.toLocalFile()).suffix(), QStringLiteral("mp4"));
    // A readable container isn't enough: the file must hold exactly one video stream and also
    // play.
    const ProbedMovie movie = probeMovie(file.toLocalFile());
    ASSERT_TRUE(movie.readable);
    EXPECT_EQ(movie.streamsOfType(QStringLiteral("video")).size(), 1);
    EXPECT_TRUE(moviePlays(file.toLocalFile()));
    EXPECT_FALSE(controller().isProcessing());
    EXPECT_EQ(controller().state(), RecordingViewManager::Idle);
    // Checked after everything has settled, so a second upload of the same recording would show up
    // here.
    EXPECT_EQ(m_uploads.size(), 1);
}

TEST_F(RecordScreenControllerTest, WithoutTheCountdownSettingTheGifRoadStartsAtOnce)
{
    // Three settings choose this road: no countdown, no HD and a quality of 1.
    VeskPreferences::setShowCountDownOnHD(false);
    VeskPreferences::setRecordInHD(false);
    VeskPreferences::setRecordQuality(1);
    showChangingWindow(QRect(40, 40, 200, 150), {0xff0000, 0x00ff00});
    controller().handleImmediateFullScreenSelection(nullptr, true);
    EXPECT_FALSE(controller().countDownTimer()) << "no countdown while the setting is off";
    // This asks for the full-screen start a second time, now with false as the second argument.
    // The result must still be a GIF of type 1.
    const auto upload = recordAndFinish(1500);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->second, 1);
    EXPECT_EQ(QFileInfo(upload->first.toLocalFile()).suffix(), QStringLiteral("gif"));
    const ProbedMovie gif = probeMovie(upload->first.toLocalFile());
    ASSERT_TRUE(gif.readable);
    ASSERT_EQ(gif.streamsOfType(QStringLiteral("video")).size(), 1);
    // The suffix alone says nothing about the content, so the codec of the single stream is
    // checked as well.
    EXPECT_EQ(gif.streamsOfType(QStringLiteral("video"))
                  .first()
                  .toObject()
                  .value(QStringLiteral("codec_name"))
                  .toString(),
              QStringLiteral("gif"));
}

TEST_F(RecordScreenControllerTest, EscapeAndTheStatusIndicatorCancelAPendingStart)
{
    VeskPreferences::setShowCountDownOnHD(true);
    // Slower than the tick from SetUp, which leaves time to cancel while the countdown is still
    // running.
    VeskRecordScreenController::countDownTickMs = 150;

    // Escape in the recording window while the countdown runs.
    controller().handleImmediateRegionSelection();
    ASSERT_TRUE(controller().currentWindow());
    // The region window opens with a selection already in place, at least 300 wide, so recording
    // can be asked for without dragging one.
    EXPECT_GE(controller().currentWindow()->selectionRect().width(), 300);
    // An empty name is the plain record request; with the window open it begins the countdown.
    controller().handleRecordKeysPressed(QString());
    EXPECT_TRUE(controller().recordingIsWaitingToStart());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers before it returns and doesn't take ownership, so the event can live on
    // the stack and the result can be checked on the next line.
    QCoreApplication::sendEvent(controller().currentWindow(), &escape);
    EXPECT_FALSE(controller().recordingIsWaitingToStart());
    EXPECT_EQ(controller().state(), RecordingViewManager::Idle);

    // The status item's indicator during the countdown.
    controller().handleImmediateFullScreenSelection(nullptr, false);
    ASSERT_TRUE(m_statusFinish);
    // The same callback that finishes a running recording cancels one that hasn't started yet.
    m_statusFinish();
    EXPECT_FALSE(controller().recordingIsWaitingToStart());

    // 1200 ms is eight ticks of 150 ms, well past the countdown's two, so a countdown that
    // survived the cancel would have started the capture by now.
    spin(1200);
    EXPECT_FALSE(controller().isRecording()) << "a cancelled countdown never starts the capture";
    EXPECT_FALSE(SCContext::stream());
    EXPECT_TRUE(m_uploads.isEmpty());
}

TEST_F(RecordScreenControllerTest, LimitWithoutThePromptFinishesAtOnce)
{
    VeskPreferences::setShowCountDownOnHD(false);
    // Turns the upgrade prompt off, which makes the limit finish the recording by itself.
    UserDefaults::standard().setBool(QStringLiteral("shouldPromptOnLimitReached"), false);
    controller().handleImmediateFullScreenSelection(nullptr, false);
    ASSERT_TRUE(waitForState(RecordingViewManager::Recording));
    spin(800);
    bool pausedAtFinish = false;
    QObject::connect(&controller(), &VeskRecordScreenController::stateChanged, [&](int state) {
        if (state == RecordingViewManager::Stopped)
            pausedAtFinish = SCContext::isPaused();
    });
    // Emitted by hand, so the test needn't record up to the real limit. The checks right after it
    // rely on the handlers having run before emit returns.
    emit RecordingViewManager::shared().recordingTimers()->limitReached();
    EXPECT_TRUE(pausedAtFinish) << "the capture is paused before anything is shown";
    EXPECT_FALSE(controller().isRecording());
    ASSERT_TRUE(waitUntil([this] { return !m_uploads.isEmpty(); }, 90000));
    // Being paused just before the finish must not spoil the file.
    EXPECT_TRUE(probeMovie(m_uploads.first().first.toLocalFile()).readable);
}

TEST_F(RecordScreenControllerTest, AStartWithoutADisplayFailsClearlyAndLeavesNothingOpen)
{
    VeskPreferences::setShowCountDownOnHD(false);
    // The test keeps its own pointer to the reporter, so the collected errors can still be read
    // after it has been uninstalled.
    auto analytics = std::make_shared<RecordingAnalytics>();
    AnalyticsReporter::install(analytics);
    // Set before the start, so that the capture tries to open a display that isn't there.
    qputenv("DISPLAY", ":4242");
    controller().handleImmediateFullScreenSelection(nullptr, false);
    // The failure arrives asynchronously; the state is only worth checking once the message has
    // been shown.
    ASSERT_TRUE(waitUntil([this] { return !m_failures.isEmpty(); }, 20000));
    AnalyticsReporter::install(nullptr);
    const QList<RecordingAnalytics::Error> errors = analytics->errors();
    // Looks for one matching report among all of them, so other errors logged on the way don't
    // matter.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const RecordingAnalytics::Error& error) {
        return error.report.domain == QStringLiteral("Kivra.VideoRecordingError.start") &&
               error.report.code == 0;
    })) << "the failed start is reported";
    // An entry such as "Title: " trims to "Title:", so a colon at the end means the failure was
    // shown without an explanation.
    EXPECT_FALSE(m_failures.first().trimmed().endsWith(QLatin1Char(':'))) << qPrintable(m_failures.first());
    EXPECT_EQ(controller().state(), RecordingViewManager::Idle);
    EXPECT_FALSE(controller().isRecording());
    EXPECT_FALSE(controller().recordingIsWaitingToStart());
    // Nothing may be left half open: no window, no stream and no initiated recording that would
    // block the next start.
    EXPECT_FALSE(controller().currentWindow());
    EXPECT_FALSE(SCContext::stream());
    EXPECT_FALSE(RecordingViewManager::shared().isRecordingInitiated());
}

TEST_F(RecordScreenControllerTest, FailedProcessingKeepsTheFileAsAFailedUpload)
{
    const QString broken = m_folder + QStringLiteral("/broken.mov");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" make a file that exists and isn't empty but holds no movie, so the
    // processing itself fails rather than the lookup of the file.
    file.write(QByteArray(4096, 'x'));
    file.close();
    QSignalSpy processed(&controller(), &VeskRecordScreenController::recordingProcessed);
    // The failed-upload queue is shared and may already hold entries, so the test compares sizes
    // instead of expecting exactly one.
    const int before = VeskFailedUploadController::sharedController().failedUploadQueue().size();
    // Called directly, without a recording before it, so the failure can only come from
    // processing.
    controller().processRecording(QUrl::fromLocalFile(broken));
    EXPECT_TRUE(controller().isProcessing());
    ASSERT_TRUE(waitUntil([&] { return processed.count() == 1; }, 30000));
    // The signal's second argument tells whether processing succeeded.
    EXPECT_FALSE(processed.first().at(1).toBool());
    EXPECT_FALSE(controller().isProcessing());
    EXPECT_TRUE(m_uploads.isEmpty());
    const QList<VeskUploadRef> queue = VeskFailedUploadController::sharedController().failedUploadQueue();
    // The ASSERT also guards queue.last(), where the new entry is expected.
    ASSERT_EQ(queue.size(), before + 1);
    EXPECT_EQ(queue.last()->fileURL().fileName(), QStringLiteral("broken.mov"));
}

TEST_F(RecordScreenControllerTest, ProcessingFlagPostsBothButtonsWithTheBusyRule)
{
    const struct
    {
        bool processing;
        // Turned on and then off again, so the flag is back at false when the test ends.
        bool enabled;
    } cases[] = {{true, false}, {false, true}};
    for (const auto& c : cases) {
        m_posts.clear();
        controller().setIsProcessing(c.processing);
        // Exactly two posts for one change of the flag: one for tag 1 and one for tag 3, in that
        // order.
        ASSERT_EQ(m_posts.size(), 2);
        EXPECT_EQ(m_posts[0].tag, 1);
        EXPECT_EQ(m_posts[1].tag, 3);
        for (const ButtonPost& post : m_posts) {
            EXPECT_EQ(post.state, c.enabled);
            // The busy text goes with a disabled button only; enabling it sends an empty tooltip.
            EXPECT_EQ(post.tooltip, c.enabled ? QString() : VeskRecordScreenController::BusyTooltip);
        }
    }
}

// The limit is always reported ("hit_the_limit"), whether the panel then offers
// the upgrade (the recording waits, paused) or, with the prompt turned off,
// finishes the recording at once; a recording started without the panel (the
// record key) gets one at the limit, which goes with the recording.
TEST_F(RecordScreenControllerTest, TheLimitIsReportedWithOrWithoutThePrompt)
{
    VeskPreferences::setShowCountDownOnHD(false);
    auto analytics = std::make_shared<RecordingAnalytics>();
    AnalyticsReporter::install(analytics);
    const struct
    {
        bool panelShown;
        // All four combinations are run, because the panel and the prompt are independent: the
        // limit must be reported in each of them.
        bool prompt;
    } cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.panelShown ? "panel shown, " : "no panel, ") +
                     (c.prompt ? "prompt on" : "prompt off"));
        // Each pass waits for its own upload, so the file of the pass before must be gone.
        m_uploads.clear();
        UserDefaults::standard().setBool(QStringLiteral("shouldPromptOnLimitReached"), c.prompt);
        // Lives for one pass and takes the panel inside it along when it is destroyed.
        std::unique_ptr<QWidget> window;
        if (c.panelShown) {
            window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
            auto* layout = new QVBoxLayout(window.get());
            auto* panel = VeskRecordingControlPanel::createPanelWithRecordingSource(
                VeskRecordingControlPanel::SourceScreen, 0, &controller(), window.get());
            layout->addWidget(panel);
            window->show();
            // Registers the panel, so the limit finds one in place. In the passes without it, the
            // controller has to bring up its own for the prompt.
            RecordingViewManager::shared().setRecordingView(panel);
        }
        controller().handleImmediateFullScreenSelection(nullptr, false);
        ASSERT_TRUE(waitForState(RecordingViewManager::Recording));
        spin(600);
        // Marks where the limit's events begin; mid(before) then leaves out what the start of the
        // recording reported.
        const qsizetype before = analytics->events().size();
        emit RecordingViewManager::shared().recordingTimers()->limitReached();
        QStringList names;
        for (const RecordingAnalytics::Event& event : analytics->events().mid(before))
            names << event.name;
        EXPECT_EQ(names.count(QStringLiteral("hit_the_limit")), 1)
            << names.join(QLatin1Char(',')).toStdString();
        if (c.prompt) {
            EXPECT_EQ(controller().state(), RecordingViewManager::LimitReached);
            // A QPointer turns null if the panel is deleted, so the check below can't pass on a
            // dangling pointer.
            QPointer<VeskRecordingControlPanel> panel = RecordingViewManager::shared().getRecordingView();
            ASSERT_TRUE(panel);
            EXPECT_NE(panel->remindUpgradeWindow(), nullptr);
            EXPECT_TRUE(panel->window()->isVisible()) << "the user sees the limit";
            EXPECT_TRUE(SCContext::isPaused());
            // With the prompt on, the recording stays paused at the limit until the user acts.
            // This click finishes it, and from here both roads must end the same way.
            panel->startStopButtonClicked();
        }
        EXPECT_FALSE(controller().isRecording());
        if (!c.panelShown) {
            EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), nullptr)
                << "the limit's panel goes with the recording";
        }
        ASSERT_TRUE(waitUntil([this] { return !m_uploads.isEmpty(); }, 90000));
        EXPECT_TRUE(probeMovie(m_uploads.first().first.toLocalFile()).readable);
        // The upload can arrive before the processing flag drops, and the next pass must not start
        // while the controller is still busy.
        ASSERT_TRUE(waitUntil([] { return !controller().isProcessing(); }, 30000));
        // Unregisters the panel before its window is destroyed at the end of the pass.
        RecordingViewManager::shared().setRecordingView(nullptr);
    }
    AnalyticsReporter::install(nullptr);
}
} // namespace
