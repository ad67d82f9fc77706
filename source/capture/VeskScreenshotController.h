#pragma once

#include "capture/OnboardingWizardDelegate.h"
#include "capture/ScreenshotSelectionOption.h"
#include "capture/ScrollingScreenshotCodes.h"
#include "capture/VeskScreenshot.h"
#include "capture/VeskScreenshotSelectionViewDelegate.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <optional>

#include <functional>

class QScreen;
class VeskScreenshotSelectionView;
class VeskScreenshotSelectionWindow;

// Runs every screenshot taken through the application's own selection overlay:
// area, delayed, whole-screen, window and previous-area captures (and hands
// scrolling selections to the scrolling-capture engine when one is
// installed). It covers each screen with an overlay, turns the user's drag,
// click or key into a capture rectangle in global coordinates (origin at the
// top left of the first screen, as Qt's virtual desktop has it), runs the
// countdown of a delayed capture and hands still captures to VeskScreenshot.
// Main thread.
//
// Each selection finishes once: after the first drag end, click, reuse of the
// previous area, window choice or cancel, the overlays ignore whatever else
// arrives until they are shown again. A capture that fails (a rectangle off
// every screen, a window gone, a full disk) tells the user and logs why;
// nothing is uploaded.
class VeskScreenshotController : public QObject,
                                 public VeskScreenshotSelectionViewDelegate,
                                 public OnboardingWizardDelegate
{
    Q_OBJECT
public:
    // Delays of the capture road, in milliseconds.
    static constexpr int OverlayHideDelayMs = 300; // overlays gone before the tool runs
    static constexpr int CountdownSeconds = 5;
    static constexpr int KeyCloseDelayMs = 500;
    static constexpr int ConfRetryMs = 1000;
    static constexpr int KeyWindowDelayMs = 100;
    static constexpr int MinimumSelection = 5; // points; at most this is a click
    static constexpr int ScrollingMinimumSize = 150;

    // What the controller asks of the rest of the application; each has a
    // working default.
    struct Hooks
    {
        // Runs the capture tool (default: VeskScreenshot::performScreenshot).
        std::function<void(unsigned action, unsigned option, const QStringList& customArguments,
                           VeskScreenshot::Completion completion)>
            performScreenshot;
        // Starts the tool ahead, during the waits before performScreenshot, and
        // ends it when no capture follows (default: ScreenshotTool).
        std::function<void()> warmUpTool;
        std::function<void()> endWarmTool;
        // The scrolling-capture engine (default: ScrollCaptureManager). The
        // completion gets a drop name and a file, or an error.
        using ScrollingCompletion =
            std::function<void(const std::optional<QString>& name, const std::optional<QUrl>& file,
                               const std::optional<ScrollingCaptureError>& error)>;
        std::function<void(VeskScreenshotSelectionView* view, const QRectF& rect,
                           std::function<void()> hideOverlay, ScrollingCompletion completion)>
            scrollingCapture;
        // Tells the engine to stop (code 0, Return) or cancel (code 1, Escape).
        std::function<void(int code)> endScrollingCapture;
        // Whether synthetic scrolling can run: the X server offers XTEST, or
        // on a Wayland session the desktop portal lends a pointer.
        std::function<bool()> hasAccessibility;
        // Why it cannot, in words, where the desktop itself is the reason
        // (a Wayland session); empty: the permission is to be granted.
        std::function<QString()> whyNoScrolling;
        // Uploads the stitched image (default: the upload controller), and
        // reports a failed scrolling capture to analytics.
        std::function<void(const QByteArray& data, const QString& type, const QString& name)>
            uploadScrollingImage;
        std::function<void(const ScrollingCaptureError& error)> trackScrollingError;
        // Shows the main window before a notice.
        std::function<void()> showMainWindow;
        // Whether a screen recording runs (no HUD then).
        std::function<bool()> isRecording;
        // The overlays take the screen: the Settings window closes, and the
        // main window's recording view goes unless a recording runs.
        std::function<void()> closePreferences;
        std::function<void()> hideRecordingView;
        // Lets the screenshot-folder watcher listen again after a cancel.
        std::function<void()> beginListeningForScreenshots;
        // A capture failed: tells the user (default: the application's error notice).
        std::function<void(const QString& title, const QString& description)> notifyError;
        // Whether translucent windows show what lies beneath them (default:
        // not on X11, or a compositing manager runs there). When they do not,
        // the overlays paint a still of the screen grabbed just before they open.
        std::function<bool()> screenIsComposited;
        // The window the window manager holds active (0: none, or no window
        // manager that says), read before the overlays open, and the request
        // that gives it the focus back when the capture ends or is cancelled
        // (false, with the reason, when it cannot be asked). Default: the
        // freedesktop window-manager hints on X11; nothing elsewhere.
        std::function<quint32()> activeWindow;
        std::function<bool(quint32 window, QString* why)> activateWindow;
    };

    explicit VeskScreenshotController(QObject* parent = nullptr);
    ~VeskScreenshotController() override;
    // The application's controller, made on first use.
    static VeskScreenshotController& shared();

    Hooks& hooks() { return m_hooks; }

    // ---- Commands
    void showScreenshotSelection();
    void showScreenshotSelectionForAnnotate();
    void showScreenshotSelectionForDelayedScreenshot();
    void showScreenshotSelectionWithOption(unsigned option, bool skipOnboarding = false);
    void showScreenshotSelectionWithOption(unsigned option, unsigned action, bool skipOnboarding);
    void takeScreenshotOnCurrentScreen();
    void takeWindowScreenshot();
    void takeLastScreenshot(const QRectF& rect);
    void takeScreenshot(bool window, bool fullscreen);
    void takeScrollingScreenshot();
    // What a scrolling capture's result turns into: an upload, a still
    // capture instead, or a notice.
    void scrollingCaptureEnded(const std::optional<QString>& name, const std::optional<QUrl>& file,
                               const std::optional<ScrollingCaptureError>& error);
    void cancelScreenshot();
    // A capture is on its way: the tool starts now and waits for it.
    void warmUpTool();
    void hideScreenshotSelection();
    void closeWindows();
    void stopTimer();

    bool isTakingScreenshot() const { return m_isTakingScreenshot; }
    void setIsTakingScreenshot(bool taking) { m_isTakingScreenshot = taking; }
    bool isConfInProgress() const { return m_isConfInProgress; }
    unsigned option() const { return m_option; }
    unsigned screenshotAction() const { return m_screenshotAction; }
    qint64 remainingTime() const { return m_remainingTime; }
    QRectF screenSelectionRect() const { return m_screenSelectionRect; }
    QRectF selectionRect() const { return m_selectionRect; }
    const QList<VeskScreenshotSelectionWindow*>& selectionWindows() const { return m_selectionWindows; }
    const QList<VeskScreenshotSelectionView*>& selectionViews() const { return m_selectionViews; }

    // The capture rectangle of a rectangle in an overlay's coordinates.
    static QRectF getScreenSelectionRectFromSelectionView(const VeskScreenshotSelectionView* view,
                                                          const QRectF& rect);
    // Screens that can be captured (a screen of zero size cannot).
    static QList<QScreen*> capturableScreens();

    // ---- VeskScreenshotSelectionViewDelegate
    void selectionViewDidStartSelection(VeskScreenshotSelectionView* view, const QPointF& point) override;
    void selectionViewDidChangeSelection(VeskScreenshotSelectionView* view, const QPointF& point) override;
    void selectionViewDidEndSelection(VeskScreenshotSelectionView* view, const QPointF& point) override;
    void selectionViewDidSelectWholeArea(VeskScreenshotSelectionView* view) override;
    void selectionViewDidChooseToReselect(VeskScreenshotSelectionView* view, const QRectF& rect) override;
    void didChooseToSelectWindow(VeskScreenshotSelectionView* view) override;
    void didChangeOption(int segment) override;
    void closeSelectionViewWithKeyDown(bool keyDown) override;
    void overlayDisabled() override;

    // ---- OnboardingWizardDelegate: the scrolling-capture hint was confirmed.
    void wizardShouldClose() override;

Q_SIGNALS:
    // Every run of the tool that this controller started, once, when it ended.
    void captureFinished(const VeskScreenshot::Outcome& outcome);
    // The overlay setting was switched off from the HUD; the area command now
    // uses the tool's own selection.
    void overlayWasDisabled();

private:
    void screenshotAreaSelectionProcessFinishedForFullscreen(bool fullscreen);
    QRectF enforceMinSizeSelection(const QRectF& rect, VeskScreenshotSelectionView* view) const;
    void startCountdown(bool fullscreen);
    void updateTimer();
    void updateCountdownLabel(bool done);
    void captureEnded(const VeskScreenshot::Outcome& outcome);
    void failCapture(const QString& reason);
    bool acceptsSelection() const;
    // The still the overlays paint when nothing composites the screen; kept
    // while overlays are shown again for another option.
    void prepareBackdrop();
    void rememberActiveWindow();
    void giveFocusBack();

    Hooks m_hooks;
    bool m_isTakingScreenshot = false;
    bool m_isConfInProgress = false;
    // The overlays shown have finished their selection.
    bool m_selectionFinished = false;
    // Counts overlay showings, so deferred steps of an earlier one do nothing.
    quint64 m_generation = 0;
    QList<VeskScreenshotSelectionWindow*> m_selectionWindows;
    QList<VeskScreenshotSelectionView*> m_selectionViews;
    qint64 m_remainingTime = 0;
    unsigned m_option = ScreenshotSelectionWholeScreen;
    unsigned m_screenshotAction = VeskScreenshot::Upload;
    QPointer<VeskScreenshotSelectionView> m_selectedView;
    QTimer m_startNewScreenshot;
    QTimer m_timer;
    bool m_countdownFullscreen = false;
    QPointF m_startPoint;
    QRectF m_selectionRect;
    // The rectangle a scrolling capture started with (its overlay is gone by its end).
    QRectF m_lastScrollingRect;
    QRectF m_screenSelectionRect;
    // The screen as it was before the overlays opened (null: not needed), and
    // the global rectangle it covers.
    QImage m_backdrop;
    QRect m_backdropFrame;
    // The window that was active before the overlays opened (0: none known).
    quint32 m_previousWindow = 0;
};
