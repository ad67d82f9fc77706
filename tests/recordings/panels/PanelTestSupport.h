/*
 * Replaces the process-wide services around a recording panel with recorders for one test and puts
 * them back afterwards. SetUp() installs them before a test calls makePanel(), which joins the
 * panel, the delegate and a shown window. From then on what the panel asks for ends up in plain
 * lists and counters of the fixture, which the tests compare. TearDown() works in the opposite
 * direction: widgets go first, while the hooks and the delegate they may call still exist, and the
 * hooks are emptied last.
 */
#pragma once

// What the panel tests share: a delegate that records what the panel asks,
// permissions the test decides, the host hooks pointed at probes, a panel in a
// panel window, and the alert on screen.

#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/KivraAlertWindow.h"
#include "notifications/TQNotificationBezel.h"
#include "platform/NotificationCenter.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "recordings/panels/VeskRecordingControlPanelViewDelegate.h"
#include "settings/VeskPermissionsManager.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// Turns each request into a string with its arguments after colons, so a test can compare a whole
// sequence at once. Flags read as 1 or 0: a restart gives "restart:1", microphone state 2 set by
// the user "mic:2:1". The two questions are answered from fields and leave no entry in calls.
class PanelDelegateProbe : public VeskRecordingControlPanelViewDelegate
{
public:
    bool recordingStarted() const override
    {
        // Counted apart from calls, so that asking often does not disturb the recorded sequence.
        ++startedQuestions;
        return started;
    }
    void recordingFromRestart(bool fromRestart) override
    {
        calls << QStringLiteral("restart:%1").arg(fromRestart);
    }
    void recordingPanelViewCancelButtonClicked() override { calls << QStringLiteral("cancel"); }
    void recordingPanelViewMainButtonClicked() override { calls << QStringLiteral("main"); }
    void recordingPanelViewFinishButtonClicked() override { calls << QStringLiteral("finish"); }
    void recordingPanelViewMicrophoneStateChanged(int state, bool user) override
    {
        calls << QStringLiteral("mic:%1:%2").arg(state).arg(user);
    }
    void recordingPanelViewCameraViewStateChanged(int, int) override
    {
        calls << QStringLiteral("cameraView");
    }
    void annotationsShowPicker(bool show) override { calls << QStringLiteral("picker:%1").arg(show); }
    bool recordingIsWaitingToStart() const override { return waiting; }
    void recordingPanelViewCameraDidChangeForDevice(const std::optional<CaptureDevice>& device) override
    {
        calls << QStringLiteral("camera:") + (device ? device->uniqueId : QStringLiteral("none"));
    }
    void recordingPanelViewAudioDidChangeForDevice(const std::optional<CaptureDevice>& device) override
    {
        calls << QStringLiteral("audio:") + (device ? device->uniqueId : QStringLiteral("none"));
    }
    void closeRecordingPanelView() override { calls << QStringLiteral("closePanel"); }

    // The calls other than the device reports, in order.
    QStringList actions() const
    {
        // The prefixes include the colon, so "camera:none" is dropped while "cameraView" stays.
        QStringList found;
        for (const QString& call : calls)
            if (!call.startsWith(QLatin1String("camera:")) && !call.startsWith(QLatin1String("audio:")))
                found << call;
        return found;
    }

    bool started = false;
    bool waiting = false;
    // Mutable because the question it counts is a const method.
    mutable int startedQuestions = 0;
    QStringList calls;
};

// Answers from two flags that a test can flip at any moment through the fixture's pointer; both
// start as granted.
class PermissionsProbe : public VeskPermissionsManager
{
public:
    // Type 1 follows the microphone flag and type 2 the camera flag; any other type is granted.
    bool hasPermission(int type) const override { return type == 1 ? microphone : type == 2 ? camera : true; }
    bool requestPermission(int type, std::function<void(bool)> callback) override
    {
        // Read once before the callback runs, so the return value agrees with what the callback
        // heard even if the callback changes the flags. The answer comes before this method
        // returns, not later from the event loop.
        const bool granted = hasPermission(type);
        if (callback)
            callback(granted);
        return granted;
    }
    bool microphone = true;
    bool camera = true;
};

class PanelTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        permissions = std::make_shared<PermissionsProbe>();
        VeskPermissionsManager::install(permissions);
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
        // The view manager and the drawing flag outlive a single test, so both are reset here and
        // again in TearDown().
        RecordingViewManager::shared().resetForTesting();
        VeskRecordingAnnotationWindowController::setIsDrawing(false);
        RecordingPanelHost::Hooks& hooks = RecordingPanelHost::hooks();
        // Emptied first, so a hook not set below stays empty and does not keep a function from
        // before.
        hooks = {};
        hooks.hideRecordingController = [this] { host << QStringLiteral("hideRecordingController"); };
        hooks.hideWindow = [this] { host << QStringLiteral("hideWindow"); };
        hooks.hideWindowIgnoringSheet = [this] { host << QStringLiteral("hideWindowIgnoringSheet"); };
        hooks.upgradeAccount = [this] { host << QStringLiteral("upgradeAccount"); };
        hooks.toggleNotesWindow = [this] {
            // Flipped before the notification is posted, so an observer that asks
            // isNotesWindowVisible gets the new state.
            notesVisible = !notesVisible;
            NotificationCenter::defaultCenter().post(QStringLiteral("KivraToggleNotesWindowNotification"));
        };
        hooks.isNotesWindowVisible = [this] { return notesVisible; };
        hooks.startInstantRecording = [this] { host << QStringLiteral("startInstantRecording"); };
        hooks.isLowDiskSpace = [this] { return lowDisk; };
        hooks.openURL = [this](const QString& address) { opened << address; };
        // Keeps only the title; tests that compare notices see nothing of the other two arguments.
        hooks.notify = [this](const QString& title, const QString&, const QString&) { notices << title; };
        starts = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("startRecordingFromPanel"), [this](const Notification&) { ++startPosts; });
    }
    void TearDown() override
    {
        // The observer captures this fixture, so it has to go before the fixture does.
        NotificationCenter::defaultCenter().removeObserver(starts);
        // Takes the panel with it as its child, while the delegate is still alive. In a test
        // without a panel, or after the window is gone, the pointer is null and the delete does
        // nothing.
        delete panelWindow.data();
        QList<QPointer<QWidget>> alerts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<KivraAlert*>(widget)) {
                // A QPointer turns null when its widget dies, which is how the wait below can tell
                // that the alert is gone.
                alerts << widget;
                widget->deleteLater();
            }
        // deleteLater() acts only from the event loop, so the loop has to run here; otherwise an
        // alert could live on into the next test and be found by shownAlert().
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(alerts.begin(), alerts.end(), [](const auto& alert) { return !alert; });
            },
            10000));
        // The hooks capture this fixture and would dangle in the next test. They are emptied only
        // now, since a closing widget might still call one.
        RecordingPanelHost::hooks() = {};
        RecordingViewManager::shared().resetForTesting();
        VeskRecordingAnnotationWindowController::setIsDrawing(false);
        VeskPermissionsManager::install(nullptr);
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    // A screen-recording panel in a shown panel window.
    VeskRecordingControlPanel* makePanel(int source = 0, int type = 0)
    {
        panelWindow = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(panelWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        panel =
            VeskRecordingControlPanel::createPanelWithRecordingSource(source, type, &delegate, panelWindow);
        layout->addWidget(panel);
        panelWindow->move(100, 100);
        panelWindow->show();
        // Drops what the panel reported while it was built and shown, so calls starts with the
        // test's own actions. startedQuestions is not reset, so compare it with a value read after
        // this call.
        delegate.calls.clear();
        return panel;
    }

    // The alert on screen (a window-modal sheet), or null.
    static KivraAlert* shownAlert()
    {
        // An answered alert can still exist for a while, hidden, so only a visible one counts.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* alert = qobject_cast<KivraAlert*>(widget))
                if (alert->isVisible())
                    return alert;
        return nullptr;
    }
    static KivraAlert* waitForAlert()
    {
        (void)QTest::qWaitFor([] { return shownAlert() != nullptr; }, 10000);
        // Looks again whatever the wait gave: after ten seconds without an alert the result is
        // null, which the caller has to check before it calls answer().
        return shownAlert();
    }
    static void answer(KivraAlert* alert, const QString& button)
    {
        for (QPushButton* candidate : alert->alertButtons())
            if (candidate->text() == button) {
                candidate->click();
                // Leaves at once, since the click may close the alert and its buttons with it.
                return;
            }
        // Not fatal: the test is marked as failed but goes on with the alert unanswered.
        ADD_FAILURE() << "no button " << button.toStdString();
    }
    QStringList eventNames() const
    {
        // Names only, in the order of the recorded events; for their properties read analytics
        // directly.
        QStringList names;
        for (const RecordingAnalytics::Event& event : analytics->events())
            names << event.name;
        return names;
    }

    std::shared_ptr<PermissionsProbe> permissions;
    std::shared_ptr<RecordingAnalytics> analytics;
    // A plain member whose address the panel holds, so the panel must be gone before the fixture
    // is; TearDown() sees to that.
    PanelDelegateProbe delegate;
    // Guarded pointers, so a test may close and destroy the window itself without leaving
    // TearDown() a dead one to delete.
    QPointer<QWidget> panelWindow;
    QPointer<VeskRecordingControlPanel> panel;
    QStringList host;
    QStringList opened;
    QStringList notices;
    bool notesVisible = false;
    bool lowDisk = false;
    int startPosts = 0;
    NotificationCenter::Token starts = 0;
};
