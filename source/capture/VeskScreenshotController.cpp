/*
 * Drives a screenshot from the selection overlays to the finished capture. Showing a selection
 * puts one overlay on each capturable screen; the overlays report drags, clicks and option changes
 * back here, and the finished selection goes to the capture tool, the countdown or the scrolling
 * engine. Positions from overlays are local to their screen and are moved into global coordinates
 * before a capture. Delayed callbacks compare a generation number with the current one, so that a
 * timer from earlier overlays does not act on later ones. Access to the tool, the desktop and the
 * notices mostly goes through hooks set in the constructor.
 */
#include "capture/VeskScreenshotController.h"

#include "capture/ScrollCaptureKivraFeature.h"
#include "capture/ScrollCaptureManager.h"
#include "capture/ScrollManagerWheel.h"
#include "capture/ScrollingScreenshotWizard.h"
#include "capture/SegmentControlView.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "capture/VeskScreenshotSelectionWindow.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/GeometryText.h"
#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionKind.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/CompositingManager.h"
#include "platform/desktop/Permissions.h"
#include "platform/desktop/ScreenGrabber.h"
#include "platform/desktop/ScreenshotTool.h"
#include "service/VeskSegmentEvent.h"
#include "upload/VeskUploadController.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>
#include <utility>

namespace {

// "xcb" is the name of Qt's X11 platform plugin. It is also in use when the application runs as an
// X11 client under XWayland, so true does not rule out a Wayland session.
bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

VeskScreenshotController::VeskScreenshotController(QObject* parent) : QObject(parent)
{
    m_startNewScreenshot.setSingleShot(true);
    m_timer.setInterval(1000);
    // A countdown of whole seconds: a coarse timer may tick up to 5% early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &VeskScreenshotController::updateTimer);
    // Defaults for the work outside this class. The hooks can be replaced one by one; most callers
    // test for an unset hook, but performScreenshot and scrollingCapture are called without a test
    // and have to stay set.
    m_hooks.performScreenshot = [](unsigned action, unsigned option, const QStringList& arguments,
                                   VeskScreenshot::Completion completion) {
        VeskScreenshot::performScreenshot(action, option, arguments, std::move(completion));
    };
    m_hooks.warmUpTool = [] { ScreenshotTool::shared().warmUp(); };
    m_hooks.endWarmTool = [] { ScreenshotTool::shared().endWarm(); };
    m_hooks.isRecording = [] { return false; };
    m_hooks.notifyError = [](const QString& title, const QString& description) {
        WindowServices::shared().notifyError(title, description);
    };
    // Away from X11 the screen counts as composited, so no still of the desktop is taken there.
    m_hooks.screenIsComposited = [] { return !onX11() || CompositingManager::isRunning(); };
    // 0 stands for no known window; giveFocusBack then does nothing.
    m_hooks.activeWindow = []() -> quint32 { return onX11() ? ActiveWindow().current() : 0; };
    m_hooks.activateWindow = [](quint32 window, QString* why) {
        if (onX11())
            return ActiveWindow().activate(window, why);
        if (why)
            *why = QStringLiteral("the display is not X11");
        return false;
    };
    // Scrolling captures: the engine, the XTEST check and the upload.
    m_hooks.scrollingCapture = [](VeskScreenshotSelectionView* view, const QRectF& rect,
                                  std::function<void()> hideOverlay, Hooks::ScrollingCompletion completion) {
        ScrollCaptureManager::shared().captureWithSelectionView(view, rect, std::move(hideOverlay),
                                                                std::move(completion));
    };
    // The escape code cancels the running scrolling capture; other codes stop it with the
    // enter-key stop code.
    m_hooks.endScrollingCapture = [](int code) {
        if (code == int(ScrollingScreenshotErrorCode::escapeKey))
            ScrollCaptureManager::shared().cancelCapture(code);
        else
            ScrollCaptureManager::shared().stopCapture(int(ScrollingScreenshotStopCode::enterKey));
    };
    // XWayland offers XTEST too, but it reaches X11 windows only.
    m_hooks.hasAccessibility = [] {
        // On Wayland the answer comes from the desktop's permissions, on X11 from XTEST being
        // available.
        return SessionKind::isWayland() ? Permissions::shared().hasAccessibility()
                                        : onX11() && ScrollManagerWheel::isAvailable();
    };
    m_hooks.whyNoScrolling = [] {
        return SessionKind::isWayland()
                   ? Permissions::shared().adviceFor(QStringLiteral("Privacy_Accessibility")).cause
                   : QString();
    };
    m_hooks.uploadScrollingImage = [](const QByteArray& data, const QString& type, const QString& name) {
        const VeskSegmentEvent event = VeskSegmentEvent::eventDropCreatedWithUploadSource(
            KivraConstants::TrackIdTakeScrollingScreenshot);
        // The upload's result is only logged here; the controller does not wait for it or keep the
        // drop.
        VeskUploadController::sharedController().uploadImageWithData(
            data, type, name, event, [](VSKDropRef drop, std::optional<VSKError> error) {
                Log::info(
                    QStringLiteral("[ScrollingCapture] drop %1").arg(drop ? drop->description() : QString()));
                if (error)
                    Log::info(
                        QStringLiteral("[ScrollingCapture] error %1").arg(error->localizedDescription()));
            });
    };
    m_hooks.trackScrollingError = [](const ScrollingCaptureError& error) {
        AnalyticsReporter::shared().trackError({error.domain, error.code, error.description}, {});
    };
    m_hooks.showMainWindow = [] { WindowServices::shared().showMainWindow(); };
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidSignOut,
        [this](const auto&) {
            // The sign-out is handled on the main thread, where the overlays live. The controller
            // may be gone by the time the posted call runs, hence the guarded pointer.
            Dispatch::onMainThread([self = QPointer(this)] {
                if (self)
                    self->cancelScreenshot();
            });
        },
        this);
}

VeskScreenshotController::~VeskScreenshotController()
{
    // The observer holds a plain pointer to this object, so it is removed before the members go.
    NotificationCenter::defaultCenter().removeObserver(this);
    closeWindows();
}

VeskScreenshotController& VeskScreenshotController::shared()
{
    // The application object owns the controller and has to exist before the first call. The
    // guarded pointer turns null when the application deletes it, so a dangling reference is not
    // handed out.
    static QPointer<VeskScreenshotController> controller;
    if (!controller)
        controller = new VeskScreenshotController(qApp);
    return *controller;
}

QList<QScreen*> VeskScreenshotController::capturableScreens()
{
    QList<QScreen*> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen->geometry().isEmpty())
            screens.append(screen);
    }
    return screens;
}

// ---- Commands

void VeskScreenshotController::showScreenshotSelection()
{
    showScreenshotSelectionWithOption(ScreenshotSelectionWholeScreen, VeskScreenshot::Upload, false);
}

void VeskScreenshotController::showScreenshotSelectionForAnnotate()
{
    showScreenshotSelectionWithOption(ScreenshotSelectionWholeScreen, VeskScreenshot::Annotate, false);
}

void VeskScreenshotController::showScreenshotSelectionForDelayedScreenshot()
{
    showScreenshotSelectionWithOption(ScreenshotSelectionDelayed, false);
}

// Stops a running countdown before the overlays are replaced, as the countdown belongs to the old
// selection. The action is set to Upload.
void VeskScreenshotController::showScreenshotSelectionWithOption(unsigned option, bool skipOnboarding)
{
    stopTimer();
    showScreenshotSelectionWithOption(option, VeskScreenshot::Upload, skipOnboarding);
}

// Replaces whatever overlays are up with a new set for the option and action. The early exits come
// first: the first-use hint, no screen to capture, and no way to scroll. After them the state of
// the desktop is recorded, the old overlays are closed and the new ones built.
void VeskScreenshotController::showScreenshotSelectionWithOption(unsigned option, unsigned action,
                                                                 bool skipOnboarding)
{
    ScrollCaptureKivraFeature& scrolling = ScrollCaptureKivraFeature::shared();
    if (option == ScreenshotSelectionScrolling && !skipOnboarding && scrolling.isNewFeature()) {
        // First scrolling capture: the hint comes first; its OK asks again.
        Log::info(QStringLiteral("[ScrollingCapture] showing the first-use hint"));
        scrolling.helpWizardWindow()->presentWindowWithDelegate(this);
        return;
    }
    if (m_isConfInProgress) {
        // The overlays of the last request are still being set up: ask again.
        m_startNewScreenshot.stop();
        m_startNewScreenshot.disconnect();
        connect(&m_startNewScreenshot, &QTimer::timeout, this, [this, option, action, skipOnboarding] {
            showScreenshotSelectionWithOption(option, action, skipOnboarding);
        });
        m_startNewScreenshot.start(ConfRetryMs);
        return;
    }
    const QList<QScreen*> screens = capturableScreens();
    if (screens.isEmpty()) {
        failCapture(QStringLiteral("there is no screen to capture"));
        return;
    }
    // Both before our overlays cover the screen.
    if (option == ScreenshotSelectionScrolling && !(m_hooks.hasAccessibility && m_hooks.hasAccessibility())) {
        // Scrolling needs synthetic wheel events: without them, a notice.
        cancelScreenshot();
        const QString desktopReason = m_hooks.whyNoScrolling ? m_hooks.whyNoScrolling() : QString();
        // The overlays were just closed; the short wait lets them go before the main window and
        // the notice appear. The reason was read beforehand and travels with the timer.
        QTimer::singleShot(200, this, [this, desktopReason] {
            if (m_hooks.showMainWindow)
                m_hooks.showMainWindow();
            if (!m_hooks.notifyError)
                return;
            if (!desktopReason.isEmpty())
                m_hooks.notifyError(QStringLiteral("Scrolling capture is not available."), desktopReason);
            else
                m_hooks.notifyError(
                    QStringLiteral("Accessibility permission is required."),
                    QStringLiteral("Please enable the permission in system settings > %1 > Accessibility.")
                        .arg(QStringLiteral("Privacy & Security")));
        });
        m_isConfInProgress = false;
        m_isTakingScreenshot = false;
        return;
    }
    if (VeskPreferences::showScreenshotOverlay() && m_hooks.closePreferences)
        m_hooks.closePreferences();
    const bool recordingRuns = m_hooks.isRecording && m_hooks.isRecording();
    if (!recordingRuns && m_hooks.hideRecordingView)
        m_hooks.hideRecordingView();
    // This call and the next have to precede closeWindows: both take an empty window list to mean
    // a first showing. After closeWindows, switching the option would record our own overlay as
    // the active window and put the overlays into the still.
    rememberActiveWindow();
    prepareBackdrop();
    m_isConfInProgress = true;
    m_isTakingScreenshot = true;
    m_option = option;
    m_screenshotAction = action;
    closeWindows();
    // Opens the new overlays for input again after an earlier selection had ended it.
    m_selectionFinished = false;
    // From here on, callbacks queued for earlier overlays hold an older number and return without
    // acting.
    const quint64 generation = ++m_generation;

    // Dragging is off just for whole-screen and window selections that upload; annotating turns it
    // on for those too.
    const bool dragEnabled = action == VeskScreenshot::Annotate || option == ScreenshotSelectionDelayed ||
                             option == ScreenshotSelectionArea || option == ScreenshotSelectionScrolling;
    const bool recording = recordingRuns;
    for (QScreen* screen : screens) {
        const QRect frame = screen->geometry();
        auto* window = new VeskScreenshotSelectionWindow(frame);
        window->setScreen(screen);
        auto* view = new VeskScreenshotSelectionView(frame);
        view->setSelectionDelegate(this);
        window->setContentView(view);
        window->makeKeyAndOrderFront();
        // Windows and views are appended in pairs, so the same index means the same screen in both
        // lists. updateCountdownLabel relies on this.
        m_selectionWindows.append(window);
        m_selectionViews.append(view);
        view->setRecordingRuns(recording);
        view->initilizeViewWithDragEnabled(dragEnabled, option);
        // Cuts this screen's part out of the desktop still. With a desktop starting at x = -1920,
        // the screen at x = 0 begins at pixel column 1920 of the still.
        if (!m_backdrop.isNull())
            view->setBackdrop(m_backdrop.copy(frame.translated(-m_backdropFrame.topLeft())));
    }
    Log::info(QStringLiteral("[screenshot] selection shown on %1 screen(s), option %2, action %3")
                  .arg(screens.size())
                  .arg(option)
                  .arg(action));
    // The overlays were raised in screen order, so the one under the pointer is raised once more
    // to receive the keys.
    QTimer::singleShot(KeyWindowDelayMs, this, [this, generation] {
        if (generation != m_generation)
            return;
        const QPoint mouse = QCursor::pos();
        for (VeskScreenshotSelectionWindow* window : std::as_const(m_selectionWindows)) {
            if (window->screenFrame().contains(mouse))
                window->makeKeyAndOrderFront();
        }
        m_isConfInProgress = false;
    });
}

// Prepares a still of the desktop for the overlays to show. Without a compositing manager they
// cannot be see-through, so they paint this picture instead. An unset hook counts as composited,
// and a failed grab leaves the image null, in which case the overlays get no backdrop.
void VeskScreenshotController::prepareBackdrop()
{
    // Overlays shown again for another option keep the still of the first
    // ones: a new grab would show those.
    if (!m_selectionWindows.isEmpty())
        return;
    m_backdrop = QImage();
    m_backdropFrame = QRect();
    if (!m_hooks.screenIsComposited || m_hooks.screenIsComposited())
        return;
    QElapsedTimer clock;
    clock.start();
    const QRect frame = ScreenGrabber::desktopGeometry();
    QString error;
    QImage still = ScreenGrabber::grab(frame, &error);
    if (still.isNull()) {
        Log::warning(
            QStringLiteral("[screenshot] No compositing manager runs and the screen could not be read "
                           "(%1): the overlays will hide the screen")
                .arg(error));
        return;
    }
    m_backdrop = std::move(still);
    m_backdropFrame = frame;
    Log::info(QStringLiteral("[screenshot] no compositing manager: the overlays show a still of the screen "
                             "(%1x%2, read in %3 ms)")
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(clock.elapsed()));
}

// Records which window had the focus before the overlays took it, for giveFocusBack. Without a
// window to name, the focus stays where it falls after the capture.
void VeskScreenshotController::rememberActiveWindow()
{
    // Overlays shown again for another option: the window before the first ones.
    if (!m_selectionWindows.isEmpty())
        return;
    m_previousWindow = m_hooks.activeWindow ? m_hooks.activeWindow() : 0;
    if (!m_previousWindow)
        Log::info(
            QStringLiteral("[screenshot] no window manager names the active window; the focus will not be "
                           "given back after this capture"));
}

void VeskScreenshotController::giveFocusBack()
{
    // Taking the window and clearing it in one step makes a second call harmless: the countdown
    // returns the focus early, and the later hideScreenshotSelection finds 0 and leaves the focus
    // alone.
    const quint32 window = std::exchange(m_previousWindow, 0);
    if (!window || !m_hooks.activateWindow)
        return;
    QString why;
    if (m_hooks.activateWindow(window, &why))
        Log::info(QStringLiteral("[screenshot] focus given back to window 0x%1").arg(window, 0, 16));
    else
        Log::info(QStringLiteral("[screenshot] the focus cannot be given back to window 0x%1: %2")
                      .arg(window, 0, 16)
                      .arg(why));
}

void VeskScreenshotController::takeScreenshotOnCurrentScreen()
{
    // A pointer outside the known screens falls back to the primary screen. With no screen at all
    // the rectangle is empty, and takeScreenshot refuses it with a notice.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_screenSelectionRect = screen ? QRectF(screen->geometry()) : QRectF();
    m_screenshotAction = VeskScreenshot::Upload;
    takeScreenshot(false, true);
}

void VeskScreenshotController::takeWindowScreenshot()
{
    takeScreenshot(true, true);
}

// Takes a rectangle in global coordinates. The screens may have changed since it was selected, so
// takeScreenshot checks it against the present ones.
void VeskScreenshotController::takeLastScreenshot(const QRectF& rect)
{
    m_screenSelectionRect = rect;
    m_screenshotAction = VeskScreenshot::Upload;
    takeScreenshot(false, false);
}

// The common end of selections, countdowns and direct captures. It records the area, closes the
// overlays, refuses an impossible area, and starts the tool after a pause. The arguments follow
// the form VeskScreenshot::toolArguments reads: one entry is an area, a second one means a window.
void VeskScreenshotController::takeScreenshot(bool window, bool fullscreen)
{
    // Copied first, because hideScreenshotSelection below resets the member.
    const QRectF rect = m_screenSelectionRect;
    VeskSessionPreferences::sessionPreferences().setRectForLastImageScreenSelect(rect);
    QStringList arguments{GeometryText::fromRect(rect)};
    if (window)
        arguments.append(QStringLiteral("-W"));
    const unsigned action = m_screenshotAction;
    hideScreenshotSelection();

    if (!window) {
        // Refuse what the tool could only fail at, and say why.
        bool onScreen = false;
        // One overlapping screen is enough, so an area partly outside the desktop passes. An area
        // at x = 2000 on a screen since unplugged overlaps none of those left and is refused.
        for (QScreen* screen : capturableScreens())
            onScreen = onScreen || QRectF(screen->geometry()).intersects(rect);
        if (rect.width() < 1 || rect.height() < 1 || !onScreen) {
            // No capture follows, so a tool already warmed up for it is ended.
            if (m_hooks.endWarmTool)
                m_hooks.endWarmTool();
            failCapture(QStringLiteral("the area %1 is not on any screen").arg(GeometryText::fromRect(rect)));
            return;
        }
    }
    m_isTakingScreenshot = true;
    // The tool sets up while our windows go; it grabs once they have. A
    // capture taken without it needs none.
    if (window || !ScreenshotTool::asksPortalItself(rect.toRect()))
        warmUpTool();
    // WholeScreenOrWindow also tells VeskScreenshot not to name the capture after a window under
    // the area.
    const unsigned toolOption =
        fullscreen ? VeskScreenshot::WholeScreenOrWindow : VeskScreenshot::NonInteractive;
    // The overlays have just been hidden but may still be on the display; the delay keeps them out
    // of the picture.
    QTimer::singleShot(OverlayHideDelayMs, this, [this, action, toolOption, arguments] {
        Log::info(QStringLiteral("[screenshot] capturing %1").arg(arguments.join(QLatin1Char(' '))));
        // The completion can come long after this call, for instance when the user is slow to
        // choose a window. The guarded pointer lets it arrive after the controller is gone.
        QPointer<VeskScreenshotController> self(this);
        m_hooks.performScreenshot(action, toolOption, arguments,
                                  [self](const VeskScreenshot::Outcome& outcome) {
                                      if (self)
                                          self->captureEnded(outcome);
                                  });
    });
}

// Receives the outcome of a run. A run without an image is either logged quietly or shown as a
// failure, depending on the reason, and captureFinished is emitted in both cases as well as on
// success.
void VeskScreenshotController::captureEnded(const VeskScreenshot::Outcome& outcome)
{
    m_isTakingScreenshot = false;
    if (!outcome.captured) {
        const QString& reason = outcome.error;
        // The user's own cancel, and a run replaced by a newer one, are quiet.
        const bool quiet = reason.isEmpty() || reason == QLatin1String("cancelled") ||
                           reason.contains(QLatin1String("replaced by a newer"));
        if (quiet)
            Log::info(QStringLiteral("[screenshot] nothing captured%1")
                          .arg(reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        else
            failCapture(reason);
    }
    Q_EMIT captureFinished(outcome);
}

void VeskScreenshotController::failCapture(const QString& reason)
{
    m_isTakingScreenshot = false;
    Log::error(QStringLiteral("[screenshot] The screenshot failed: %1").arg(reason));
    if (m_hooks.notifyError) {
        QString text = reason;
        // Reasons are written as sentence parts, so the first letter is raised and a full stop
        // added: "there is no screen to capture" is shown as "There is no screen to capture.
        // Nothing was uploaded."
        if (!text.isEmpty())
            text[0] = text[0].toUpper();
        m_hooks.notifyError(QStringLiteral("Screenshot failed"),
                            QStringLiteral("%1. Nothing was uploaded.").arg(text));
    }
}

void VeskScreenshotController::takeScrollingScreenshot()
{
    // Kept apart because the engine's hide callback runs hideScreenshotSelection, which clears the
    // selection; scrollingCaptureEnded may still need the area for an ordinary capture.
    m_lastScrollingRect = m_screenSelectionRect;
    QPointer<VeskScreenshotController> self(this);
    m_hooks.scrollingCapture(
        m_selectedView, m_screenSelectionRect,
        [self] {
            // The engine's callbacks are passed on to the main thread, where windows may be
            // touched, and are dropped if the controller has been deleted.
            Dispatch::onMainThread([self] {
                if (self)
                    self->hideScreenshotSelection();
            });
        },
        [self](const std::optional<QString>& name, const std::optional<QUrl>& file,
               const std::optional<ScrollingCaptureError>& error) {
            Dispatch::onMainThread([self, name, file, error] {
                if (self)
                    self->scrollingCaptureEnded(name, file, error);
            });
        });
}

// Handles the end of a scrolling capture. Without an error the file is uploaded. With one, a
// cancel or a capture already in progress closes the overlays quietly, a selection too small
// becomes an ordinary screenshot, and other errors are tracked and shown to the user.
void VeskScreenshotController::scrollingCaptureEnded(const std::optional<QString>& name,
                                                     const std::optional<QUrl>& file,
                                                     const std::optional<ScrollingCaptureError>& error)
{
    if (m_hooks.beginListeningForScreenshots)
        m_hooks.beginListeningForScreenshots();
    if (!error) {
        // With no file given the path is empty, opening fails and nothing is uploaded; the method
        // then just ends the capture.
        QFile result(file ? file->toLocalFile() : QString());
        if (result.open(QIODevice::ReadOnly) && m_hooks.uploadScrollingImage) {
            const QString type =
                VeskPreferences::uploadFullResolutionImages() ? QStringLiteral("png") : QStringLiteral("jpg");
            m_hooks.uploadScrollingImage(result.readAll(), type, name.value_or(QString()));
        }
        m_isTakingScreenshot = false;
        return;
    }
    // The selection is empty if the overlays were already hidden, so the copy made at the start
    // takes its place.
    const QRectF rect = m_screenSelectionRect.isEmpty() ? m_lastScrollingRect : m_screenSelectionRect;
    switch (error->code) {
    case int(ScrollingScreenshotErrorCode::cancelButton):
    case int(ScrollingScreenshotErrorCode::escapeKey):
    case int(ScrollingScreenshotErrorCode::captureInProgress):
        hideScreenshotSelection();
        m_isTakingScreenshot = false;
        return;
    case int(ScrollingScreenshotErrorCode::selectionTooSmall):
        Log::info(QStringLiteral("[ScrollingCapture] %1 %2")
                      .arg(error->description, GeometryText::fromRect(m_selectionRect)));
        // takeScreenshot reads its area from this member, which hiding the overlays may have
        // cleared.
        m_screenSelectionRect = rect;
        takeScreenshot(false, false);
        return;
    case int(ScrollingScreenshotErrorCode::noScrollableArea):
        Log::info(QStringLiteral("[ScrollingCapture] %1").arg(error->description));
        m_screenSelectionRect = rect;
        takeScreenshot(false, false);
        // Breaks instead of returning: the area is captured as an ordinary screenshot, and the
        // error is still tracked and the notice still shown.
        break;
    default:
        Log::info(QStringLiteral("[ScrollingCapture] %1").arg(error->description));
        break;
    }
    if (m_hooks.trackScrollingError)
        m_hooks.trackScrollingError(*error);
    QTimer::singleShot(200, this, [this] {
        if (m_hooks.showMainWindow)
            m_hooks.showMainWindow();
        if (m_hooks.notifyError)
            m_hooks.notifyError(
                QStringLiteral("Scrolling capture failed."),
                QStringLiteral("Scrolling screenshot could not be generated for your selection area. "
                               "Our team has been notified. Please try to change window size or "
                               "select a different area."));
    });
    m_isTakingScreenshot = false;
}

void VeskScreenshotController::warmUpTool()
{
    if (m_hooks.warmUpTool)
        m_hooks.warmUpTool();
}

// Abandons a selection or countdown: the warmed-up tool is ended, the focus returned and the
// listening for screenshots resumed. Unlike hideScreenshotSelection, it leaves the selection
// rectangles and the option as they are.
void VeskScreenshotController::cancelScreenshot()
{
    if (m_hooks.endWarmTool)
        m_hooks.endWarmTool();
    stopTimer();
    closeWindows();
    m_backdrop = QImage();
    giveFocusBack();
    m_isTakingScreenshot = false;
    if (m_hooks.beginListeningForScreenshots)
        m_hooks.beginListeningForScreenshots();
}

// Ends a selection and resets it to the defaults. The selected area and the option are lost here,
// so callers that still need them copy them before the call.
void VeskScreenshotController::hideScreenshotSelection()
{
    stopTimer();
    m_selectionRect = QRectF();
    m_startPoint = QPointF();
    m_screenSelectionRect = QRectF();
    closeWindows();
    m_backdrop = QImage();
    m_option = ScreenshotSelectionWholeScreen;
    giveFocusBack();
}

void VeskScreenshotController::closeWindows()
{
    // Overlays may be in the middle of delivering an event: they go afterwards.
    for (VeskScreenshotSelectionWindow* window : std::as_const(m_selectionWindows)) {
        window->hide();
        window->deleteLater();
    }
    // Cleared at once, although the windows are deleted later: an empty list tells prepareBackdrop
    // and rememberActiveWindow that no overlays are up, and no further calls reach the old views.
    m_selectionWindows.clear();
    m_selectionViews.clear();
    m_isConfInProgress = false;
}

void VeskScreenshotController::stopTimer()
{
    m_timer.stop();
}

// Moves a rectangle from an overlay to the desktop: (10, 20) on a screen that starts at (1920, 0)
// becomes (1930, 20), and the size stays the same.
QRectF
VeskScreenshotController::getScreenSelectionRectFromSelectionView(const VeskScreenshotSelectionView* view,
                                                                  const QRectF& rect)
{
    // Overlay coordinates have their origin at the top left of the overlay's
    // screen; Qt's global coordinates are the capture coordinates.
    return rect.translated(QPointF(view->screenFrame().topLeft()));
}

// ---- Selection

bool VeskScreenshotController::acceptsSelection() const
{
    // Once a selection is finished, late mouse or key events from the overlays are ignored until a
    // new set is shown.
    return !m_selectionFinished;
}

void VeskScreenshotController::selectionViewDidStartSelection(VeskScreenshotSelectionView* view,
                                                              const QPointF& point)
{
    Q_UNUSED(view);
    if (!acceptsSelection())
        return;
    // Kept in the coordinates of the overlay where the drag began; the later points of the drag
    // are compared with it directly.
    m_startPoint = point;
    for (VeskScreenshotSelectionView* each : std::as_const(m_selectionViews))
        each->hideInfoLabel();
}

void VeskScreenshotController::selectionViewDidChangeSelection(VeskScreenshotSelectionView* view,
                                                               const QPointF& point)
{
    if (!acceptsSelection())
        return;
    // The smaller coordinates give the corner and the absolute differences the size, so a drag
    // works in any direction: from (300, 200) to (100, 50) gives (100, 50) with 200x150.
    m_selectionRect =
        QRectF(QPointF(std::min(m_startPoint.x(), point.x()), std::min(m_startPoint.y(), point.y())),
               QSizeF(std::abs(point.x() - m_startPoint.x()), std::abs(point.y() - m_startPoint.y())));
    const QPointF globalOrigin = m_selectionRect.topLeft() + QPointF(view->screenFrame().topLeft());
    const QPointF globalPointer = point + QPointF(view->screenFrame().topLeft());
    for (VeskScreenshotSelectionView* each : std::as_const(m_selectionViews)) {
        const QPointF offset(each->screenFrame().topLeft());
        // Passing through global coordinates lets the overlays draw one shared selection: a corner
        // at (100, 50) on a screen starting at x = 1920 is global x 2020, and is drawn at x = 2020
        // on the overlay of a screen starting at 0.
        each->drawSelection(QRectF(globalOrigin - offset, m_selectionRect.size()));
        each->setCoordinatesValue(QPointF(m_selectionRect.width(), m_selectionRect.height()),
                                  globalPointer - offset);
    }
}

void VeskScreenshotController::selectionViewDidEndSelection(VeskScreenshotSelectionView* view,
                                                            const QPointF& point)
{
    if (!acceptsSelection())
        return;
    // A release at the point of the press selects nothing, and the overlays stay up for another
    // try.
    if (m_startPoint.isNull() || m_startPoint == point)
        return;
    QRectF rect(QPointF(std::min(m_startPoint.x(), point.x()), std::min(m_startPoint.y(), point.y())),
                QSizeF(std::abs(point.x() - m_startPoint.x()), std::abs(point.y() - m_startPoint.y())));
    // Enlarging comes before the size test below, so a small scrolling selection is judged by its
    // enlarged size.
    rect = enforceMinSizeSelection(rect, view);
    m_selectionRect = rect;
    m_screenSelectionRect = getScreenSelectionRectFromSelectionView(view, rect);
    m_selectedView = view;
    for (VeskScreenshotSelectionView* each : std::as_const(m_selectionViews))
        each->hideCoordinatesLabel();
    if (rect.width() > MinimumSelection && rect.height() > MinimumSelection) {
        screenshotAreaSelectionProcessFinishedForFullscreen(false);
    } else {
        // So small it was a click: the whole screen of this overlay.
        view->configureAsFullScreenSelection();
        m_screenSelectionRect = getScreenSelectionRectFromSelectionView(view, QRectF(view->rect()));
        screenshotAreaSelectionProcessFinishedForFullscreen(true);
    }
}

// Applies to scrolling captures alone. A side that is too short grows to the minimum, away from
// the top left corner, while a long enough side keeps its length; the result is redrawn so that
// the user sees what will be captured.
QRectF VeskScreenshotController::enforceMinSizeSelection(const QRectF& rect,
                                                         VeskScreenshotSelectionView* view) const
{
    if (m_option != ScreenshotSelectionScrolling)
        return rect;
    if (rect.width() >= ScrollingMinimumSize && rect.height() >= ScrollingMinimumSize)
        return rect;
    const QRectF enlarged(rect.topLeft(), QSizeF(std::max<qreal>(rect.width(), ScrollingMinimumSize),
                                                 std::max<qreal>(rect.height(), ScrollingMinimumSize)));
    view->drawSelection(enlarged);
    return enlarged;
}

void VeskScreenshotController::selectionViewDidSelectWholeArea(VeskScreenshotSelectionView* view)
{
    if (!acceptsSelection())
        return;
    view->configureAsFullScreenSelection();
    view->hideInfoLabel();
    for (VeskScreenshotSelectionView* each : std::as_const(m_selectionViews))
        each->hideCoordinatesLabel();
    m_selectedView = view;
    m_screenSelectionRect = getScreenSelectionRectFromSelectionView(view, QRectF(view->rect()));
    screenshotAreaSelectionProcessFinishedForFullscreen(true);
}

// Finishes with a rectangle chosen before instead of a new drag. It is stored without the
// overlay's offset, so it has to be in global coordinates already. One that is too small on either
// side means the whole screen of this overlay.
void VeskScreenshotController::selectionViewDidChooseToReselect(VeskScreenshotSelectionView* view,
                                                                const QRectF& rect)
{
    if (!acceptsSelection())
        return;
    for (VeskScreenshotSelectionView* each : std::as_const(m_selectionViews))
        each->hideCoordinatesLabel();
    m_selectedView = view;
    if (rect.width() > MinimumSelection && rect.height() > MinimumSelection) {
        m_screenSelectionRect = rect;
        screenshotAreaSelectionProcessFinishedForFullscreen(false);
    } else {
        view->configureAsFullScreenSelection();
        m_screenSelectionRect = getScreenSelectionRectFromSelectionView(view, QRectF(view->rect()));
        screenshotAreaSelectionProcessFinishedForFullscreen(true);
    }
}

// Ends the selection without an area: the option is switched to window, which makes the finishing
// step ask the tool for a window, and takeScreenshot does not check the rectangle in that case.
void VeskScreenshotController::didChooseToSelectWindow(VeskScreenshotSelectionView* view)
{
    Q_UNUSED(view);
    if (!acceptsSelection())
        return;
    for (VeskScreenshotSelectionView* each : std::as_const(m_selectionViews)) {
        each->hideCoordinatesLabel();
        each->hideInfoLabel();
    }
    m_option = ScreenshotSelectionWindow;
    screenshotAreaSelectionProcessFinishedForFullscreen(false);
}

// Rebuilds the overlays for the chosen segment. The first-use hint is skipped, since the user is
// already in the selection.
void VeskScreenshotController::didChangeOption(int segment)
{
    if (!acceptsSelection())
        return;
    showScreenshotSelectionWithOption(SegmentControlView::optionForSegment(segment), true);
}

void VeskScreenshotController::closeSelectionViewWithKeyDown(bool keyDown)
{
    m_isTakingScreenshot = false;
    m_selectionFinished = true;
    if (m_option == ScreenshotSelectionScrolling && m_hooks.endScrollingCapture)
        m_hooks.endScrollingCapture(keyDown ? 1 : 0);
    // The overlays go after a short delay. If new ones were shown in the meantime, the number has
    // moved on and they are left alone.
    const quint64 generation = m_generation;
    QTimer::singleShot(KeyCloseDelayMs, this, [this, generation] {
        if (generation == m_generation)
            hideScreenshotSelection();
    });
}

void VeskScreenshotController::wizardShouldClose()
{
    ScrollCaptureKivraFeature::shared().helpWizardWindow()->close();
    showScreenshotSelectionWithOption(ScreenshotSelectionScrolling, false);
}

void VeskScreenshotController::overlayDisabled()
{
    Q_EMIT overlayWasDisabled();
}

// Sends a finished selection on by its option. The flag is set first, so that further overlay
// events cannot finish it a second time. An unknown option captures nothing.
void VeskScreenshotController::screenshotAreaSelectionProcessFinishedForFullscreen(bool fullscreen)
{
    m_selectionFinished = true;
    const unsigned option = m_option;
    switch (option) {
    case ScreenshotSelectionWholeScreen:
    case ScreenshotSelectionArea:
        takeScreenshot(false, fullscreen);
        break;
    case ScreenshotSelectionDelayed:
        startCountdown(fullscreen);
        break;
    case ScreenshotSelectionWindow:
        takeScreenshot(true, fullscreen);
        break;
    case ScreenshotSelectionScrolling:
        takeScrollingScreenshot();
        break;
    default:
        break;
    }
}

// ---- Countdown

void VeskScreenshotController::startCountdown(bool fullscreen)
{
    // The countdown is for working with the application underneath: it gets the keyboard back.
    giveFocusBack();
    // The label starts at the full number, and each tick of one second takes one off. Starting
    // from 3 it shows 3, 2 and 1, and the third tick ends the countdown.
    m_remainingTime = CountdownSeconds;
    m_countdownFullscreen = fullscreen;
    updateCountdownLabel(false);
    // The user works with what is underneath while the countdown runs.
    for (VeskScreenshotSelectionWindow* window : std::as_const(m_selectionWindows))
        window->setIgnoresMouseEvents(true);
    m_timer.start();
}

void VeskScreenshotController::updateTimer()
{
    m_remainingTime -= 1;
    if (m_remainingTime < 1) {
        // Hides the remaining overlays, so that they are not in the picture taken below.
        updateCountdownLabel(true);
        m_timer.stop();
        const bool fullscreen = m_countdownFullscreen;
        const quint64 generation = m_generation;
        // A short pause for the overlays to vanish. If another selection was opened meanwhile, the
        // number differs and the old capture is dropped.
        QTimer::singleShot(100, this, [this, fullscreen, generation] {
            if (generation == m_generation)
                takeScreenshot(false, fullscreen);
        });
        return;
    }
    updateCountdownLabel(false);
}

// Shows the remaining seconds and decides which overlays stay. While counting, those on screens
// the selected area touches remain, and the others are hidden from the first update on; with done
// set they are hidden everywhere.
void VeskScreenshotController::updateCountdownLabel(bool done)
{
    if (!done)
        Log::info(QStringLiteral("[screenshot] countdown %1").arg(m_remainingTime));
    for (qsizetype index = 0; index < m_selectionViews.size(); ++index) {
        VeskScreenshotSelectionView* view = m_selectionViews.at(index);
        VeskScreenshotSelectionWindow* window = m_selectionWindows.at(index);
        view->updateCountdownLabel(m_remainingTime);
        const bool keep = !done && QRectF(window->screenFrame()).intersects(m_screenSelectionRect);
        // An overlay that stays would be in the picture; the others go now.
        if (!keep)
            window->hide();
    }
}
