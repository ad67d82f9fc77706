#pragma once

#include "capture/OnboardingWizardDelegate.h"
#include "capture/ScrollCaptureKivraFeature.h"
#include "capture/ScrollManagerWheel.h"
#include "capture/ScrollingScreenshotCodes.h"
#include "capture/ScrollingScreenshotStatus.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRecursiveMutex>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

#include "capture/ScrollingScreenshotActionsPanel.h"
#include "capture/ScrollingScreenshotHelp.h"
class PortalRemoteDesktop;
class VeskScreenshotSelectionView;

// Runs one scrolling capture at a time: photographs the selection, scrolls
// the window under it notch by notch (XTEST, or on a Wayland session the
// desktop portal's remote desktop pointer, lent for the capture), takes each new strip by a frame job,
// stops at the bottom (two alike strips), on Done, Return, the size cap or a
// partial stitch, and hands the stitched image to the completion; a cancel
// (Escape, Cancel, a failed step) ends it with an error.
//
// The start, the timer, the pointer and the panel run on the main thread;
// frame reports arrive on job-queue workers. Every stop waits for the job
// queue on a worker thread (grabs need the main thread), each wait bounded;
// past it the capture fails with code 8. The completion runs once per
// capture: a later ending is logged and dropped, with its analytics.
class ScrollCaptureManager : public QObject, public ScrollCaptureKivraFeature, public OnboardingWizardDelegate
{
    Q_OBJECT
public:
    static constexpr int ScrollCaptureIntervalMs = 200;
    static constexpr int FrameDelayMs = 100;
    static constexpr int MinimumSize = 150;
    static constexpr qint64 MaximumHeight = 65000;
    static constexpr int WaitLimitMs = 30000;
    static constexpr int PointerPollMs = 40;

    // Name, file and error; after a stop the first two, after a cancel the error.
    using Completion =
        std::function<void(const std::optional<QString>& dropName, const std::optional<QUrl>& file,
                           const std::optional<ScrollingCaptureError>& error)>;

    // What the manager asks of the rest of the application; each has a
    // working default.
    struct Hooks
    {
        // The window under a rectangle: name, process id, owner (default:
        // VeskScreenshot::resolveDropNameAndPID).
        std::function<QStringList(const QRectF& rect)> resolveWindow;
        // Sends wheel notches (default: XTEST).
        std::function<bool(int notches)> postNotches;
        // Moves the pointer (default: QCursor::setPos).
        std::function<void(const QPoint& global)> warpPointer;
        // The pointer's place (default: the X pointer).
        std::function<QPoint()> pointerPosition;
        // The tallest image in pixels (default MaximumHeight).
        qint64 maximumHeight = MaximumHeight;
    };

    static ScrollCaptureManager& shared();
    Hooks& hooks() { return m_hooks; }

    ScrollingScreenshotStatus status() const;
    void setStatus(ScrollingScreenshotStatus status);

    void captureWithSelectionView(VeskScreenshotSelectionView* view, const QRectF& selectedRect,
                                  std::function<void()> hideSelectionOverlay, Completion completion);
    void stopCapture(int code);
    void cancelCapture(int code);

    // The pointer entered or left the selection (polled while capturing).
    void mouseEnteredSelectionRect(const QPoint& global);
    void mouseExitedSelectionRect();
    void presentHelp();
    void wizardShouldClose() override;

    bool selectionContains(const QPoint& global) const;

    // The selection made whole (halves away from zero, height even) and
    // the scroll step for a height.
    static QRectF wholeRect(const QRectF& rect);
    static int computeScrollDelta(qreal height);

    // State, for the panel, the controller and tests.
    QRectF recordingScreenSelectionRect() const;
    int scrollDelta() const;
    qint64 currentIndex() const;
    qint64 finalIndex() const;
    bool isReachedTheBottom() const;
    bool isBottomImageStitched() const;
    bool mouseInRect() const;
    QString dropName() const;
    QString windowName() const;
    std::optional<QUrl> outputURL() const;
    // Height of the image so far: selection plus rows taken, doubled on Retina.
    qint64 projectedHeight() const;
    ScrollingScreenshotActionsPanel* actionPanel() const { return m_actionPanel; }
    ScrollingScreenshotHelp* helpPanel() const { return m_helpPanel; }

    // The analytics properties of the capture as it stands.
    QVariantMap resultProperties(bool failed) const;

private:
    ScrollCaptureManager();

    void captureFrame(qint64 index);
    void scheduleCaptureTimer();
    void captureTimerFired();
    bool scrollStep();
    void imageCaptured(const QVariant& object);
    void reachedBottom(const QVariant& object);
    void stitchedImageMade(const QVariant& object);
    void stopSequence(int code, quint64 generation);
    void finishWithError(const ScrollingCaptureError& error);
    void finishAfterStop(bool similarityReached, quint64 generation);
    void stitch(bool similarityReached, std::function<void(std::optional<ScrollingCaptureError>)> completion);
    void queueStitch(const QUrl& output,
                     std::function<void(std::optional<ScrollingCaptureError>)> completion);
    void finishAfterStitch(quint64 generation);
    bool deliver(const std::optional<QString>& name, const std::optional<QUrl>& file,
                 const std::optional<ScrollingCaptureError>& error);
    void trackResult(bool failed);
    void releasePanels();
    void stopObserving();
    void pollPointer();
    void warp(const QPoint& global);
    void setOverlayHole(bool hole);
    void openRemoteDesktop();
    bool waitForJobs(const QString& what);
    bool isCurrent(quint64 generation) const;

    Hooks m_hooks;
    ScrollManagerWheel m_scrollManager;
    // On a Wayland session: the desktop's pointer, while a capture runs.
    QPointer<PortalRemoteDesktop> m_remoteDesktop;
    mutable QRecursiveMutex m_lock;
    ScrollingScreenshotStatus m_status = ScrollingScreenshotStatus::idle;
    bool m_isBottomImageStitched = false;
    bool m_isReachedTheBottom = false;
    int m_scrollDelta = 0;
    std::function<void()> m_hideSelectionOverlay;
    Completion m_completion;
    std::optional<QUrl> m_previousImage;
    qint64 m_previousImageIndex = 0;
    qint64 m_currentIndex = 0;
    qint64 m_finalIndex = 0;
    QPointer<VeskScreenshotSelectionView> m_selectionView;
    QRectF m_rect;
    QString m_dropName;
    QString m_windowName;
    bool m_mouseInRect = false;
    bool m_isRetina = false;
    // Per capture: whether its completion ran, and a number that tells
    // stale delayed work from the current capture's.
    bool m_active = false;
    bool m_delivered = false;
    quint64 m_generation = 0;
    // What the frames measured.
    qint64 m_rowsTaken = 0;
    int m_carriedRows = 0;
    int m_lastNotches = 0;
    double m_rowsPerNotch = 0;
    QSet<qint64> m_duplicates;
    QSet<qint64> m_measured;

    QTimer* m_captureTimer = nullptr;
    QTimer* m_pointerPoll = nullptr;
    bool m_pointerWasInside = false;
    QPointer<ScrollingScreenshotActionsPanel> m_actionPanel;
    QPointer<ScrollingScreenshotHelp> m_helpPanel;
};
