/*
 * Runs one scrolling capture from the chosen rectangle to a stitched file or an error. Each round
 * scrolls by about one strip and grabs a frame as a job, whose result, coming back by
 * notification, starts the timer for the next round; leaving the selection pauses this and
 * returning resumes it. A stop grabs a bottom strip and stitches on pool threads, while a cancel
 * ends the capture with an error. Both endings meet in deliver(), which lets one through. Shared
 * state sits behind m_lock, and late callbacks are recognised by the generation number they carry.
 */
#include "capture/ScrollCaptureManager.h"

#include "capture/ImageCaptureJob.h"
#include "capture/ImageCapturePayload.h"
#include "capture/ImageSimilarity.h"
#include "capture/ImageSimilarityJob.h"
#include "capture/ImageSimilarityPayload.h"
#include "capture/ImageStitchJob.h"
#include "capture/ImageStitchPayload.h"
#include "capture/ScrollingScreenshotActionsPanel.h"
#include "capture/ScrollingScreenshotHelp.h"
#include "capture/ScrollingScreenshotWizard.h"
#include "capture/VeskScreenshot.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/SortedContents.h"
#include "foundation/StatusItemServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/Dispatch.h"
#include "platform/JobDescription.h"
#include "platform/JobManager.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionKind.h"
#include "platform/desktop/PortalRemoteDesktop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>
#include <QSemaphore>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {
const QString CapturedNotification = QStringLiteral("scrollingScreenshotImageCaptured");
const QString BottomNotification = QStringLiteral("scrollingScreenshotReachedBottom");
const QString StitchedNotification = QStringLiteral("scrollingScreenshotImageStitched");

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so the negative coordinates of a screen left
// of the main one round as a mirror image.
qint64 roundHalfAway(qreal value)
{
    return qint64(std::round(value));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

ScrollingScreenshotOutputFormat currentFormat()
{
    return VeskPreferences::uploadFullResolutionImages() ? ScrollingScreenshotOutputFormat::png
                                                         : ScrollingScreenshotOutputFormat::jpg;
}

// The type name doubles as queue name and tag; stopSequence() relies on the tag to cancel the
// comparisons alone.
JobDescription frameJob(const QString& type, const QVariantMap& params, int delayMs)
{
    JobDescription description(type, params);
    description.setQueueName(type)
        .addTag(type)
        .setPriority(JobPriority::Normal)
        .setDelay(std::chrono::milliseconds(delayMs));
    return description;
}

ScrollingCaptureError makeError(int code)
{
    return {ScrollingCaptureErrorDomain, code, errorCodeText(code)};
}
} // namespace

// An object first asked for on another thread would belong to that thread. Moving it to the
// application's thread makes its timers and queued callbacks run there.
ScrollCaptureManager::ScrollCaptureManager()
{
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

// Made on first use and never deleted, so work still queued at exit does not meet a destroyed
// manager.
ScrollCaptureManager& ScrollCaptureManager::shared()
{
    static ScrollCaptureManager* manager = new ScrollCaptureManager;
    return *manager;
}

ScrollingScreenshotStatus ScrollCaptureManager::status() const
{
    QMutexLocker locker(&m_lock);
    return m_status;
}

void ScrollCaptureManager::setStatus(ScrollingScreenshotStatus status)
{
    {
        QMutexLocker locker(&m_lock);
        m_status = status;
    }
    log(QStringLiteral("Status changed to ") + displayText(status) + QLatin1Char('.'));
}

// Makes the values whole and the height even. A height of 400.5 rounds to 401, which is odd, so
// 401.5 is rounded instead and gives 402; 400.4 stays at 400.
QRectF ScrollCaptureManager::wholeRect(const QRectF& rect)
{
    const qint64 x = roundHalfAway(rect.x());
    const qint64 y = roundHalfAway(rect.y());
    const qint64 width = roundHalfAway(rect.width());
    qint64 height = roundHalfAway(rect.height());
    if (height % 2 != 0)
        height = roundHalfAway(rect.height() + 1);
    return QRectF(x, y, width, height);
}

// One fifth of the height, raised to an even number: 402 gives 80.4, so 80, and 406 gives 81.2, so
// 81 and then 82. The result is both the scroll distance aimed at and the height that ordinary
// frames leave to the bottom strip.
int ScrollCaptureManager::computeScrollDelta(qreal height)
{
    qint64 delta = roundHalfAway(height / 5.0);
    if (delta % 2 != 0)
        delta += 1;
    return int(delta);
}

QRectF ScrollCaptureManager::recordingScreenSelectionRect() const
{
    QMutexLocker locker(&m_lock);
    return m_rect;
}
int ScrollCaptureManager::scrollDelta() const
{
    QMutexLocker locker(&m_lock);
    return m_scrollDelta;
}
qint64 ScrollCaptureManager::currentIndex() const
{
    QMutexLocker locker(&m_lock);
    return m_currentIndex;
}
qint64 ScrollCaptureManager::finalIndex() const
{
    QMutexLocker locker(&m_lock);
    return m_finalIndex;
}
bool ScrollCaptureManager::isReachedTheBottom() const
{
    QMutexLocker locker(&m_lock);
    return m_isReachedTheBottom;
}
bool ScrollCaptureManager::isBottomImageStitched() const
{
    QMutexLocker locker(&m_lock);
    return m_isBottomImageStitched;
}
bool ScrollCaptureManager::mouseInRect() const
{
    QMutexLocker locker(&m_lock);
    return m_mouseInRect;
}
QString ScrollCaptureManager::dropName() const
{
    QMutexLocker locker(&m_lock);
    return m_dropName;
}
QString ScrollCaptureManager::windowName() const
{
    QMutexLocker locker(&m_lock);
    return m_windowName;
}

std::optional<QUrl> ScrollCaptureManager::outputURL() const
{
    const QUrl folder = tempPath();
    if (folder.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(
        QDir(folder.toLocalFile()).filePath(QStringLiteral("stitched.") + rawValue(currentFormat())));
}

// The height the finished image would have now, in pixels: the selection plus the rows taken since
// frame 0. A height of 402 and 960 rows make 1362, or 2724 on a retina screen.
qint64 ScrollCaptureManager::projectedHeight() const
{
    QMutexLocker locker(&m_lock);
    const qint64 height = qint64(m_rect.height()) + m_rowsTaken;
    return m_isRetina ? height * 2 : height;
}

bool ScrollCaptureManager::selectionContains(const QPoint& global) const
{
    QMutexLocker locker(&m_lock);
    return m_rect.toRect().contains(global);
}

// Work that was put off carries the generation it was started under and asks here before acting.
// It has to give up when another capture has begun since or when this one has delivered its
// ending.
bool ScrollCaptureManager::isCurrent(quint64 generation) const
{
    QMutexLocker locker(&m_lock);
    return generation == m_generation && !m_delivered;
}

// ---- Start

void ScrollCaptureManager::warp(const QPoint& global)
{
    if (m_hooks.warpPointer)
        m_hooks.warpPointer(global);
    else if (!ScrollManagerWheel::warpPointer(global))
        QCursor::setPos(global);
}

void ScrollCaptureManager::captureWithSelectionView(VeskScreenshotSelectionView* view,
                                                    const QRectF& selectedRect,
                                                    std::function<void()> hideSelectionOverlay,
                                                    Completion completion)
{
    // One capture at a time: a second start ends the running one with captureInProgress and does
    // not begin itself.
    if (status() != ScrollingScreenshotStatus::idle) {
        cancelCapture(int(ScrollingScreenshotErrorCode::captureInProgress));
        return;
    }
    QScreen* screen = view && view->window() && view->window()->screen() ? view->window()->screen()
                                                                         : QGuiApplication::primaryScreen();
    const bool retina = Zovodazarize::isRetina(screen);
    log(QStringLiteral("screen: %1 retina: %2").arg(screen ? screen->name() : QString(), boolText(retina)));
    const QRectF rect = wholeRect(selectedRect);
    log(QStringLiteral("rect: {{%1, %2}, {%3, %4}}")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height()));
    const int delta = computeScrollDelta(rect.height());
    {
        // The state is reset before the checks below, because cancelCapture() drops its call
        // unless m_active is set and m_delivered is clear; a refused selection could not report
        // its error otherwise. Raising m_generation makes callbacks left from an earlier capture
        // stale.
        QMutexLocker locker(&m_lock);
        ++m_generation;
        m_active = true;
        m_delivered = false;
        m_isRetina = retina;
        m_currentIndex = 0;
        m_finalIndex = 0;
        m_completion = std::move(completion);
        m_hideSelectionOverlay = std::move(hideSelectionOverlay);
        m_selectionView = view;
        m_rect = rect;
        m_scrollDelta = delta;
        m_previousImage.reset();
        m_previousImageIndex = 0;
        m_rowsTaken = 0;
        m_carriedRows = 0;
        m_lastNotches = 0;
        m_rowsPerNotch = 0;
        m_duplicates.clear();
        m_measured.clear();
        m_isReachedTheBottom = false;
        m_isBottomImageStitched = false;
    }
    log(QStringLiteral("delta: %1").arg(delta));

    QStringList window =
        m_hooks.resolveWindow ? m_hooks.resolveWindow(rect) : VeskScreenshot::resolveDropNameAndPID(rect);
    // On a Wayland session the window list holds X11 windows only: a native
    // window under the selection has no name or process Kivra could read.
    if (SessionKind::isWayland() && (window.size() < 3 || window.at(0).isEmpty()))
        window = {VeskScreenshot::sanitizeFileNameString(std::nullopt), QStringLiteral("0"), QString()};
    // What counts is that the number parses, not its value, so the 0 put in for a native Wayland
    // window passes.
    bool pidOk = false;
    if (window.size() >= 2)
        window.at(1).toInt(&pidOk);
    if (window.size() < 3 || window.at(0).isEmpty() || !pidOk) {
        cancelCapture(int(ScrollingScreenshotErrorCode::noScrollableArea));
        return;
    }
    if (rect.width() < MinimumSize || rect.height() < MinimumSize) {
        cancelCapture(int(ScrollingScreenshotErrorCode::selectionTooSmall));
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        m_windowName = window.at(2);
        m_dropName = VeskPreferences::shouldNameDropsUsingWindowTitles()
                         ? window.at(0)
                         : VeskScreenshot::sanitizeFileNameString(std::nullopt);
    }

    // Panel and bubble.
    const QRect selection = rect.toRect();
    const QRect viewFrame = view ? view->screenFrame() : (screen ? screen->geometry() : selection);
    if (!m_actionPanel) {
        m_actionPanel = new ScrollingScreenshotActionsPanel;
        m_actionPanel->setDelegate(this);
    }
    m_actionPanel->applyPanelStyle();
    m_actionPanel->placeBelowSelection(selection, viewFrame);
    m_actionPanel->fadeIn();
    if (!m_helpPanel)
        m_helpPanel = new ScrollingScreenshotHelp;
    m_helpPanel->placeInSelection(selection);

    // The desktop's pointer cannot be moved from here on a Wayland session:
    // the wheel turns where the user holds it, over the window.
    if (!SessionKind::isWayland())
        warp(selection.center());
    {
        QMutexLocker locker(&m_lock);
        m_mouseInRect = true;
    }
    // The capture starts as if the pointer were inside, so the first poll acts only when it finds
    // the pointer outside.
    m_pointerWasInside = true;
    m_helpPanel->setAlphaZero();

    const QUrl folder =
        QUrl::fromLocalFile(storageFolder().toLocalFile() + QLatin1Char('/') +
                            QString::asprintf("%.0f", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0));
    if (!prepareStorage(folder)) {
        cancelCapture(int(ScrollingScreenshotErrorCode::storageFailed));
        return;
    }

    // Observers left from an earlier capture are removed first, or a notification would be handled
    // twice.
    stopObserving();
    NotificationCenter& centre2 = NotificationCenter::defaultCenter();
    centre2.addObserver(
        CapturedNotification, [this](const auto& n) { imageCaptured(n.object); }, this);
    centre2.addObserver(
        BottomNotification, [this](const auto& n) { reachedBottom(n.object); }, this);
    centre2.addObserver(
        StitchedNotification, [this](const auto& n) { stitchedImageMade(n.object); }, this);

    // The status has to be set before captureFrame(0), whose result is handled according to it,
    // and the hole is asked for before the first grab so that the overlay is out of the way.
    setStatus(ScrollingScreenshotStatus::capturing);
    setOverlayHole(true);
    if (!m_hooks.postNotches && SessionKind::isWayland())
        openRemoteDesktop();
    captureFrame(0);

    // Where the pointer is XWayland knows only over X11 windows, and the
    // selection is a hole to the window below: it is taken to stay inside.
    if (SessionKind::isWayland())
        return;
    const quint64 generation = m_generation;
    QTimer::singleShot(100, this, [this, generation] {
        if (!isCurrent(generation))
            return;
        if (!m_pointerPoll) {
            m_pointerPoll = new QTimer(this);
            m_pointerPoll->setInterval(PointerPollMs);
            connect(m_pointerPoll, &QTimer::timeout, this, &ScrollCaptureManager::pollPointer);
        }
        m_pointerPoll->start();
    });
}

void ScrollCaptureManager::setOverlayHole(bool hole)
{
    Dispatch::onMainThread(this, [this, hole] {
        QPointer<VeskScreenshotSelectionView> view;
        QRect selection;
        {
            QMutexLocker locker(&m_lock);
            view = m_selectionView;
            selection = m_rect.toRect();
        }
        if (!view || !view->window())
            return;
        QWidget* window = view->window();
        view->setScrollingCaptureInProgress(hole);
        if (SessionKind::isWayland()) {
            // XWayland tells the compositor of no hole: over it, the wheel
            // would reach the overlay, not the window below. The overlay
            // steps aside for the capture (the panel's buttons end it), and
            // it closes with the capture.
            if (hole) {
                window->hide();
                log(QStringLiteral("The overlay steps aside for the capture."));
            }
            return;
        }
        if (hole) {
            // Wheel events and grabs reach the window below through the hole.
            const QRect local(window->mapFromGlobal(selection.topLeft()), selection.size());
            // The mask is in window coordinates: in an overlay at 1920,0 a selection at 2020,100
            // cuts out the area starting at 100,100.
            window->setMask(QRegion(window->rect()).subtracted(QRegion(local)));
        } else {
            window->clearMask();
        }
    });
}

// ---- The loop

void ScrollCaptureManager::captureFrame(qint64 index)
{
    log(QStringLiteral("Capturing for index: %1").arg(index));
    ImageCapturePayload payload;
    {
        // tempPath() takes the base class's own lock, not this one, so it can be called while this
        // one is held.
        QMutexLocker locker(&m_lock);
        const qreal d = m_scrollDelta;
        payload.imageIndex = index;
        payload.folderPath = tempPath();
        payload.stripHeight = m_scrollDelta;
        payload.pendingRows = m_carriedRows;
        // The rows the last scroll should have brought in: 30 rows a notch and 3 notches give 90.
        // The value is 0 as long as no scroll has been measured.
        payload.expectedRows = int(std::lround(m_rowsPerNotch * m_lastNotches));
        // Ordinary frames leave out the lowest m_scrollDelta rows of the selection: 402 with a
        // delta of 80 is grabbed as 322. The bottom frame covers the full rectangle and so brings
        // in what the others held back.
        if (m_status == ScrollingScreenshotStatus::stopping) {
            payload.mode = ImageCapturePayload::Bottom;
            payload.selectionRect = m_rect;
        } else {
            payload.mode = index > 0 ? ImageCapturePayload::Step : ImageCapturePayload::First;
            payload.selectionRect = QRectF(m_rect.x(), m_rect.y(), m_rect.width(), m_rect.height() - d);
        }
    }
    // Frame 0 is grabbed at once because nothing has scrolled yet; later ones wait FrameDelayMs,
    // since the window needs time to redraw after the wheel.
    jobManager().schedule(frameJob(QString::fromLatin1(ImageCaptureJob::TypeName), payload.params(),
                                   index == 0 ? 0 : FrameDelayMs));
}

// Takes in a finished grab and keeps the loop going. A missing payload or file cancels the
// capture, while a result that arrives during a stop is booked without scheduling a comparison or
// another round.
void ScrollCaptureManager::imageCaptured(const QVariant& object)
{
    const auto payload = object.value<ImageCapturePayloadPtr>();
    if (!payload || !payload->imageFile) {
        cancelCapture(int(ScrollingScreenshotErrorCode::captureFailed));
        return;
    }
    const qint64 index = payload->imageIndex;
    if (status() == ScrollingScreenshotStatus::stopping) {
        QMutexLocker locker(&m_lock);
        if (payload->mode == ImageCapturePayload::Bottom) {
            log(QStringLiteral("The final image has been captured: %1").arg(index));
            m_rowsTaken += payload->takenRows;
            return;
        }
        // A step grabbed before the stop and ended after it: the bottom strip
        // goes on from its rows, so what it carried over still counts.
        if (index > 0) {
            m_rowsTaken += payload->takenRows;
            m_carriedRows = payload->carriedRows;
        }
        m_previousImage = payload->imageFile;
        m_previousImageIndex = index;
        return;
    }
    std::optional<QUrl> previous;
    qint64 previousIndex = 0;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_lock);
        previous = m_previousImage;
        previousIndex = m_previousImageIndex;
        generation = m_generation;
        // Frame 0 adds no rows, because projectedHeight() already starts from the whole height of
        // the selection.
        if (index > 0) {
            m_rowsTaken += payload->takenRows;
            m_carriedRows = payload->carriedRows;
        }
        // m_duplicates names the strips queueStitch() may leave out, and m_measured those that
        // reachedBottom() must not take for the end of the page.
        if (payload->duplicate)
            m_duplicates.insert(index);
        else if (payload->movedRows > 0)
            m_measured.insert(index);
        // Learns how far one notch moves this window, so that scrollStep() can size the next
        // scroll: 90 rows after 3 notches give 30. A frame without measured movement keeps the
        // earlier figure.
        if (payload->movedRows > 0 && m_lastNotches > 0)
            m_rowsPerNotch = double(payload->movedRows) / double(m_lastNotches);
        m_previousImage = payload->imageFile;
        m_previousImageIndex = index;
    }
    // Comparison begins with strip 2 against strip 1; strip 1 is not compared with frame 0, which
    // is grabbed in First mode.
    if (previous && index >= 2) {
        ImageSimilarityPayload similarity{index, *payload->imageFile, *previous, 0, 0};
        jobManager().schedule(
            frameJob(QString::fromLatin1(ImageSimilarityJob::TypeName), similarity.params(), 0));
        log(QStringLiteral("SimilarityJob for: %1 with: %2").arg(index).arg(previousIndex));
    }
    // Starting the next round from the result, and not from the scroll, lets the grab be taken in
    // before the window moves again. The timer belongs to the main thread, hence the hop.
    Dispatch::onMainThread(this, [this, generation] {
        if (isCurrent(generation))
            scheduleCaptureTimer();
    });
}

// One single-shot timer serves the rounds. Starting it while it runs restarts the wait, so a
// resume and a finished grab close together lead to one round, not two.
void ScrollCaptureManager::scheduleCaptureTimer()
{
    if (!m_captureTimer) {
        m_captureTimer = new QTimer(this);
        m_captureTimer->setSingleShot(true);
        connect(m_captureTimer, &QTimer::timeout, this, &ScrollCaptureManager::captureTimerFired);
    }
    m_captureTimer->start(ScrollCaptureIntervalMs);
}

// Returning without a new start leaves the loop standing. After the pointer has left,
// mouseEnteredSelectionRect() starts it again; a stop or cancel needs no further round.
void ScrollCaptureManager::captureTimerFired()
{
    if (!mouseInRect()) {
        log(QStringLiteral("Mouse is not within selected area. Deferring capture."));
        return;
    }
    const auto current = status();
    if (current != ScrollingScreenshotStatus::capturing) {
        log(QStringLiteral("Capture timer fired while status is ") + displayText(current) + QLatin1Char('.'));
        return;
    }
    // The desktop has not lent its pointer yet (it may be asking the user).
    if (!m_hooks.postNotches && SessionKind::isWayland() && !(m_remoteDesktop && m_remoteDesktop->isOpen())) {
        scheduleCaptureTimer();
        return;
    }
    if (!scrollStep())
        return;
    // A step that ended the capture requests no further frame: the stop
    // takes the bottom strip itself.
    if (status() != ScrollingScreenshotStatus::capturing)
        return;
    qint64 index = 0;
    {
        QMutexLocker locker(&m_lock);
        index = ++m_currentIndex;
    }
    captureFrame(index);
}

// Answers false only after it has itself stopped or cancelled the capture. The height is tested
// before the wheel turns, so reaching the limit ends in an ordinary stop that keeps the frames
// already taken.
bool ScrollCaptureManager::scrollStep()
{
    if (projectedHeight() > m_hooks.maximumHeight) {
        stopCapture(int(ScrollingScreenshotStopCode::maxImageSize));
        return false;
    }
    int notches = 1;
    {
        QMutexLocker locker(&m_lock);
        // Until a scroll has been measured, one notch is sent. After that, with a height of 402, a
        // delta of 80 and 30 rows a notch, 80 / 30 rounds to 3 and the ceiling is floor((402 -
        // 160) / 30) = 8, so 3 are sent. Even 8 notches would move 240 of the 322 rows an ordinary
        // frame grabs, so two frames still overlap. The outer max keeps the ceiling at 1 or more,
        // as std::clamp needs.
        if (m_rowsPerNotch > 0) {
            const int d = m_scrollDelta;
            const int most = std::max(1, int(std::floor((m_rect.height() - 2.0 * d) / m_rowsPerNotch)));
            notches = std::clamp(int(std::lround(d / m_rowsPerNotch)), 1, most);
        }
        m_lastNotches = notches;
    }
    QString why;
    const bool sent = m_hooks.postNotches ? m_hooks.postNotches(notches)
                      : m_remoteDesktop   ? m_remoteDesktop->scroll(notches, &why)
                                          : m_scrollManager.postScrollWheelNotches(notches);
    if (!sent) {
        log(QStringLiteral("Failed to scroll window.%1")
                .arg(why.isEmpty() ? QString() : QLatin1Char(' ') + why),
            Error);
        cancelCapture(int(ScrollingScreenshotErrorCode::scrollFailed));
        return false;
    }
    // With the status still at capturing this only logs; the frames are joined after the stop.
    stitch(false, nullptr);
    return true;
}

// Decides whether a strip that looks like the one before it marks the end of the page. It does not
// while paused, when its file is deleted, nor when the grab measured movement.
void ScrollCaptureManager::reachedBottom(const QVariant& object)
{
    const auto payload = object.value<ImageSimilarityPayloadPtr>();
    if (!payload) {
        cancelCapture(int(ScrollingScreenshotErrorCode::compareFailed));
        return;
    }
    if (status() == ScrollingScreenshotStatus::paused) {
        log(QStringLiteral("Identical image detected while status is Paused. Skipping."));
        QFile::remove(payload->image.toLocalFile());
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        // Measured new rows are content, however plain: only a frame that
        // repeats the one before means the window stopped moving.
        if (m_measured.contains(payload->imageIndex)) {
            log(QStringLiteral("Strip %1 looks like the one before but moved in; going on.")
                    .arg(payload->imageIndex));
            return;
        }
        m_finalIndex = payload->imageIndex;
    }
    log(QStringLiteral("stopCapture: scrollingReachedBottom"));
    log(QStringLiteral("stopCapture: finalIndex: %1").arg(payload->imageIndex));
    stopCapture(int(ScrollingScreenshotStopCode::similarity));
}

// ---- Pointer and help

void ScrollCaptureManager::pollPointer()
{
    const auto current = status();
    if (current == ScrollingScreenshotStatus::idle || current == ScrollingScreenshotStatus::stopping ||
        current == ScrollingScreenshotStatus::canceling) {
        if (m_pointerPoll)
            m_pointerPoll->stop();
        return;
    }
    const QPoint pointer = m_hooks.pointerPosition
                               ? m_hooks.pointerPosition()
                               : ScrollManagerWheel::pointerPosition().value_or(QCursor::pos());
    const bool inside = selectionContains(pointer);
    if (inside == m_pointerWasInside)
        return;
    m_pointerWasInside = inside;
    if (inside)
        mouseEnteredSelectionRect(pointer);
    else
        mouseExitedSelectionRect();
}

// Pauses the loop when the pointer leaves. While help is shown, the action panel has the focus or
// the capture is ending, that status must stay, so nothing changes.
void ScrollCaptureManager::mouseExitedSelectionRect()
{
    const auto current = status();
    if (current == ScrollingScreenshotStatus::helpPresented ||
        current == ScrollingScreenshotStatus::actionPanelFocused ||
        current == ScrollingScreenshotStatus::stopping || current == ScrollingScreenshotStatus::canceling ||
        current == ScrollingScreenshotStatus::idle)
        return;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_lock);
        m_mouseInRect = false;
        generation = m_generation;
    }
    setStatus(ScrollingScreenshotStatus::paused);
    // The hint waits 200 ms and looks again, so a pointer that slips out and straight back does
    // not make it flash.
    QTimer::singleShot(200, this, [this, generation] {
        if (isCurrent(generation) && !mouseInRect() && m_helpPanel)
            m_helpPanel->showHint();
    });
}

// Undoes the pause in two steps: the flag is set at once, and the status returns to capturing 300
// ms later if the pointer is still inside and the status is still paused. While help is shown or
// the panel has the focus, the return is ignored.
void ScrollCaptureManager::mouseEnteredSelectionRect(const QPoint& global)
{
    const auto current = status();
    if (!selectionContains(global)) {
        log(QStringLiteral("Mouse entered selection rect: intersect? false. Status: ") +
            displayText(current) + QLatin1Char('.'));
        return;
    }
    if (current == ScrollingScreenshotStatus::helpPresented ||
        current == ScrollingScreenshotStatus::actionPanelFocused) {
        log(QStringLiteral("Mouse entered selection rect: intersect? true. Status: ") + displayText(current) +
            QLatin1Char('.'));
        return;
    }
    quint64 generation = 0;
    QPointer<VeskScreenshotSelectionView> view;
    {
        QMutexLocker locker(&m_lock);
        m_mouseInRect = true;
        generation = m_generation;
        view = m_selectionView;
    }
    if (m_helpPanel)
        m_helpPanel->hideHint();
    log(QStringLiteral("Resuming capture..."));
    // The overlay takes the keyboard back, for Return and Escape.
    if (view && view->window() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        view->window()->raise();
        view->window()->activateWindow();
    }
    QTimer::singleShot(300, this, [this, generation] {
        if (!isCurrent(generation) || !mouseInRect() || status() != ScrollingScreenshotStatus::paused)
            return;
        log(QStringLiteral("Capture resumed."));
        setStatus(ScrollingScreenshotStatus::capturing);
        scheduleCaptureTimer();
    });
}

void ScrollCaptureManager::presentHelp()
{
    if (status() == ScrollingScreenshotStatus::helpPresented)
        return;
    // Set before the window shows, because this status keeps mouseExitedSelectionRect() from
    // pausing when the pointer moves to that window. captureTimerFired() sends no scroll in it
    // either.
    setStatus(ScrollingScreenshotStatus::helpPresented);
    helpWizardWindow()->presentWindowWithDelegate(this);
}

// Comes back from help by way of the pause: the pointer is put in the middle of the selection, and
// the next poll that finds it inside counts as an entry, which resumes the loop.
void ScrollCaptureManager::wizardShouldClose()
{
    if (hasHelpWizardWindow())
        helpWizardWindow()->close();
    setStatus(ScrollingScreenshotStatus::paused);
    QPoint centre;
    {
        QMutexLocker locker(&m_lock);
        centre = m_rect.toRect().center();
        m_mouseInRect = true;
    }
    warp(centre);
    // The next look at the pointer counts as its coming back.
    m_pointerWasInside = false;
    if (m_helpPanel)
        m_helpPanel->setAlphaZero();
}

// ---- Ending

bool ScrollCaptureManager::waitForJobs(const QString& what)
{
    if (!jobManager().waitForAll(std::chrono::milliseconds(WaitLimitMs))) {
        log(QStringLiteral("The frame jobs did not end in time (%1).").arg(what), Error);
        return false;
    }
    // On the main thread the wait below would block the very queue it waits for, so here only the
    // end of the jobs is assured.
    if (Dispatch::isMainThread())
        return true;
    // A job posts its result before it counts as done, and the result reaches
    // this manager on the main thread: once the main thread has run what was
    // queued until now, the ended jobs' results (the rows a step carries over
    // to the next frame) are in.
    const auto handled = std::make_shared<QSemaphore>();
    // The lambda shares ownership of the semaphore, so it can still release it when this wait has
    // run out and returned.
    Dispatch::asyncMain(this, [handled] { handled->release(); });
    if (handled->tryAcquire(1, WaitLimitMs))
        return true;
    log(QStringLiteral("The frame jobs' results were not taken in time (%1).").arg(what), Error);
    return false;
}

void ScrollCaptureManager::stopCapture(int code)
{
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_lock);
        // A stop during another stop, during a cancel or without a running capture is logged and
        // dropped. The lock is given up first because status() takes it again.
        if (m_status == ScrollingScreenshotStatus::stopping ||
            m_status == ScrollingScreenshotStatus::canceling || !m_active) {
            locker.unlock();
            log(QStringLiteral("Attempted to stop capture - %1 - while status is %2.")
                    .arg(stopCodeText(code), displayText(status())),
                Warning);
            return;
        }
        generation = m_generation;
    }
    setStatus(ScrollingScreenshotStatus::stopping);
    Dispatch::onMainThread(this, [this] {
        if (m_captureTimer)
            m_captureTimer->stop();
    });
    log(QStringLiteral("stopCapture: ") + stopCodeText(code));
    // The waits need the main thread free (grabs run there).
    Dispatch::background([this, code, generation] { stopSequence(code, generation); });
}

// Runs on a pool thread: waits for the open jobs, takes the bottom strip and decides whether the
// end was reached. The generation is checked after each wait, as the capture may have been
// cancelled meanwhile.
void ScrollCaptureManager::stopSequence(int code, quint64 generation)
{
    // A comparison ending now would write m_finalIndex through reachedBottom(), so the comparisons
    // are cancelled before that index is fixed.
    jobManager().cancelTag(QString::fromLatin1(ImageSimilarityJob::TypeName));
    if (!waitForJobs(QStringLiteral("before the bottom strip"))) {
        cancelCapture(int(ScrollingScreenshotErrorCode::stitchingFailed));
        return;
    }
    if (!isCurrent(generation))
        return;
    qint64 final = 0;
    {
        QMutexLocker locker(&m_lock);
        // The bottom strip gets the next number: a repeat found at 7 gives 8, and a manual stop
        // with 7 as the last step gives 8 too.
        m_finalIndex =
            code == int(ScrollingScreenshotStopCode::similarity) ? m_finalIndex + 1 : m_currentIndex + 1;
        final = m_finalIndex;
    }
    log(QStringLiteral("finalIndex: %1").arg(final));
    // The status is stopping by now, so captureFrame() picks the Bottom mode; the wait above has
    // brought m_carriedRows up to date for it.
    captureFrame(final);
    if (!waitForJobs(QStringLiteral("for the bottom strip"))) {
        cancelCapture(int(ScrollingScreenshotErrorCode::stitchingFailed));
        return;
    }
    if (!isCurrent(generation))
        return;

    bool reached = code == int(ScrollingScreenshotStopCode::similarity);
    const auto output = outputURL();
    // A stop for another reason may still have come at the bottom. With final at 8 and a sorted
    // file for each number from 0, entries 7 and 6 are the last two steps, since 8 is the bottom
    // strip; a similarity of 97 or more counts as reached.
    if (!reached && output && final >= 2) {
        const QList<QUrl> frames = SortedContents::sortedContentsOfDirectory(
            QUrl::fromLocalFile(tempPath().toLocalFile()), currentFormat());
        if (final - 1 < frames.size()) {
            const QImage last(frames.at(final - 1).toLocalFile());
            const QImage before(frames.at(final - 2).toLocalFile());
            if (!last.isNull() && !before.isNull() && ImageSimilarity::similarity(last, before) >= 97)
                reached = true;
        }
    }
    finishAfterStop(reached, generation);
}

// Takes the overlay away and then stitches. The work goes to the main thread for the interface and
// back to the pool for the wait, which would otherwise hold up the main thread.
void ScrollCaptureManager::finishAfterStop(bool similarityReached, quint64 generation)
{
    Dispatch::asyncMain(this, [this, generation] {
        std::function<void()> hide;
        {
            QMutexLocker locker(&m_lock);
            if (generation != m_generation)
                return;
            hide = m_hideSelectionOverlay;
        }
        setOverlayHole(false);
        if (hide)
            hide();
        StatusItemServices::shared().showIndeterminateUploadProgress();
    });
    Dispatch::afterOnMain(100, [this, similarityReached, generation] {
        if (!isCurrent(generation))
            return;
        log(QStringLiteral("Completed scrolling capture."));
        Dispatch::background([this, similarityReached, generation] {
            if (!waitForJobs(QStringLiteral("before stitching"))) {
                cancelCapture(int(ScrollingScreenshotErrorCode::stitchingFailed));
                return;
            }
            if (!isCurrent(generation))
                return;
            setStatus(ScrollingScreenshotStatus::stopping);
            stitch(similarityReached, [this, generation](std::optional<ScrollingCaptureError> error) {
                if (error)
                    log(QStringLiteral("stitch step: %1 %2").arg(error->domain).arg(error->code), Warning);
                finishAfterStitch(generation);
            });
        });
    });
}

// Joins the frames only while the status is stopping; in another status it answers at once. A
// completion that gets nullopt learns of no error so far, not that a file exists.
void ScrollCaptureManager::stitch(bool similarityReached,
                                  std::function<void(std::optional<ScrollingCaptureError>)> completion)
{
    const auto current = status();
    log(QStringLiteral("Stitch: %1. Similarity reached: %2")
            .arg(displayText(current), boolText(similarityReached)));
    if (current != ScrollingScreenshotStatus::stopping) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    const auto output = outputURL();
    if (!output) {
        log(QStringLiteral("No stitched image"));
        if (completion)
            completion(ScrollingCaptureError{QStringLiteral("Kivra.ScrollingCapture.noStitchedImage"), 0,
                                             QString()});
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        m_isReachedTheBottom = similarityReached;
    }
    const QUrl file = *output;
    Dispatch::background([this, file, completion] { queueStitch(file, completion); });
}

void ScrollCaptureManager::queueStitch(const QUrl& output,
                                       std::function<void(std::optional<ScrollingCaptureError>)> completion)
{
    qint64 final = 0;
    QSet<qint64> duplicates;
    {
        QMutexLocker locker(&m_lock);
        // Our frames join exactly: at the bottom only the strips that repeat
        // the one before are left out; every measured row and the bottom
        // strip stay.
        if (m_isReachedTheBottom)
            duplicates = m_duplicates;
        m_isBottomImageStitched = true;
        final = m_finalIndex;
    }
    const QString folder = tempPath().toLocalFile();
    const QString extension = rawValue(currentFormat());
    // Repeated strips are renamed, not deleted: 7 becomes repeated-7 and drops out of the
    // numbering. An older file of that name is removed first, because QFile::rename() does not
    // overwrite.
    for (const qint64 index : std::as_const(duplicates)) {
        const QString frame = QDir(folder).filePath(QStringLiteral("%1.%2").arg(index).arg(extension));
        const QString aside =
            QDir(folder).filePath(QStringLiteral("repeated-%1.%2").arg(index).arg(extension));
        QFile::remove(aside);
        QFile::rename(frame, aside);
    }
    log(QStringLiteral("Bottom image finalIndex: %1").arg(final));
    if (final != 0) {
        jobManager().schedule(frameJob(QString::fromLatin1(ImageStitchJob::TypeName),
                                       ImageStitchPayload{final, output}.params(), 0));
        // Runs as soon as the job is queued; finishAfterStitch() then waits for its end and looks
        // for the file.
        completion(std::nullopt);
        return;
    }
    AnalyticsReporter::shared().trackError(
        {QStringLiteral("Kivra.ScrollingCapture.tooLessImages"), 1, QString()},
        {{QStringLiteral("finalIndex"), QString::number(final)},
         {QStringLiteral("windowName"), windowName()}});
    completion(ScrollingCaptureError{QStringLiteral("Kivra.ScrollingCapture.tooLessImages"), 1, QString()});
}

// Ends a stop, on the pool thread that queued the stitch. Success is judged by the output file,
// not by the job's report: it must exist once the jobs have drained.
void ScrollCaptureManager::finishAfterStitch(quint64 generation)
{
    Dispatch::afterOnMain(100, [] { StatusItemServices::shared().statusItemSetProcessingDone(); });
    const bool drained = waitForJobs(QStringLiteral("for the stitch"));
    if (!isCurrent(generation))
        return;
    stopObserving();
    const auto output = outputURL();
    if (drained && output && QFileInfo::exists(output->toLocalFile())) {
        // When deliver() refuses, another ending came first and looks after the status and the
        // panels, so nothing is touched here.
        if (deliver(dropName(), output, std::nullopt)) {
            trackResult(false);
            setStatus(ScrollingScreenshotStatus::idle);
            Dispatch::onMainThread(this, [this] { releasePanels(); });
        }
        return;
    }
    cancelCapture(int(ScrollingScreenshotErrorCode::stitchingFailed));
}

// If the stitched file is there, finishAfterStitch() delivers it and nothing is left to do.
// Otherwise an output on disk asks for a partialStitch stop, and without one the capture is
// cancelled.
void ScrollCaptureManager::stitchedImageMade(const QVariant& object)
{
    const auto payload = object.value<ImageStitchPayloadPtr>();
    if (payload && QFileInfo::exists(payload->stitchURL.toLocalFile()))
        return;
    const auto output = outputURL();
    if (output && QFileInfo::exists(output->toLocalFile())) {
        log(QStringLiteral("stop capture: stitchedImageMade"));
        stopCapture(int(ScrollingScreenshotStopCode::partialStitch));
        return;
    }
    cancelCapture(int(ScrollingScreenshotErrorCode::stitchingFailed));
}

// Ends the capture with an error, from the main thread or a pool thread. Setting canceling first
// makes a second cancel return early, and idle at the end lets a new capture start. A capture that
// has delivered its ending is left alone.
void ScrollCaptureManager::cancelCapture(int code)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_status == ScrollingScreenshotStatus::canceling) {
            locker.unlock();
            log(QStringLiteral("Attempted to cancel capture - %1 - while status is Canceling.")
                    .arg(errorCodeText(code)),
                Warning);
            return;
        }
        if (!m_active || m_delivered) {
            locker.unlock();
            log(QStringLiteral("Capture already ended; dropping the cancel - %1").arg(errorCodeText(code)),
                Warning);
            return;
        }
    }
    setStatus(ScrollingScreenshotStatus::canceling);
    Dispatch::onMainThread(this, [this] {
        if (m_captureTimer)
            m_captureTimer->stop();
    });
    finishWithError(makeError(code));
    setStatus(ScrollingScreenshotStatus::idle);
}

// The order matters: deliver() makes waiting callbacks stale, then the observers go, and the jobs
// are cancelled after that, so what they still post finds no observer here.
void ScrollCaptureManager::finishWithError(const ScrollingCaptureError& error)
{
    std::function<void()> hide;
    {
        QMutexLocker locker(&m_lock);
        hide = m_hideSelectionOverlay;
    }
    setOverlayHole(false);
    if (hide)
        hide();
    const bool delivered = deliver(std::nullopt, std::nullopt, error);
    stopObserving();
    jobManager().cancelAll();
    if (delivered)
        trackResult(true);
    Dispatch::onMainThread(this, [this] { releasePanels(); });
}

// The one gate for both kinds of ending. m_delivered is tested and set under the same lock, so
// when a stop and a cancel race, just one calls the completion; the other gets false and must
// leave the shared state alone. Without a completion the ending still counts.
bool ScrollCaptureManager::deliver(const std::optional<QString>& name, const std::optional<QUrl>& file,
                                   const std::optional<ScrollingCaptureError>& error)
{
    Completion completion;
    {
        QMutexLocker locker(&m_lock);
        if (m_delivered) {
            locker.unlock();
            log(QStringLiteral("The capture has ended already; this ending is dropped."), Warning);
            return false;
        }
        m_delivered = true;
        m_active = false;
        completion = m_completion;
    }
    if (!completion)
        return true;
    // An error is reported on the main thread. A result is handed over on the calling thread,
    // which is a pool thread when finishAfterStitch() calls.
    if (error)
        Dispatch::onMainThread([completion, error] { completion(std::nullopt, std::nullopt, error); });
    else
        completion(name, file, std::nullopt);
    return true;
}

// The height is the same sum as in projectedHeight(), worked out again because that method takes
// the lock already held here.
QVariantMap ScrollCaptureManager::resultProperties(bool failed) const
{
    QMutexLocker locker(&m_lock);
    const qint64 height = qint64(m_rect.height()) + m_rowsTaken;
    return {{QStringLiteral("result"), failed ? QStringLiteral("failure") : QStringLiteral("success")},
            {QStringLiteral("finalIndex"), QString::number(m_finalIndex)},
            {QStringLiteral("window_name"), m_windowName},
            {QStringLiteral("image_size"), QString::number(m_isRetina ? height * 2 : height)},
            {QStringLiteral("stopped"),
             m_isReachedTheBottom ? QStringLiteral("automatically") : QStringLiteral("manual")},
            {QStringLiteral("should_stitch_bottom_image"), QStringLiteral("false")},
            {QStringLiteral("bottom_image_stitched"), boolText(m_isBottomImageStitched)}};
}

void ScrollCaptureManager::trackResult(bool failed)
{
    AnalyticsReporter::shared().trackEvent(QStringLiteral("take_scrolling_screenshot"),
                                           resultProperties(failed), QString());
}

void ScrollCaptureManager::stopObserving()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Asks the desktop for its pointer and keeps the object for later captures. Until it is open,
// captureTimerFired() only waits; a refusal cancels the capture with scrollFailed.
void ScrollCaptureManager::openRemoteDesktop()
{
    if (!m_remoteDesktop) {
        m_remoteDesktop = new PortalRemoteDesktop(this);
        connect(m_remoteDesktop, &PortalRemoteDesktop::opened, this, [this](bool ready) {
            if (ready) {
                log(QStringLiteral("The desktop lent its pointer for scrolling."));
                return;
            }
            log(QStringLiteral("The desktop lends no pointer: %1").arg(m_remoteDesktop->errorString()),
                Error);
            cancelCapture(int(ScrollingScreenshotErrorCode::scrollFailed));
        });
    }
    m_remoteDesktop->open();
}

// Belongs on the main thread, as it deletes widgets. The pointers are cleared at once because
// deleteLater() leaves the panels alive until the event loop runs, and a capture starting before
// that must build new ones.
void ScrollCaptureManager::releasePanels()
{
    // The desktop's pointer is given back with the capture's end.
    if (m_remoteDesktop)
        m_remoteDesktop->close();
    if (m_pointerPoll)
        m_pointerPoll->stop();
    if (m_actionPanel)
        m_actionPanel->deleteLater();
    m_actionPanel = nullptr;
    if (m_helpPanel)
        m_helpPanel->deleteLater();
    m_helpPanel = nullptr;
    releaseHelpWizardWindow();
}
