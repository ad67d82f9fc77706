// The panels the main window shows in place of its lists: the recording setup
// with the floating recording controls it brings, the full-area panels and
// the request form's sheet. The layers above the main window are stood in for
// by small recording fakes behind the factories the shell installs.
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/VeskWindowController.h"
#include "notifications/UserNotificationsViewController.h"
#include "platform/UserDefaults.h"
#include "service/Achievements.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Identifier and name are the same string, so a test can tell by uniqueId which device was passed
// on.
CaptureDevice device(const QString& name)
{
    CaptureDevice d;
    d.uniqueId = name;
    d.localizedName = name;
    return d;
}

// Counters kept outside the fake helper, because the tests read them after the window has
// destroyed the helper, its destruction included.
struct HelperLog
{
    int popoverDidHide = 0;
    int updateRecordingControls = 0;
    int destroyed = 0;
};

class FakeRecordingHelper final : public MainWindowRecordingHelper
{
public:
    explicit FakeRecordingHelper(HelperLog& log) : m_log(log) {}
    ~FakeRecordingHelper() override
    {
        ++m_log.destroyed;
        // The window may put this view into its own widget tree. If a parent has deleted it
        // already, the QPointer is null and the delete does nothing; otherwise the view goes here.
        delete m_view.data();
    }
    QWidget* view() const override { return m_view; }
    std::optional<CaptureDevice> currentAudioDevice() const override { return device(QStringLiteral("mic")); }
    std::optional<CaptureDevice> currentVideoDevice() const override { return device(QStringLiteral("cam")); }
    void updateRecordingControls() override { ++m_log.updateRecordingControls; }
    void popoverDidHide() override { ++m_log.popoverDidHide; }

private:
    HelperLog& m_log;
    QPointer<QWidget> m_view = new QWidget();
};

// What the fake controls own and record. It lives in the fixture rather than in the fake, so a
// test can inspect it at any time and also set up situations by hand, such as a recording under
// way or a shared view in another window.
struct ControlsState
{
    std::unique_ptr<QObject> windowController;
    std::unique_ptr<QWidget> panelWindow;
    // Not owned: points either at panelWindow or at a window belonging to the test.
    QWidget* sharedViewWindow = nullptr;
    bool hasSharedView = false;
    bool initiated = false;
    int created = 0;
    int closed = 0;
    QRect screenFrame;
    int recordingType = -1;
    std::optional<CaptureDevice> camera, microphone;
    // One entry for each call, an empty optional included, so the size counts the calls and an
    // empty entry means the device was cleared.
    QList<std::optional<CaptureDevice>> microphones, cameras;
};

class FakeRecordingControls final : public MainWindowRecordingControls
{
public:
    explicit FakeRecordingControls(ControlsState& state) : s(state) {}
    // Non-null exactly while windowController is held in the state, which is how the window can
    // tell that controls exist.
    QObject* windowController() const override { return s.windowController.get(); }
    void createControls(const QRect& screenFrame, int recordingType,
                        const std::optional<CaptureDevice>& camera,
                        const std::optional<CaptureDevice>& microphone, const QRect&) override
    {
        // Stands for controls that open in a panel window of their own with the shared recording
        // view inside it. The arguments are kept so that a test can check which kind, camera and
        // microphone the window chose.
        ++s.created;
        s.windowController = std::make_unique<QObject>();
        s.panelWindow = std::make_unique<QWidget>();
        s.screenFrame = screenFrame;
        s.recordingType = recordingType;
        s.camera = camera;
        s.microphone = microphone;
        s.hasSharedView = true;
        s.sharedViewWindow = s.panelWindow.get();
    }
    void closeControls() override
    {
        ++s.closed;
        s.windowController.reset();
        s.panelWindow.reset();
        // This pointed into the panel window just destroyed, so it is cleared along with the flag.
        s.sharedViewWindow = nullptr;
        s.hasSharedView = false;
    }
    void moveToFullScreenDefaultPosition() override {}
    QWidget* panelWindow() const override { return s.panelWindow.get(); }
    QWidget* sharedRecordingViewWindow() const override { return s.sharedViewWindow; }
    bool hasSharedRecordingView() const override { return s.hasSharedView; }
    bool isRecordingInitiated() const override { return s.initiated; }
    void setSharedMicrophone(const std::optional<CaptureDevice>& d) override { s.microphones << d; }
    void setSharedCamera(const std::optional<CaptureDevice>& d) override { s.cameras << d; }

private:
    ControlsState& s;
};

// The last values the window gave the web panel. A test empties it between openings, so that a
// text from the previous one can't pass for the new one.
struct WebPanelState
{
    QUrl url;
    QString header, secondHeader;
};

class FakeWebPanel final : public MainWindowWebPanel
{
public:
    explicit FakeWebPanel(WebPanelState& state) : s(state) {}
    ~FakeWebPanel() override { delete m_view.data(); }
    QWidget* view() const override { return m_view; }
    void setUrl(const QUrl& url) override { s.url = url; }
    void setHeaderText(const QString& text) override { s.header = text; }
    void setSecondHeaderText(const QString& text) override { s.secondHeader = text; }

private:
    WebPanelState& s;
    QPointer<QWidget> m_view = new QWidget();
};

// Signs in an account, installs fakes behind the panel factories and then builds the window
// controller. The logs and states belong to the fixture and the fakes hold references to them, so
// the window has to go before they do; TearDown sees to that explicitly.
class PanelsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        auto account = std::make_shared<VSKAccount>(QStringLiteral("u1"), QStringLiteral("a@example.com"),
                                                    QStringLiteral("tok"), QStringLiteral("refresh"));
        VeskAccountController::sharedController().setAccount(account);
        // Comes after setAccount, because setPaid writes the plan to the account it finds in the
        // shared controller.
        setPaid(false);
        MainWindowPanels& panels = MainWindowPanels::factories();
        // This factory and several below capture the fixture, so they must not outlive it;
        // TearDown empties the factories.
        panels.recordingHelper = [this](VeskWindowController*) -> std::unique_ptr<MainWindowRecordingHelper> {
            return std::make_unique<FakeRecordingHelper>(helperLog);
        };
        panels.recordingControls = [this]() -> std::unique_ptr<MainWindowRecordingControls> {
            return std::make_unique<FakeRecordingControls>(controls);
        };
        panels.notificationList = [] { return new UserNotificationsViewController(); };
        panels.actionsList = [] { return new QWidget(); };
        panels.webPanel = [this]() -> std::unique_ptr<MainWindowWebPanel> {
            return std::make_unique<FakeWebPanel>(web);
        };
        panels.requestForm = [this] {
            auto* form = new QWidget();
            // Kept as a QPointer: the form is handed over to the window, and the entry turning
            // null is how a test sees that it was deleted.
            forms << form;
            return form;
        };
        // Reads the member at each call, so a test can change the number of screens while the
        // window is up.
        panels.screenCount = [this] { return screens; };
        window = std::make_unique<VeskWindowController>();
        window->window();
    }
    void TearDown() override
    {
        // Destroys the window while logs, factories and account are all still there, since helper
        // and panels may be released on the way.
        window.reset();
        // Helpers released after a hide go before the logs they write to.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The factories are shared by the whole process; left in place, they would point to a
        // finished fixture in the next test.
        MainWindowPanels::factories() = {};
        VeskAccountController::sharedController().setAccount(nullptr);
        KivraTest::TearDown();
    }
    static void setPaid(bool paid)
    {
        // Puts a fresh plan on the account instead of altering the present one. The code
        // "business" counts as paid, "free" does not.
        auto plan = std::make_shared<VSKPlan>();
        plan->setPlanCode(paid ? QStringLiteral("business") : QStringLiteral("free"));
        VeskAccountController::sharedController().account()->setPlan(plan);
    }
    bool inContent(const QWidget* view) const
    {
        // Being a direct child of the content view isn't enough, as a hidden panel stays one;
        // isVisibleTo covers that without depending on whether the main window is on the screen. A
        // null view gives false.
        return view && view->parentWidget() == window->contentView() &&
               view->isVisibleTo(window->contentView());
    }
    bool chromeHidden() const
    {
        return window->navigationView()->isHidden() && window->titleBarContainerView()->isHidden();
    }

    HelperLog helperLog;
    ControlsState controls;
    WebPanelState web;
    QList<QPointer<QWidget>> forms;
    int screens = 1;
    std::unique_ptr<VeskWindowController> window;
};

} // namespace

// The heights build on each other: a second screen adds 58 to the GIF setup, from 100 to 158, and
// storing format 1 instead of full screen takes the same 58 off the free video setup, from 416 to
// 358.
TEST_F(PanelsTest, RecordingSetupHeightCountsKindScreensAndPlan)
{
    struct Case
    {
        const char* name;
        bool hd;
        int screenCount;
        bool paid;
        int storedFormat;
        int height;
    };
    const Case cases[] = {
        {"video, two screens, full screen, free", true, 2, false, 0, 416},
        {"GIF, one screen, paid", false, 1, true, 0, 100},
        {"GIF, two screens, full screen, paid", false, 2, true, 0, 158},
        {"video, two screens, area stored, free", true, 2, false, 1, 358},
        {"video, two screens, camera only stored, paid", true, 2, true, 2, 268},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskPreferences::setRecordInHD(c.hd);
        // The format is stored per kind of recording, 0 for video and 1 for GIF, so it has to be
        // written for the kind this case uses.
        VeskPreferences::setRecordingFormat(c.storedFormat, c.hd ? 0 : 1);
        screens = c.screenCount;
        setPaid(c.paid);
        // The computed height is checked first, before anything is shown; the shown setup and the
        // helper's own view must then agree with it.
        EXPECT_EQ(window->calcRecordingNavigationView(), c.height);
        window->showRecordingController();
        EXPECT_EQ(window->heightNavigationView(), c.height);
        EXPECT_EQ(window->recordingHelper()->height(), c.height);
        // Needed between cases: showing a setup that is already open does nothing, so the next
        // case would keep this height.
        window->hideRecordingController();
    }
    // The setup's own screen row: shown adds 58 with two screens, hidden not.
    screens = 2;
    EXPECT_EQ(window->calcRecordingNavigationView(false) - window->calcRecordingNavigationView(true), 58);
}

TEST_F(PanelsTest, ASecondScreenWhileTheSetupIsShownGrowsIt)
{
    VeskPreferences::setRecordInHD(false);
    VeskPreferences::setRecordingFormat(0, 1);
    setPaid(true);
    window->showRecordingController();
    EXPECT_EQ(window->heightNavigationView(), 100);
    screens = 2;
    // Changing the fixture's number sends no signal, so the test makes the call itself. The GIF
    // setup grows by the screen row, 100 + 58 = 158.
    window->screensChanged();
    EXPECT_EQ(window->heightNavigationView(), 158);
    window->hideRecordingController();
    // Not shown: a screen change leaves the height alone.
    window->screensChanged();
    // 400 is the height the lists get back on hiding, although two screens are still reported.
    EXPECT_EQ(window->heightNavigationView(), 400);
}

TEST_F(PanelsTest, RecordingSetupTakesTheWindowAndBringsTheControlsWithTheChosenDevices)
{
    VeskPreferences::setRecordInHD(false);
    // Camera on and sound off, so that one device must be passed on and the other held back, even
    // though the helper offers both.
    VeskPreferences::setShowWebCam(true);
    VeskPreferences::setRecordWithSound(false);
    window->showRecordingController();
    EXPECT_TRUE(window->isRecordingHelperOpen());
    EXPECT_EQ(window->windowLevel(), VeskWindowController::RecordingWindowLevel);
    EXPECT_TRUE(chromeHidden());
    EXPECT_TRUE(inContent(window->recordingHelper()));
    ASSERT_EQ(controls.created, 1);
    EXPECT_EQ(controls.recordingType, 1) << "GIF when HD recording is off";
    EXPECT_EQ(controls.camera->uniqueId, QStringLiteral("cam"));
    EXPECT_FALSE(controls.microphone) << "sound is off";
    EXPECT_EQ(helperLog.updateRecordingControls, 1);
    // The window hands out the controls' own controller object, not a copy or wrapper.
    EXPECT_EQ(window->recordingScreenWindowController(), controls.windowController.get());

    // Shown already: nothing more happens.
    window->showRecordingController();
    EXPECT_EQ(controls.created, 1);
    EXPECT_EQ(helperLog.updateRecordingControls, 1);

    // Taken before hiding, because afterwards the window no longer gives access to the helper; the
    // QPointer shows when the view is gone.
    QPointer<QWidget> helperView = window->recordingHelper();
    window->hideRecordingController();
    EXPECT_FALSE(window->isRecordingHelperOpen());
    EXPECT_EQ(window->windowLevel(), VeskWindowController::FloatingWindowLevel);
    EXPECT_FALSE(window->navigationView()->isHidden());
    EXPECT_FALSE(window->titleBarContainerView()->isHidden());
    EXPECT_EQ(window->heightNavigationView(), 400);
    // Hiding undoes the setup in full: the helper is told, the controls are closed, and window
    // level, title bar, lists and height return to what they were.
    EXPECT_EQ(helperLog.popoverDidHide, 1);
    EXPECT_EQ(controls.closed, 1);
    EXPECT_EQ(window->recordingScreenWindowController(), nullptr);
    // The helper goes once the call has returned (it may be the caller).
    ASSERT_TRUE(QTest::qWaitFor([&] { return helperLog.destroyed == 1; }, 5000));
    EXPECT_FALSE(helperView);
}

// Two reasons for hiding the setup without closing the controls: a recording has been initiated,
// or the shared recording view sits in another visible window.
TEST_F(PanelsTest, ControlsStayOnceARecordingIsInitiatedOrWhenHeldElsewhere)
{
    window->showRecordingController();
    // Set after the controls were created and before the hide, which is when it counts.
    controls.initiated = true;
    window->hideRecordingController();
    EXPECT_EQ(controls.closed, 0) << "the recording keeps its controls";
    EXPECT_NE(controls.windowController, nullptr);
    controls.initiated = false;
    // The window left these alone, so the test ends the recording by hand. Without a controller
    // object, the next show would create controls again unless the other window prevents it.
    controls.windowController.reset();
    controls.panelWindow.reset();

    // The shared recording view sits in another visible window (the camera's).
    QWidget cameraWindow;
    cameraWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cameraWindow));
    controls.hasSharedView = true;
    controls.sharedViewWindow = &cameraWindow;
    EXPECT_TRUE(window->isRecordingPanelEmbeddedElsewhere());
    // Compared with the count so far, as the first show has already created controls once.
    const int created = controls.created;
    window->showRecordingController();
    EXPECT_EQ(controls.created, created);
    window->hideRecordingController();
    // Nothing is initiated any more, so the camera window alone is what keeps the controls from
    // being closed.
    EXPECT_EQ(controls.closed, 0);
    // Hidden, that window no longer counts.
    cameraWindow.hide();
    EXPECT_FALSE(window->isRecordingPanelEmbeddedElsewhere());
}

TEST_F(PanelsTest, DeviceChoicesFollowTheSoundAndCameraSettings)
{
    window->showRecordingController();
    VeskPreferences::setRecordWithSound(true);
    VeskPreferences::setShowWebCam(false);
    // The setting is looked at when the device changes: the same microphone is passed on with
    // sound on, and replaced by an empty one with sound off.
    window->audioDeviceChangedWithDevice(device(QStringLiteral("usb mic")));
    window->videoDeviceChangedWithDevice(device(QStringLiteral("usb cam")));
    VeskPreferences::setRecordWithSound(false);
    window->audioDeviceChangedWithDevice(device(QStringLiteral("usb mic")));
    // The devices chosen on opening went through createControls, so these lists hold just the
    // changes made here.
    ASSERT_EQ(controls.microphones.size(), 2);
    EXPECT_EQ(controls.microphones[0]->uniqueId, QStringLiteral("usb mic"));
    EXPECT_FALSE(controls.microphones[1]) << "sound off clears the microphone";
    ASSERT_EQ(controls.cameras.size(), 1);
    EXPECT_FALSE(controls.cameras[0]) << "camera off clears the camera";
}

// The three panels share one behaviour: the first call puts the panel in place of the lists, the
// second takes it away. Each case supplies the call and the accessor for its panel.
TEST_F(PanelsTest, FullAreaPanelsToggleInPlaceOfTheLists)
{
    struct Case
    {
        const char* name;
        std::function<void(VeskWindowController&)> show;
        std::function<QWidget*(VeskWindowController&)> shown;
    };
    const Case cases[] = {
        {"notification list", [](VeskWindowController& w) { w.showNotificaitonsPanel(); },
         [](VeskWindowController& w) -> QWidget* { return w.userNotificaionsViewController(); }},
        {"more actions", [](VeskWindowController& w) { w.showMoreActions(); },
         [](VeskWindowController& w) { return w.actionsViewController(); }},
        {"web panel", [](VeskWindowController& w) { w.showAchievementsPanel(nullptr); },
         [](VeskWindowController& w) { return w.fullPanelWebViewController(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a height other than 400, so the check below proves that opening the panel
        // sets it.
        window->setHeightNavigationView(530);
        c.show(*window);
        QPointer<QWidget> panel = c.shown(*window);
        ASSERT_TRUE(panel);
        EXPECT_TRUE(inContent(panel));
        EXPECT_EQ(panel->size(), QSize(VeskWindowController::WindowWidth, 400));
        EXPECT_EQ(window->heightNavigationView(), 400);
        EXPECT_TRUE(chromeHidden());
        // Unlike the recording setup, these panels leave the window at its floating level.
        EXPECT_EQ(window->windowLevel(), VeskWindowController::FloatingWindowLevel);

        c.show(*window);
        // The accessor is null as soon as the call returns, while the widget itself may be deleted
        // later from the event loop, hence the wait further down.
        EXPECT_EQ(c.shown(*window), nullptr);
        EXPECT_FALSE(window->navigationView()->isHidden());
        EXPECT_FALSE(window->titleBarContainerView()->isHidden());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel; }, 5000)) << "the panel is released";
    }
}

TEST_F(PanelsTest, AMissingFactoryShowsNothing)
{
    // The window was built while the factories were in place, so this also shows that they are
    // looked up on use and not copied beforehand.
    MainWindowPanels::factories() = {};
    window->showNotificaitonsPanel();
    window->showMoreActions();
    window->showAchievementsPanel(nullptr);
    window->showRecordingController();
    window->showRequestVideoController();
    EXPECT_EQ(window->userNotificaionsViewController(), nullptr);
    EXPECT_EQ(window->actionsViewController(), nullptr);
    EXPECT_EQ(window->fullPanelWebViewController(), nullptr);
    EXPECT_FALSE(window->isRecordingHelperOpen());
    EXPECT_EQ(window->sheetWindow(), nullptr);
    EXPECT_FALSE(window->navigationView()->isHidden());
}

// Follows the panel's address from the stored base address to the web panel. The token goes along
// to the loopback service but not over plain http to another host.
TEST_F(PanelsTest, WebPanelOpensThePrizeStepsWithTheTokenOnlyForTheService)
{
    // Contains characters with a meaning in a query. Added without encoding, the value would end
    // at the ampersand and the rest would be read as another item.
    const QString token = QStringLiteral("a&b=c+d");
    VSKAPIv5::shared().setToken(token);
    struct Case
    {
        const char* name;
        QString baseAddress;
        bool carriesToken;
    };
    const Case cases[] = {
        {"loopback service", QStringLiteral("http://127.0.0.1:8123"), true},
        {"plain http elsewhere", QStringLiteral("http://service.example"), false},
    };
    std::optional<Achievements> achievements = Achievements::decode(QByteArray(
        R"({"meta_achievements": {"beginner_level": {"achievements": [], "completed": 3}}, "disable_prize_steps": false})"));
    ASSERT_TRUE(achievements);
    ASSERT_EQ(achievements->completed(), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before the panel is opened, since the address is built from it at that moment.
        UserDefaults::standard().setString(QStringLiteral("baseurl"), c.baseAddress);
        window->showAchievementsPanel(&*achievements);
        ASSERT_TRUE(window->fullPanelWebViewController());
        EXPECT_TRUE(web.url.path().endsWith(QStringLiteral("/webviews/prize-steps/index.html")));
        EXPECT_TRUE(web.url.toString().startsWith(c.baseAddress));
        const QUrlQuery query(web.url);
        EXPECT_EQ(query.hasQueryItem(QStringLiteral("token")), c.carriesToken);
        if (c.carriesToken) {
            // Decoded in full, the value must match character for character.
            EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
        }
        EXPECT_FALSE(query.queryItemValue(QStringLiteral("version")).isEmpty());
        EXPECT_FALSE(query.hasQueryItem(QStringLiteral("env")));
        // The header texts may arrive after the call has returned, so they are waited for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !web.header.isEmpty(); }, 5000));
        EXPECT_EQ(web.header, QStringLiteral("Onboarding Progress"));
        // The number comes from the decoded achievements, here 3, set against 6 steps in all.
        EXPECT_EQ(web.secondHeader, QStringLiteral("3 / 6 completed"));
        // Without this the next call would close the panel instead of opening it, as a second call
        // toggles.
        window->hideFullPanelWebView();
        // Emptied so that the wait in the next case can't end on this one's header.
        web = {};
    }
    // Without achievements the panel still opens and counts 0 completed.
    window->showAchievementsPanel(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !web.secondHeader.isEmpty(); }, 5000));
    EXPECT_EQ(web.secondHeader, QStringLiteral("0 / 6 completed"));
}

TEST_F(PanelsTest, RequestSheetComesAfterADelayAndASecondCallReplacesTheFirst)
{
    window->setHeightNavigationView(530);
    window->showRequestVideoController();
    // The level is raised and the sheet created at once; only its appearance is delayed.
    EXPECT_EQ(window->windowLevel(), VeskWindowController::RecordingWindowLevel);
    QPointer<QWidget> firstSheet = window->sheetWindow();
    ASSERT_TRUE(firstSheet);
    EXPECT_FALSE(firstSheet->isVisible()) << "presented 0.3 s later";
    // 100 ms is well inside the 0.3 s, so the second call meets a first sheet that is still
    // waiting to appear.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(100)); // still before it
    window->showRequestVideoController();
    QPointer<QWidget> sheet = window->sheetWindow();
    ASSERT_TRUE(sheet);
    EXPECT_NE(sheet, firstSheet);
    // The replaced sheet takes its form with it, which is why the first entry in forms turns null
    // while both stay listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !firstSheet; }, 5000)) << "the first form goes";
    ASSERT_EQ(forms.size(), 2);
    EXPECT_FALSE(forms[0]);

    // The sheet is tested for null first, because it could be deleted while the wait runs the
    // event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet && sheet->isVisible(); }, 5000));
    auto* dialog = qobject_cast<QDialog*>(sheet.data());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), VeskWindowController::RequestFormTitle);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window->window());
    // The form's nearest window is the dialog, which proves that it was placed inside and isn't a
    // window of its own.
    EXPECT_EQ(forms[1]->window(), dialog);
    // The height was 530 at the start, so the form has brought it down to its limit of 200.
    EXPECT_LE(window->heightNavigationView(), 200);
    // The form present: neither the setup's resize nor a recount goes past 200.
    window->resizeHeightConstraint(false);
    EXPECT_LE(window->heightNavigationView(), 200);
    window->updateHeightNavigationView();
    EXPECT_LE(window->heightNavigationView(), 200);

    // Level and accessors are reset before the call returns; the dialog may be deleted a little
    // later.
    window->hideRequestVideoController();
    EXPECT_EQ(window->windowLevel(), VeskWindowController::FloatingWindowLevel);
    EXPECT_EQ(window->sheetWindow(), nullptr);
    EXPECT_EQ(window->requestViewController(), nullptr);
    EXPECT_EQ(window->windowRequest(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));
}
