/*
 * Drives the recording commands against doubles for the recorder, the camera window, the main
 * window and the notes panel, all placed in process-wide slots by the fixture. A test sets the
 * doubles' fields to describe what is running, calls a command, lets the queued work run with
 * settle(), and then reads what the doubles logged. Commands that go through the queue show no
 * effect before settle(); the notes commands are checked straight after the call. The hooks and
 * slots are put back after each test, since they outlive the fixture.
 */
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Permissions.h"
#include "recordings/panels/KivraNotesManager.h"
#include "recordings/panels/KivraNotesSettings.h"
#include "recordings/panels/KivraNotesWindowController.h"
#include "recordings/panels/PlaceholderTextView.h"
#include "shell/CameraRecordingWindow.h"
#include "shell/KivraRecordingCommands.h"
#include "shell/MainWindowControl.h"
#include "shell/RecordingControl.h"
#include "shell/RecordingPanels.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Grants what the recording commands ask for, so no test stops at a permission check.
class GrantingPermissions final : public Permissions
{
public:
    bool canReadScreen() const override { return true; }
    Status microphoneStatus() const override { return Status::Authorized; }
    Status cameraStatus() const override { return Status::Authorized; }
};

// The camera-only window: its buttons move the state as the real one does.
class CameraWindowDouble final : public CameraRecordingWindow
{
public:
    int state() const override { return m_state; }
    bool isStartPending() const override { return false; }
    QWidget* window() const override { return m_window.get(); }
    // Works as a toggle: Ready or Paused becomes Recording, and Recording becomes Paused. In Idle
    // or Finishing the state stays as it is, but the press is still logged.
    void mainButtonClicked() override
    {
        presses << QStringLiteral("main");
        if (m_state == Ready || m_state == Paused)
            m_state = Recording;
        else if (m_state == Recording)
            m_state = Paused;
    }
    // The state stays at Finishing until a test changes it, as there is no real recording here
    // that could complete.
    void finishButtonClicked() override
    {
        presses << QStringLiteral("finish");
        m_state = Finishing;
    }
    // Only a running or paused recording goes back to Ready; a window that is finishing is not
    // disturbed.
    void cancelRecording() override
    {
        presses << QStringLiteral("cancel");
        if (m_state == Recording || m_state == Paused)
            m_state = Ready;
    }
    // Takes the window from Idle to Ready, so a window that was never configured ignores its main
    // button.
    void configureRecorderWithDevice(const QString& camera) override
    {
        configuredWith = camera;
        m_state = Ready;
    }
    QVariantMap recordingTypeProperties() const override { return {}; }
    void dismissPreviewKeepingControlsPanel() override {}
    void changeCameraToDevice(const QString&) override {}
    void changeAudioToDevice(const QString&) override {}

    // Public, so a test can put the window in any state without a press that would show up in the
    // log.
    int m_state = Idle;
    QStringList presses;
    QString configuredWith;
    // A real widget, so showing, hiding and placing the window can be checked on it.
    std::unique_ptr<QWidget> m_window = std::make_unique<QWidget>();
};

// Answers the commands' questions from plain fields the test sets, and logs the requests it gets
// without starting anything. A logged request does not change the recording field; the test does
// that itself.
class RecorderDouble final : public RecordingControl
{
public:
    bool isRecording() const override { return recording; }
    int recordingType() const override { return type; }
    bool isProcessing() const override { return processing; }
    void setMeetingType(const QString& meeting) override { meetingType = meeting; }
    void setRecordingSource(const QString& value) override { source = value; }
    void handleRecordKeysPressed(const QString& sender) override { recordKeys << sender; }
    void handleImmediateFullScreenSelection(QScreen* screen, bool skipIntro) override
    {
        fullScreen << std::make_pair(screen, skipIntro);
    }
    // Shares the new window with the commands, so the test can inspect and steer the one they use.
    // Only the latest is kept here; windowsMade tells how many there were.
    std::shared_ptr<CameraRecordingWindow> makeCameraRecordingWindow(bool) override
    {
        ++windowsMade;
        camera = std::make_shared<CameraWindowDouble>();
        camera->m_window->resize(320, 240);
        return camera;
    }
    QString defaultCameraDevice() const override { return cameraDevice; }

    bool recording = false;
    int type = Video;
    bool processing = false;
    QString meetingType;
    QString source;
    QStringList recordKeys;
    QList<std::pair<QScreen*, bool>> fullScreen;
    int windowsMade = 0;
    std::shared_ptr<CameraWindowDouble> camera;
    // An empty name stands for a computer without a camera.
    QString cameraDevice = QStringLiteral("/dev/video0");
};

// Counts how often the recording controller is shown and hidden, and accepts hideWindow() without
// noting it.
class MainWindowDouble final : public MainWindowControl
{
public:
    void showRecordingController() override { ++recordingControllerShown; }
    void hideRecordingController() override { ++recordingControllerHidden; }
    void hideWindow() override {}
    int recordingControllerShown = 0;
    int recordingControllerHidden = 0;
};

// Writes its count through a pointer, because the manager is dropped when the notes are hidden and
// a count of its own would go with it.
class NotesDouble final : public KivraNotesManager
{
public:
    explicit NotesDouble(int* saves) : m_saves(saves) {}
    void showWindow() override {}
    void save() override { ++*m_saves; }
    void close() override {}

private:
    int* m_saves;
};

// Makes a new notes manager for each showing; all of them add to the one count kept here, which
// has to outlive them.
class PanelsDouble final : public RecordingPanels
{
public:
    std::unique_ptr<KivraNotesManager> makeNotesManager() override
    {
        return std::make_unique<NotesDouble>(&saves);
    }
    int saves = 0;
};

class RecordingCommandsTest : public KivraTest
{
protected:
    // The current hooks are copied before any is replaced, so TearDown can put the same ones back.
    void SetUp() override
    {
        KivraTest::SetUp();
        saved = KivraRecordingCommands::hooks();
        KivraRecordingCommands::Hooks& hooks = KivraRecordingCommands::hooks();
        hooks.notify = [this](const QString& title, const QString&) { notices << title; };
        hooks.notifyError = [this](const QString& title, const QString&) { errors << title; };
        // Runs the continuation at once. It has to be called, because the rest of the command
        // waits in it.
        hooks.killSystemScreenshot = [](std::function<void()> next) { next(); };
        hooks.cancelScreenshot = [] {};
        // A desktop that lets Kivra read the screen, the microphone and a camera.
        Permissions::install(std::make_shared<GrantingPermissions>());
        RecordingControl::install(recorder);
        MainWindowControl::install(mainWindow);
        RecordingPanels::install(panels);
    }
    void TearDown() override
    {
        // The test's hooks capture this fixture, so they are replaced before it is destroyed.
        KivraRecordingCommands::hooks() = saved;
        Permissions::install(nullptr);
        RecordingControl::install(nullptr);
        MainWindowControl::install(nullptr);
        RecordingPanels::install(nullptr);
        KivraTest::TearDown();
    }
    // Lets queued commands run (and what they queue in turn), and with a time,
    // the commands timed to run within it.
    static void settle(int ms = 0)
    {
        EXPECT_TRUE(MainThreadMarks::waitForQueued(3));
        if (ms > 0) {
            // A timed command may queue further work when it fires, so the queue is emptied a
            // second time after the wait.
            EXPECT_TRUE(MainThreadMarks::waitPastTimers(ms));
            EXPECT_TRUE(MainThreadMarks::waitForQueued(3));
        }
    }

    // A camera-only window that is shown and recording.
    void cameraOnlyRecording()
    {
        // Opening the window configures it and leaves it Ready. The state is then set to Recording
        // by hand, not by a press, so tests can count presses from zero.
        commands.recordFromCamera(QStringLiteral("menu"));
        settle();
        ASSERT_TRUE(recorder->camera);
        recorder->camera->m_state = CameraRecordingWindow::Recording;
    }

    KivraRecordingCommands::Hooks saved;
    std::shared_ptr<RecorderDouble> recorder = std::make_shared<RecorderDouble>();
    std::shared_ptr<MainWindowDouble> mainWindow = std::make_shared<MainWindowDouble>();
    std::shared_ptr<PanelsDouble> panels = std::make_shared<PanelsDouble>();
    // Declared after the doubles and therefore destroyed before them: a notes manager it still
    // holds points at the count inside panels.
    KivraRecordingCommands commands;
    QStringList notices;
    QStringList errors;
};

// The video and GIF keys while a recording runs act on that recording as it
// is; while a finished recording is processed nothing happens.
TEST_F(RecordingCommandsTest, RecordKeysFollowTheRunningRecordingAndWaitForProcessing)
{
    // keyInHD is what the pressed key asks for and storedInHD the setting expected afterwards.
    // They differ while something is running: the GIF key (false) during a video must store true,
    // and the video key (true) during a GIF must store false, so the recording keeps its type.
    // When idle, the key decides.
    struct Case
    {
        const char* name;
        bool recording;
        int runningType;
        bool processing;
        bool keyInHD;
        bool expectRecordKeys;
        bool storedInHD;
    };
    const Case cases[] = {
        {"gif_key_during_video", true, RecordingControl::Video, false, false, true, true},
        {"video_key_during_gif", true, RecordingControl::Gif, false, true, true, false},
        {"gif_key_idle", false, RecordingControl::Video, false, false, true, false},
        {"while_processing", false, RecordingControl::Video, true, true, false, false},
    };
    for (const Case& c : cases) {
        recorder->recordKeys.clear();
        recorder->recording = c.recording;
        recorder->type = c.runningType;
        recorder->processing = c.processing;
        // Begins with the opposite of the expected setting, so in the rows that act the right
        // value can only come from the command having written it.
        VeskPreferences::setRecordInHD(!c.storedInHD);
        commands.recordScreen(QStringLiteral("shortcut"), c.keyInHD);
        settle();
        if (c.expectRecordKeys) {
            EXPECT_EQ(recorder->recordKeys, QStringList{QStringLiteral("shortcut")}) << c.name;
            EXPECT_EQ(VeskPreferences::shouldRecordInHD(), c.storedInHD) << c.name;
        } else {
            EXPECT_TRUE(recorder->recordKeys.isEmpty()) << c.name;
            EXPECT_EQ(VeskPreferences::shouldRecordInHD(), !c.storedInHD) << c.name << ": left alone";
        }
    }
}

// The sender decides what the command does. A button opens the recording controller when nothing
// runs and does nothing during a camera recording, while the menu finishes that recording.
TEST_F(RecordingCommandsTest, AButtonOpensTheRecordingControllerAndAMenuCommandFinishesACameraRecording)
{
    commands.recordScreen(QStringLiteral("button"));
    settle();
    EXPECT_EQ(mainWindow->recordingControllerShown, 1);
    EXPECT_TRUE(recorder->recordKeys.isEmpty());

    cameraOnlyRecording();
    commands.recordScreen(QStringLiteral("button"));
    settle();
    // Still one from the first press, so the button neither reopened the controller nor touched
    // the camera recording.
    EXPECT_EQ(mainWindow->recordingControllerShown, 1);
    EXPECT_TRUE(recorder->camera->presses.isEmpty());

    commands.recordScreen(QStringLiteral("menu"));
    settle();
    EXPECT_EQ(recorder->camera->presses, QStringList{QStringLiteral("finish")});
    EXPECT_TRUE(recorder->recordKeys.isEmpty());
    // Finishing the camera recording also puts the recording controller away.
    EXPECT_EQ(mainWindow->recordingControllerHidden, 1);
}

// Pause has no separate resume command: each call presses the camera window's main button, so two
// calls take it from Recording to Paused and back.
TEST_F(RecordingCommandsTest, PauseTwicePausesAndResumesACameraRecordingAndAScreenRecording)
{
    cameraOnlyRecording();
    commands.pauseRecording();
    settle();
    EXPECT_EQ(recorder->camera->state(), CameraRecordingWindow::Paused);
    commands.pauseRecording();
    settle();
    EXPECT_EQ(recorder->camera->state(), CameraRecordingWindow::Recording);
    EXPECT_EQ(recorder->camera->presses, (QStringList{QStringLiteral("main"), QStringLiteral("main")}));

    // The camera double still reports Recording here. With its window hidden and a screen
    // recording running, the request must go to the recorder, marked by the PauseRequest sender.
    recorder->camera->m_window->hide();
    recorder->recording = true;
    commands.pauseRecording();
    settle();
    EXPECT_EQ(recorder->recordKeys, QStringList{RecordingControl::PauseRequest});

    // Nothing runs: nothing happens.
    recorder->recording = false;
    recorder->camera->m_state = CameraRecordingWindow::Ready;
    recorder->recordKeys.clear();
    commands.pauseRecording();
    settle();
    EXPECT_TRUE(recorder->recordKeys.isEmpty());
}

// Both ways in, the command and the direct preview call, must report the missing camera, which
// gives two equal errors, and neither may create a window.
TEST_F(RecordingCommandsTest, ACameraCommandWithoutACameraSaysSoAndOpensNoWindow)
{
    recorder->cameraDevice.clear();
    commands.recordFromCamera(QStringLiteral("menu"));
    settle();
    commands.showCameraOnlyRecordingPreviewWithDevice(QString());
    EXPECT_EQ(errors,
              (QStringList{QStringLiteral("No webcams detected"), QStringLiteral("No webcams detected")}));
    EXPECT_EQ(recorder->windowsMade, 0);

    // With one, the window opens configured with the default camera.
    recorder->cameraDevice = QStringLiteral("/dev/video0");
    commands.recordFromCamera(QStringLiteral("menu"));
    settle();
    ASSERT_EQ(recorder->windowsMade, 1);
    EXPECT_EQ(recorder->camera->configuredWith, QStringLiteral("/dev/video0"));
    EXPECT_TRUE(recorder->camera->m_window->isVisible());

    // A finishing window gets the still-processing notice.
    recorder->camera->m_state = CameraRecordingWindow::Finishing;
    // The window already exists and is still finishing, so the command must answer with a notice;
    // it is the only one in this test.
    commands.recordFromCamera(QStringLiteral("menu"), QString(), QString(), true);
    settle();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Still processing your last recording")});
}

// A stored position is used only if the whole window fits there. Otherwise the window is centred
// across the screen and keeps its current height on it.
TEST_F(RecordingCommandsTest, TheCameraWindowTakesItsStoredPlaceOnlyWhenItFitsOnAScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect visible = screen->availableGeometry();
    QWidget window;
    window.resize(200, 100);
    struct Case
    {
        const char* name;
        QPoint stored;
        QPoint expected;
    };
    // Half the window's width left of the screen's middle: with a screen starting at 0 and 1920
    // wide and a frame 200 wide, 960 - 100 = 860.
    const int centredX = visible.x() + visible.width() / 2 - window.frameGeometry().width() / 2;
    const Case cases[] = {
        {"inside", visible.topLeft() + QPoint(10, 20), visible.topLeft() + QPoint(10, 20)},
        {"off_every_screen", QPoint(visible.right() + 5000, 77), QPoint(centredX, 33)},
        {"partly_off", QPoint(visible.right() - 50, visible.y() + 10), QPoint(centredX, 33)},
    };
    for (const Case& c : cases) {
        // Sets the height the fallback must keep: the refused rows expect y 33, not the stored 77
        // or the top plus 10.
        window.move(0, 33);
        VeskPreferences::setLastCameraOnlyWindowPosition(c.stored);
        KivraRecordingCommands::positionCameraOnlyRecordingWindow(&window);
        EXPECT_EQ(window.pos(), c.expected) << c.name;
    }
}

TEST_F(RecordingCommandsTest, AMeetingPromptStoresItsSettingsRecordsTheScreenAndOpensNotesASecondLater)
{
    // Each setting starts at the opposite of what the prompt must store, so every check below
    // shows a real change.
    VeskPreferences::setRecordWithSound(false);
    VeskPreferences::setSystemAudioEnabled(false);
    VeskPreferences::setShowWebCam(true);
    VeskPreferences::setNotesEnabled(false);
    VeskPreferences::setRecordInHD(false);
    // Puts the pointer on the primary screen, so the outcome does not depend on where an earlier
    // test left it.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
    int toggles = 0;
    NotificationCenter::defaultCenter().addObserver(
        KivraRecordingCommands::ToggleNotesNotification, [&toggles](const Notification&) { ++toggles; },
        &commands);

    commands.startScreenRecordingFromMeetingNotification(QStringLiteral("Conference"));
    settle();
    EXPECT_EQ(recorder->meetingType, QStringLiteral("Conference"));
    EXPECT_EQ(recorder->source, QStringLiteral("meeting"));
    EXPECT_TRUE(VeskPreferences::shouldRecordWithSound());
    EXPECT_TRUE(VeskPreferences::systemAudioEnabled());
    EXPECT_FALSE(VeskPreferences::shouldShowWebCam());
    EXPECT_TRUE(VeskPreferences::isNotesEnabled());
    EXPECT_TRUE(VeskPreferences::shouldRecordInHD());
    ASSERT_FALSE(recorder->fullScreen.isEmpty());
    EXPECT_TRUE(recorder->fullScreen.first().second) << "without the intro";
    // Notes are already enabled in the settings, but the window and its notification come only
    // after the delay.
    EXPECT_FALSE(commands.isNotesWindowVisible());
    EXPECT_EQ(toggles, 0);

    // Waits past the delay using the command's own constant, so the test keeps step if that
    // changes.
    settle(KivraRecordingCommands::NotesDelayMs);
    EXPECT_TRUE(commands.isNotesWindowVisible());
    EXPECT_EQ(toggles, 1);
}

// The first call shows the notes and the second hides them. Both post the notification, but only
// hiding saves, hence two posts and one save.
TEST_F(RecordingCommandsTest, TogglingNotesTwiceSavesOnceAndPostsTwice)
{
    int toggles = 0;
    NotificationCenter::defaultCenter().addObserver(
        KivraRecordingCommands::ToggleNotesNotification, [&toggles](const Notification&) { ++toggles; },
        &commands);
    commands.toggleNotesWindow();
    EXPECT_TRUE(commands.isNotesWindowVisible());
    commands.toggleNotesWindow();
    EXPECT_FALSE(commands.isNotesWindowVisible());
    EXPECT_EQ(panels->saves, 1);
    EXPECT_EQ(toggles, 2);
}

// The user's own close of the notes window drops its manager, as a hide does,
// and the typed text is kept for the next showing.
TEST_F(RecordingCommandsTest, ClosingTheNotesWindowDropsTheManagerAndKeepsTheText)
{
    RecordingPanels::install(nullptr); // the real notes window
    VeskPreferences::setNotesEnabled(true);
    int toggles = 0;
    NotificationCenter::defaultCenter().addObserver(
        KivraRecordingCommands::ToggleNotesNotification, [&toggles](const Notification&) { ++toggles; },
        &commands);
    commands.showNotesWindow();
    ASSERT_TRUE(commands.notesManager());
    // Belongs to the current manager and is not used once closing has dropped it; the second
    // showing below asks for its window afresh.
    KivraNotesWindowController* window = commands.notesManager()->windowController();
    window->textView()->setPlainText(QStringLiteral("decide on the launch date"));
    window->close();
    // The manager may go only after close() has returned, so its disappearance is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !commands.isNotesWindowVisible(); }, 5000));
    // One for showing the window and one for the user closing it.
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(VeskPreferences::isNotesEnabled());
    // Read from the stored settings, which shows the text was saved and not just left in the
    // window.
    EXPECT_EQ(KivraNotesSettings::load().text, QStringLiteral("decide on the launch date"));

    commands.showNotesWindow();
    ASSERT_TRUE(commands.notesManager());
    EXPECT_EQ(commands.notesManager()->windowController()->textView()->toPlainText(),
              QStringLiteral("decide on the launch date"));
    // Drops the second manager and its real window before the fixture is taken down.
    commands.hideNotesWindow();
}

} // namespace
