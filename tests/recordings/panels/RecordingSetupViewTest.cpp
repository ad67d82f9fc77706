// The recording setup view: microphone and camera lists, modes and the GIF
// layout, the limit box, and what a start hands to the controller (and when
// the silent-microphone alert stops it).
#include "foundation/VeskPreferences.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/Permissions.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/control/RecordingHelperViewDelegate.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "recordings/control/VeskDeviceSelectionMenu.h"
#include "recordings/control/VeskRecordingHelperDelegate.h"
#include "recordings/panels/KivraRecordingHelperView.h"
#include "support/PulseAudioServer.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// Drives the recording setup view through its public actions and checks what it shows, stores and
// hands on. The fixture replaces permissions, the device list, the disk check and event tracking,
// and makeView connects a fresh view to a Controller and a Host that merely record their calls.
// Preferences and the shared RecordingViewManager outlive a view, so SetUp puts them in a known
// state and tests store a mode before making the view that reads it. Effects that arrive through
// the event loop are awaited with waitFor here or with QTest::qWaitFor, both of which process
// events until a condition holds or time runs out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class FixedPermissions : public Permissions
{
public:
    // Returned afresh on each call, so a test can change a status while the object is installed.
    Status mic = Status::Authorized;
    Status cam = Status::Authorized;
    Status microphoneStatus() const override { return mic; }
    Status cameraStatus() const override { return cam; }
};

// The calls list is shared: Controller appends its "start" to it too, so one list shows the order
// of events across both delegates.
struct Host : VeskRecordingHelperDelegate
{
    // An entry without a value is a report that no microphone is in use, which is different from
    // no report having come.
    QList<std::optional<CaptureDevice>> audioReports;
    QList<std::optional<CaptureDevice>> videoReports;
    QStringList calls;
    void hideRecordingController() override { calls << QStringLiteral("hideRecordingController"); }
    void showRecordingController() override { calls << QStringLiteral("showRecordingController"); }
    void showWindow() override { calls << QStringLiteral("showWindow"); }
    void hideWindow() override { calls << QStringLiteral("hideWindow"); }
    void hideWindowIgnoringSheet() override { calls << QStringLiteral("hideWindowIgnoringSheet"); }
    void resizeHeightConstraint(bool hidden) override { calls << QStringLiteral("resize:%1").arg(hidden); }
    void audioDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) override
    {
        audioReports << device;
    }
    void videoDeviceChangedWithDevice(const std::optional<CaptureDevice>& device) override
    {
        videoReports << device;
        calls << QStringLiteral("video:") + (device ? device->uniqueId : QStringLiteral("none"));
    }
};

// Filled by position in startRecording, so the fields must keep that order. As mode and type are
// both int, swapping them would still compile.
struct Start
{
    quint32 displayId;
    int mode;
    bool cameraEnabled;
    int type;
    std::optional<CaptureDevice> microphone;
};

struct Controller : RecordingHelperViewDelegate
{
    QList<Start> starts;
    // Not owned. While it is null, starts are still recorded but do not appear in the host's call
    // list.
    Host* host = nullptr;
    void startRecording(quint32 displayId, int mode, bool cameraEnabled, int recordingType,
                        const std::optional<CaptureDevice>& microphone, const std::optional<CaptureDevice>&,
                        bool, VeskCameraRecordingFloatingWindowController*) override
    {
        starts.append({displayId, mode, cameraEnabled, recordingType, microphone});
        if (host)
            host->calls << QStringLiteral("start");
    }
    void hideRecordingController(bool) override {}
};

// Comes first in m_mics, which makes it the choice expected when no microphone is stored.
const CaptureDevice MicA{QStringLiteral("mic_a"), QStringLiteral("Desk Mic"), CaptureDevice::Medium::Audio};
const CaptureDevice MicB{QStringLiteral("mic_b"), QStringLiteral("Headset"), CaptureDevice::Medium::Audio};

class RecordingSetupViewTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_permissions = std::make_shared<FixedPermissions>();
        m_permissions->cam = Permissions::Status::NotDetermined; // no camera here
        Permissions::install(m_permissions);
        // The lister reads m_mics at each call, so assigning to that list is how a test plugs a
        // microphone in or out. Cameras are always an empty list here.
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting([this](CaptureDevice::Medium medium) {
            return medium == CaptureDevice::Medium::Audio ? m_mics : QList<CaptureDevice>{};
        });
        // The manager is a singleton: flags such as "recording initiated" or "alert shown" would
        // otherwise carry over from one test to the next, which is why TearDown resets it as well.
        RecordingViewManager::shared().resetForTesting();
        VeskPreferences::setRecordInHD(true);
        VeskPreferences::setRecordWithSound(true);
        VeskPreferences::setShowWebCam(false);
        // A fixed answer keeps the real disk of the machine from influencing a start.
        KivraRecordingHelperView::hooks().isLowDiskSpace = [] { return false; };
        KivraRecordingHelperView::hooks().track = [this](const QString& event, const QVariantMap& properties,
                                                         const QString&) {
            m_events.append({event, properties});
        };
    }
    void TearDown() override
    {
        // The view goes first, while the device lister and permissions it was made with are still
        // in place.
        m_view.reset();
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting({});
        Permissions::install(nullptr);
        RecordingViewManager::shared().resetForTesting();
        KivraTest::TearDown();
    }

    // Each call replaces the previous view, so a reference from an earlier call must not be used
    // afterwards. The host and controller stay the same and keep their records until a test clears
    // them.
    KivraRecordingHelperView& makeView(bool show = false)
    {
        m_view = std::make_unique<KivraRecordingHelperView>();
        m_controller.host = &m_host;
        // Set before prepareView, so that whatever the view reports while preparing already
        // reaches the host.
        m_view->setDelegate(&m_controller, &m_host);
        m_view->prepareView();
        if (show) {
            m_view->show();
            // The result is not checked: if the view never becomes visible, this takes ten seconds
            // and the test goes on.
            waitFor([this] { return m_view->isVisible(); });
        }
        return *m_view;
    }

    // Searches the current view's menu by title and gives null when there is no such entry, so
    // makeView must have run. Menu actions with no item behind them are skipped.
    QAction* micEntry(const QString& title) const
    {
        for (QAction* action : m_view->audioDeviceList()->menu()->actions()) {
            const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
            if (item && item->menuTitle() == title)
                return action;
        }
        return nullptr;
    }

    std::shared_ptr<FixedPermissions> m_permissions;
    QList<CaptureDevice> m_mics{MicA, MicB};
    QList<QPair<QString, QVariantMap>> m_events;
    Host m_host;
    Controller m_controller;
    // Declared last, so it is destroyed before the host and controller it holds pointers to.
    std::unique_ptr<KivraRecordingHelperView> m_view;
};

TEST_F(RecordingSetupViewTest, MuteAndMicrophoneChoice)
{
    KivraRecordingHelperView& view = makeView();
    ASSERT_TRUE(view.audioDevice());
    EXPECT_EQ(view.audioDevice()->uniqueId, MicA.uniqueId); // no stored one: the first
    ASSERT_TRUE(micEntry(QStringLiteral("Mute")));

    // Drops reports made while the view was prepared, so the count of one below belongs to
    // choosing "Mute".
    m_host.audioReports.clear();
    view.selectMic(micEntry(QStringLiteral("Mute")));
    EXPECT_FALSE(VeskPreferences::shouldRecordWithSound());
    EXPECT_TRUE(micEntry(QStringLiteral("Mute"))->isChecked());
    ASSERT_EQ(m_host.audioReports.size(), 1);
    EXPECT_FALSE(m_host.audioReports.last());

    // "Mute" is a toggle: choosing it again turns the sound back on without picking a microphone.
    view.selectMic(micEntry(QStringLiteral("Mute")));
    EXPECT_TRUE(VeskPreferences::shouldRecordWithSound());
    EXPECT_FALSE(micEntry(QStringLiteral("Mute"))->isChecked());
    EXPECT_FALSE(m_host.audioReports.last()); // still no microphone reported

    // Choosing by name has to keep five things in step: the stored id, the view's device, the
    // button text, the report to the host and the check marks.
    view.selectMic(micEntry(MicB.localizedName));
    EXPECT_EQ(VeskPreferences::lastAudioID(), MicB.uniqueId);
    EXPECT_EQ(view.audioDevice()->uniqueId, MicB.uniqueId);
    EXPECT_EQ(view.audioDeviceList()->text(), MicB.localizedName);
    ASSERT_TRUE(m_host.audioReports.last());
    EXPECT_EQ(m_host.audioReports.last()->uniqueId, MicB.uniqueId);
    EXPECT_TRUE(micEntry(MicB.localizedName)->isChecked());
    EXPECT_FALSE(micEntry(MicA.localizedName)->isChecked());

    // A microphone unplugged after the list was built: ignored, the list keeps the current name.
    QAction* stale = micEntry(MicA.localizedName);
    // This changes what the lister answers from now on, not the menu already built, so the action
    // found above still exists and still names the missing microphone.
    m_mics = {MicB};
    view.selectMic(stale);
    EXPECT_EQ(view.audioDevice()->uniqueId, MicB.uniqueId);
    EXPECT_EQ(view.audioDeviceList()->text(), MicB.localizedName);

    // A new view prefers the stored microphone.
    m_mics = {MicA, MicB};
    EXPECT_EQ(makeView().audioDevice()->uniqueId, MicB.uniqueId);
}

TEST_F(RecordingSetupViewTest, SystemAudioRowAndSectionFollowTheFeatureAndMode)
{
    struct Case
    {
        bool feature;
        int mode;
        bool rowShown;
        bool sectionShown;
    };
    // The feature switch decides both the row and the menu section; mode 1 shows them just as mode
    // 0 does.
    const QList<Case> cases = {{true, 0, true, true}, {false, 0, false, false}, {true, 1, true, true}};
    for (const Case& c : cases) {
        VeskPreferences::setSystemAudioFeatureEnabled(c.feature);
        VeskPreferences::setRecordingFormat(c.mode, 0);
        KivraRecordingHelperView& view = makeView();
        // Asks isHidden because the view itself is not shown in this test: isVisible would be
        // false for its children whatever the layout chose.
        EXPECT_EQ(!view.systemAudioView()->isHidden(), c.rowShown) << c.feature << " " << c.mode;
        // The section in the microphone menu is recognised by its "ON" entry.
        EXPECT_EQ(micEntry(QStringLiteral("ON")) != nullptr, c.sectionShown) << c.feature << " " << c.mode;
        if (c.rowShown) {
            EXPECT_TRUE(view.systemAudioLabel()->text().startsWith(QStringLiteral("System audio ")));
        }
    }
    // "ON" stores the setting and the row follows.
    VeskPreferences::setSystemAudioFeatureEnabled(true);
    // Stored as off first, so that finding it on afterwards proves the menu entry did it.
    VeskPreferences::setSystemAudioEnabled(false);
    KivraRecordingHelperView& view = makeView();
    view.selectMic(micEntry(QStringLiteral("ON")));
    EXPECT_TRUE(VeskPreferences::systemAudioEnabled());
    ASSERT_TRUE(
        waitFor([&] { return view.systemAudioLabel()->text() == QStringLiteral("System audio ON"); }));
}

TEST_F(RecordingSetupViewTest, StoredModesAndTheGifLayout)
{
    struct Case
    {
        bool hd;
        int stored;
        int mode;
        QString title;
        QString start;
        bool camOnlyShown;
        bool notesShown;
    };
    // Camera only does not exist for GIFs, so a stored mode 2 falls back to 0: the third case
    // stores (2, 1) and expects full screen selected, the GIF titles, and both the camera-only
    // button and the notes row hidden.
    const QList<Case> cases = {
        {true, 0, 0, QStringLiteral("Record"), QStringLiteral("Start recording"), true, true},
        {true, 1, 1, QStringLiteral("Record"), QStringLiteral("Select region"), true, true},
        {false, 2, 0, QStringLiteral("Record GIF"), QStringLiteral("Start GIF recording"), false, false},
        {false, 1, 1, QStringLiteral("Record GIF"), QStringLiteral("Select region"), false, false},
    };
    for (const Case& c : cases) {
        // The HD preference and the second argument of the format below are set to agree: HD goes
        // with type 0, and its absence with type 1, the GIF.
        VeskPreferences::setRecordInHD(c.hd);
        VeskPreferences::setRecordingFormat(c.stored, c.hd ? 0 : 1);
        KivraRecordingHelperView& view = makeView();
        const QString label = QStringLiteral("hd %1 stored %2").arg(c.hd).arg(c.stored);
        EXPECT_EQ(view.selectedIndex(), c.mode) << label.toStdString();
        EXPECT_EQ(view.recordingType(), c.hd ? 0 : 1) << label.toStdString();
        EXPECT_EQ(view.recordTitle()->text(), c.title) << label.toStdString();
        EXPECT_EQ(view.startRecordingButton()->text(), c.start) << label.toStdString();
        EXPECT_EQ(!view.modeButton(2)->isHidden(), c.camOnlyShown) << label.toStdString();
        EXPECT_EQ(!view.notesRow()->isHidden(), c.notesShown) << label.toStdString();
        EXPECT_TRUE(view.modeButton(c.mode)->isChecked()) << label.toStdString();
        // The screen row shows only in full screen with more than one screen.
        EXPECT_TRUE(view.screensRow()->isHidden());
    }
}

TEST_F(RecordingSetupViewTest, LimitBox)
{
    // Times up to 180 here stay in seconds, longer ones are split and parts that are zero are left
    // out: 600 is "10m", and 3725 = 3600 + 2 × 60 + 5 is "1h 2m 5s".
    const QList<QPair<int, QString>> texts = {{120, QStringLiteral("120s")},
                                              {180, QStringLiteral("180s")},
                                              {600, QStringLiteral("10m")},
                                              {3725, QStringLiteral("1h 2m 5s")}};
    for (const auto& [seconds, text] : texts)
        EXPECT_EQ(KivraRecordingHelperView::limitText(seconds), text) << seconds;

    // The hooks are shared by all views, so the whole set is copied here and put back at the end.
    const KivraRecordingHelperView::Hooks saved = KivraRecordingHelperView::hooks();
    bool pro = false;
    KivraRecordingHelperView::hooks().hasAccount = [] { return true; };
    // Captures the local by reference, so setting pro later changes the answer at the next
    // updateLimitsText.
    KivraRecordingHelperView::hooks().isProAccount = [&] { return pro; };
    // The argument picks the limit: 300 seconds reads "5m" for video, and 30 reads "30s" for a
    // GIF.
    KivraRecordingHelperView::hooks().recordingLimit = [](bool gif) { return gif ? 30 : 300; };
    int upgrades = 0;
    KivraRecordingHelperView::hooks().upgradeAccount = [&] { ++upgrades; };
    KivraRecordingHelperView& view = makeView();
    view.updateLimitsText(false);
    EXPECT_FALSE(view.limitsBox()->isHidden());
    EXPECT_TRUE(view.limitLabel()->text().contains(QStringLiteral("5m per recording")));
    EXPECT_EQ(view.limitUpgradeButton()->text(), QStringLiteral("Unlock unlimited video"));
    view.updateLimitsText(true);
    EXPECT_TRUE(view.limitLabel()->text().contains(QStringLiteral("30s per recording")));
    EXPECT_EQ(view.limitUpgradeButton()->text(), QStringLiteral("Unlock longer GIFs"));
    // One click does two things: it calls the upgrade hook and tracks an event that names the
    // feature.
    view.upgradeClicked();
    EXPECT_EQ(upgrades, 1);
    ASSERT_FALSE(m_events.isEmpty());
    EXPECT_EQ(m_events.last().first, QStringLiteral("upgrade_clicked"));
    EXPECT_EQ(m_events.last().second.value(QStringLiteral("feature")), QStringLiteral("Time Limit"));

    pro = true;
    view.updateLimitsText(false);
    EXPECT_TRUE(view.limitsBox()->isHidden());
    // The hooks still refer to locals of this test, so the view is destroyed before those locals
    // and the hooks are replaced.
    m_view.reset();
    KivraRecordingHelperView::hooks() = saved;
}

TEST_F(RecordingSetupViewTest, StartHandsTheChoiceOver)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    ASSERT_TRUE(primary);
    RecordingViewManager& manager = RecordingViewManager::shared();
    // Skip the silent-microphone check here.
    manager.setNoAudioDetectedAlertShown(true);

    struct Case
    {
        int mode;
        bool sound;
        bool initiated;
        bool micHandedOver;
    };
    // Full screen counts as initiated as soon as it is started, whereas select region hands over
    // without setting that flag. With the sound off, no microphone is handed over.
    const QList<Case> cases = {{0, true, true, true}, {1, true, false, true}, {0, false, true, false}};
    for (const Case& c : cases) {
        // The first case leaves the flag set in the shared manager, and the second expects it to
        // be false.
        manager.setIsRecordingInitiated(false);
        VeskPreferences::setRecordingFormat(c.mode, 0);
        VeskPreferences::setRecordWithSound(c.sound);
        m_controller.starts.clear();
        // Cleared before the view is made, so calls from preparing it may come first; the order
        // check below therefore begins at "start".
        m_host.calls.clear();
        KivraRecordingHelperView& view = makeView();
        view.startRecordingClicked();
        const QString label = QStringLiteral("mode %1 sound %2").arg(c.mode).arg(c.sound);
        ASSERT_EQ(m_controller.starts.size(), 1) << label.toStdString();
        const Start& start = m_controller.starts.first();
        EXPECT_EQ(start.mode, c.mode);
        EXPECT_EQ(start.type, 0);
        EXPECT_FALSE(start.cameraEnabled);
        EXPECT_EQ(start.microphone.has_value(), c.micHandedOver) << label.toStdString();
        EXPECT_EQ(manager.isRecordingInitiated(), c.initiated) << label.toStdString();
        // The button stays disabled after the hand-over, in line with the second press below being
        // ignored.
        EXPECT_FALSE(view.startRecordingButton()->isEnabled());
        // The setup closes in its host after the hand-over.
        EXPECT_EQ(m_host.calls.mid(m_host.calls.indexOf(QStringLiteral("start"))),
                  (QStringList{QStringLiteral("start"), QStringLiteral("hideRecordingController"),
                               QStringLiteral("hideWindow")}));
        // A second press while a start is under way does nothing.
        view.startRecordingClicked();
        EXPECT_EQ(m_controller.starts.size(), 1);
    }
    // The display handed over is the selected screen's (the only one, here).
    VeskPreferences::setRecordingFormat(0, 0);
    // The last case left the recording marked as initiated, yet a new view still starts: ignoring
    // a second press goes with the view that was pressed.
    m_controller.starts.clear();
    makeView().startRecordingClicked();
    ASSERT_EQ(m_controller.starts.size(), 1);
    EXPECT_NE(m_controller.starts.first().displayId, 0u);
}

TEST_F(RecordingSetupViewTest, SilentMicrophoneAsksOnceAndContinueStarts)
{
    VeskPreferences::setRecordingFormat(0, 0);
    // Kept in a local as well as installed, so the test can read what was reported.
    auto analytics = std::make_shared<RecordingAnalytics>();
    AnalyticsReporter::install(analytics);
    // A guard rather than a last line, because a failing ASSERT returns from the test early and
    // would leave this reporter installed for later tests.
    const auto restore = qScopeGuard([] { AnalyticsReporter::install(nullptr); });
    KivraRecordingHelperView& view = makeView(true);
    // SetUp turned the sound on and reset the "alert shown" flag, so this start has to check the
    // microphone first. The alert comes from the event loop, after the call has returned.
    view.startRecordingClicked();
    ASSERT_TRUE(waitFor([&] { return view.notDetectedAlert() != nullptr; }));
    EXPECT_TRUE(m_controller.starts.isEmpty());
    // Reported as an error, not as an analytics event.
    const QList<RecordingAnalytics::Error> errors = analytics->errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first().report.domain, KivraRecordingHelperView::NoMicErrorDomain);
    EXPECT_EQ(errors.first().report.code, 1);
    EXPECT_EQ(errors.first().properties.value(QStringLiteral("deviceName")), MicA.localizedName);
    EXPECT_TRUE(analytics->events().isEmpty());
    EXPECT_TRUE(m_events.isEmpty());

    // "Select another microphone": nothing starts and the next start asks again.
    view.notDetectedAlert()->alertButtons().at(1)->click();
    ASSERT_TRUE(waitFor([&] { return view.notDetectedAlert() == nullptr; }));
    // The flag stays false after this answer; were it set, the second start below would go ahead
    // without asking.
    EXPECT_FALSE(RecordingViewManager::shared().noAudioDetectedAlertShown());
    EXPECT_TRUE(m_controller.starts.isEmpty());
    EXPECT_TRUE(view.startRecordingButton()->isEnabled());

    view.startRecordingClicked();
    ASSERT_TRUE(waitFor([&] { return view.notDetectedAlert() != nullptr; }));
    view.notDetectedAlert()->alertButtons().at(0)->click(); // "Continue"
    ASSERT_TRUE(waitFor([&] { return m_controller.starts.size() == 1; }));
    // Going on from the alert uses this call, which is not among those a plain start makes after
    // its hand-over.
    EXPECT_TRUE(m_host.calls.contains(QStringLiteral("hideWindowIgnoringSheet")));
    EXPECT_TRUE(m_controller.starts.first().microphone.has_value());
    EXPECT_EQ(view.notDetectedAlert(), nullptr); // no second alert

    // GIF and select region never ask.
    m_controller.starts.clear();
    // Cleared so that the missing alert below is due to the mode and not to an alert that counts
    // as already shown.
    RecordingViewManager::shared().setNoAudioDetectedAlertShown(false);
    VeskPreferences::setRecordingFormat(1, 0);
    // This destroys the view used above, so the earlier reference is no longer valid.
    KivraRecordingHelperView& region = makeView(true);
    region.startRecordingClicked();
    // Checked without waiting: with no microphone check to run, the hand-over happens within the
    // click.
    EXPECT_EQ(m_controller.starts.size(), 1);
    EXPECT_EQ(region.notDetectedAlert(), nullptr);
}

TEST_F(RecordingSetupViewTest, CameraOnlyWithoutACameraSaysSoAndDoesNotStart)
{
    // No camera connected: choosing camera only asks for the camera, which
    // answers with a message; the start does not go on.
    VeskPreferences::setRecordingFormat(0, 0);
    KivraRecordingHelperView& view = makeView(true);
    view.recordingAreaControlUpdated(2);
    EXPECT_EQ(view.selectedIndex(), 2);
    view.startRecordingClicked();
    // The condition never holds, so this is a plain pause of 300 ms that keeps events running. It
    // gives a start that wrongly goes ahead time to show up, and the message time to open.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(m_controller.starts.isEmpty());
    // Without camera permission, the button that asks for it takes the place of the camera list.
    EXPECT_FALSE(view.videoPermissionButton()->isHidden());
    EXPECT_TRUE(view.cameraDeviceList()->isHidden());
    bool sawMessage = false;
    // The message is a window of its own, so it is looked for among the top-level widgets by its
    // type and text.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<KivraAlert*>(top);
            alert && alert->informativeText().contains(QStringLiteral("No camera is connected"))) {
            sawMessage = true;
            // Closed here so that it does not stay open into the next test.
            alert->closeAlert();
        }
    }
    EXPECT_TRUE(sawMessage);
}

// The start sends our Settings window out of the way of the recording; other
// windows stay.
TEST_F(RecordingSetupViewTest, TheStartHidesTheSettingsWindow)
{
    // Skips the silent-microphone check, so the start goes ahead within the click.
    RecordingViewManager::shared().setNoAudioDetectedAlertShown(true);
    QWidget settings;
    // The two windows differ in their title alone, so the title is what must tell them apart.
    settings.setWindowTitle(QStringLiteral("Settings"));
    settings.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Something else"));
    other.show();
    // Both have to be open first; otherwise a window that never appeared would pass as hidden.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isVisible() && other.isVisible(); }, 5000));
    makeView().startRecordingClicked();
    ASSERT_EQ(m_controller.starts.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !settings.isVisible(); }, 10000));
    // Looked at after the Settings window has gone, when the hiding has already taken place.
    EXPECT_TRUE(other.isVisible());
}
// A microphone plugged in while the setup shows is listed at once, and goes
// from the list when plugged out; so does a camera.
TEST_F(RecordingSetupViewTest, DevicesThatComeAndGoWhileTheSetupShows)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    QTemporaryDir devices;
    ASSERT_TRUE(devices.isValid());
    // Set before the view is made, so that the view follows this temporary folder instead of the
    // real device folder.
    CameraDevices::setDeviceFolder(devices.path());
    const CaptureDevice camera{QStringLiteral("/dev/video0"), QStringLiteral("Desk Camera"),
                               CaptureDevice::Medium::Video};
    QList<CaptureDevice> cameras;
    // Microphones come from the sound server started above, while cameras come from the local
    // list: a file in the folder signals a change but does not describe a camera.
    VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting([&](CaptureDevice::Medium medium) {
        return medium == CaptureDevice::Medium::Audio ? AudioDevices::microphones() : cameras;
    });
    m_permissions->cam = Permissions::Status::Authorized;
    KivraRecordingHelperView& view = makeView(true);
    const auto listed = [&](QToolButton* list, const QString& title) {
        for (QAction* action : list->menu()->actions()) {
            const VSKMenuItemRef item = VeskDeviceSelectionMenu::itemOf(action);
            if (item && item->menuTitle() == title)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(listed(view.audioDeviceList(), PulseAudioServer::MicrophoneDescription));
    EXPECT_FALSE(view.deviceHasCams());

    // The null source appears as one more microphone, under its description. A negative index
    // means that the module did not load.
    const int module =
        server.loadModule(QStringLiteral("module-null-source"),
                          {QStringLiteral("source_name=usb_mic"), QStringLiteral("description=USB_Mic")});
    ASSERT_GE(module, 0) << server.errorString().toStdString();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return listed(view.audioDeviceList(), QStringLiteral("USB_Mic")); }, 2000));
    ASSERT_TRUE(server.unloadModule(module));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !listed(view.audioDeviceList(), QStringLiteral("USB_Mic")); }, 2000));
    // Only the unplugged entry may go; the server's own microphone must survive the rebuilt list.
    EXPECT_TRUE(listed(view.audioDeviceList(), PulseAudioServer::MicrophoneDescription));

    // Filled before the file is created: the new file triggers the refresh, and the lister must
    // already have the camera to offer by then.
    cameras = {camera};
    ASSERT_TRUE(QFile(devices.path() + QStringLiteral("/video0")).open(QIODevice::WriteOnly));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed(view.cameraDeviceList(), camera.localizedName); }, 2000));
    EXPECT_TRUE(view.deviceHasCams());
    // The same order on the way out: the list is emptied first, then removing the file triggers
    // the refresh.
    cameras.clear();
    ASSERT_TRUE(QFile::remove(devices.path() + QStringLiteral("/video0")));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !listed(view.cameraDeviceList(), camera.localizedName); }, 2000));
    EXPECT_FALSE(view.deviceHasCams());
    // The lister refers to the local camera list, so the view is destroyed while that list still
    // exists.
    m_view.reset();
    CameraDevices::setDeviceFolder(QStringLiteral("/dev"));
}

// The camera and sound settings buttons start the desktop's settings program
// (the first installed) and send their usage events; without one, an alert
// names what to install.
TEST_F(RecordingSetupViewTest, DeviceSettingsButtonsOpenTheDesktopsSettings)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString marker = bin.path() + QStringLiteral("/started");
    // Puts a fake program in the folder. A failing ASSERT in here leaves the lambda alone, not the
    // test.
    const auto program = [&](const QString& name) {
        QFile script(bin.path() + '/' + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each run appends its name and arguments to the marker file. The script works with the
        // reduced PATH because the shell is given by its full path and echo is built into it.
        script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n").arg(name, marker).toUtf8());
        script.close();
        // A newly written file is not executable, and the program search would pass over it.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    };
    const QByteArray path = qgetenv("PATH");
    // PATH now holds just this folder, still empty, so nothing installed on the machine can be
    // found.
    qputenv("PATH", bin.path().toLocal8Bit());
    QStringList usage;
    KivraRecordingHelperView::hooks().usageEvent = [&](const QString& event) { usage << event; };
    // Gives an empty string until a program has run, so it can be polled. Trailing space is
    // trimmed, so comparing with the bare name also shows that no arguments were passed.
    const auto started = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    };

    // Off at first, so the check below can see that the microphone button turns it on.
    VeskPreferences::setRecordWithSound(false);
    KivraRecordingHelperView& view = makeView(true);
    ASSERT_TRUE(view.micSettingsButton()->isVisible());
    ASSERT_TRUE(view.camSettingsButton()->isVisible());

    // No program: the alert says what to install.
    view.micSettingsButton()->click();
    QMessageBox* advice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("KivraDeviceSettingsAdvice") && top->isVisible())
                    advice = qobject_cast<QMessageBox*>(top);
            return advice != nullptr;
        },
        5000));
    EXPECT_TRUE(advice->informativeText().contains(QStringLiteral("pavucontrol")));
    EXPECT_TRUE(VeskPreferences::shouldRecordWithSound()) << "the sound is turned on first";
    advice->close();
    // The event is sent even though no program could be started.
    EXPECT_EQ(usage, QStringList{QStringLiteral("helperView.microphoneModes")});

    // Added while the same view is open, so the programs must be looked up at each press and not
    // once when the view is made.
    program(QStringLiteral("pavucontrol"));
    program(QStringLiteral("qv4l2"));
    view.micSettingsButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started() == QLatin1String("pavucontrol"); }, 5000))
        << started().toStdString();
    // The scripts append, so without this the marker would hold both names and never equal the
    // second one.
    QFile::remove(marker);
    VeskPreferences::setShowWebCam(true); // the camera is on: the button goes straight to its settings
    view.camSettingsButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started() == QLatin1String("qv4l2"); }, 5000))
        << started().toStdString();
    // Two presses of the microphone button and one of the camera button make three events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return usage.size() == 3; }, 5000));
    EXPECT_EQ(usage.last(), QStringLiteral("helperView.videoEffects"));
    qputenv("PATH", path);
    // The hook refers to the local list, so it is emptied before the test returns.
    KivraRecordingHelperView::hooks().usageEvent = {};
}
} // namespace
