/*
 * Drives a screen capture through the static SCContext and an engine made anew for each start. A
 * start refreshes the available content, picks a display and area, then prepares the engine;
 * m_recording turns true only after that last step succeeds. Start, stop and cancel each raise
 * m_generation, and the callbacks of a start compare it with the number they captured to learn
 * whether they are still wanted. Pausing and resuming work only while m_recording is set.
 */
#include "recordings/control/NonHLSManager.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/RecordSCK.h"
#include "recordings/SCContext.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

NonHLSManager::NonHLSManager(const QString& saveDirectory, QObject* parent)
    : QObject(parent), m_saveDirectory(saveDirectory)
{
}

NonHLSManager::~NonHLSManager()
{
    // Nothing may be left half-open: a capture still running is discarded.
    if (m_recording || m_starting) {
        // QPointers to this object stay valid until the QObject base is destroyed, so a start
        // callback that runs during the cancel below would still find the manager. The raised
        // generation makes it stand down.
        ++m_generation;
        if (m_engine)
            m_engine->stopGlobalMouseMonitor();
        SCContext::cancelRecordingWithCompletion({});
    }
}

// Moves the area to display-relative coordinates, clips it to the display and flips the vertical
// axis. On a 1920x1080 display at (1920, 0), the area (2020, 100, 400x300) becomes local (100,
// 100), and its bottom edge lies 1080 - 100 - 300 = 680 above the display's bottom: (100, 680,
// 400x300).
QRectF NonHLSManager::engineArea(const QRect& area, const QRect& displayFrame)
{
    if (area.isEmpty())
        return {};
    const QRect local =
        area.translated(-displayFrame.topLeft()).intersected(QRect(QPoint(0, 0), displayFrame.size()));
    return QRectF(local.x(), displayFrame.height() - local.y() - local.height(), local.width(),
                  local.height());
}

void NonHLSManager::startRecording(const QRect& area, quint32 displayID, std::function<void(bool)> completion)
{
    QDir().mkpath(m_saveDirectory);
    // The number of this start. Once a stop, a cancel or another start raises m_generation, the
    // callbacks below no longer match and end without calling the completion or the delegate.
    const quint64 generation = ++m_generation;
    m_starting = true;
    m_recording = false;
    m_engine = std::make_shared<RecordSCK>(nullptr, m_saveDirectory);
    QPointer<NonHLSManager> self(this);
    // Shared by every failing step. The flags are cleared before the delegate and the completion
    // run, so both already see the manager as idle.
    const auto fail = [self, generation, completion](const QString& message) {
        if (!self || self->m_generation != generation)
            return;
        self->m_starting = false;
        self->m_recording = false;
        Log::error(QStringLiteral("[recorder] the recording could not start: %1").arg(message));
        if (self->m_delegate)
            self->m_delegate->nonHLSManagerDidFailToStart(self, message);
        if (completion)
            completion(false);
    };
    SCContext::updateAvailableContent([self, generation, area, displayID, completion,
                                       fail](RecordResult content) {
        Dispatch::onMainThread([self, generation, area, displayID, completion, fail, content] {
            if (!self || self->m_generation != generation)
                return;
            if (!content.result()) {
                fail(content.errorMessage().value_or(QStringLiteral("The screen cannot be captured.")));
                return;
            }
            std::optional<ShareableDisplay> display = SCContext::getSCDisplay(displayID);
            if (!display)
                display = SCContext::getSCDisplayWithMouse();
            if (!display) {
                fail(QStringLiteral("No display to record."));
                return;
            }
            // An area that covers the display entirely counts as the whole display, and an empty
            // QRectF is set for it. Setting it each time also replaces the area of the previous
            // recording.
            const bool wholeDisplay = area.isEmpty() || area.contains(display->frame);
            SCContext::setScreenArea(wholeDisplay ? QRectF() : engineArea(area, display->frame));
            // The callback holds its own reference, so this engine outlives the preparation even
            // when another start replaces m_engine.
            const std::shared_ptr<RecordSCK> engine = self->m_engine;
            engine->prepRecord(
                wholeDisplay ? QStringLiteral("display") : QStringLiteral("area"), display,
                [self, generation, completion, fail, engine](RecordResult result) {
                    Dispatch::onMainThread([self, generation, completion, fail, engine, result] {
                        if (!self || self->m_generation != generation) {
                            // Cancelled while preparing: take the capture down again.
                            if (result.result())
                                SCContext::cancelRecordingWithCompletion({});
                            return;
                        }
                        if (!result.result()) {
                            fail(result.errorMessage().value_or(QStringLiteral("Unknown video prep error")));
                            return;
                        }
                        self->m_starting = false;
                        self->m_recording = true;
                        engine->startMicRecording();
                        if (completion)
                            completion(true);
                    });
                });
        });
    });
}

void NonHLSManager::pause()
{
    // pauseRecording() serves both pause() and resume(), so the isPaused() checks decide the
    // direction: without them a second pause() would make the same call that resume() makes.
    if (!m_recording || SCContext::isPaused())
        return;
    SCContext::pauseRecording();
    if (m_engine)
        m_engine->stopGlobalMouseMonitor();
}

void NonHLSManager::resume()
{
    if (!m_recording || !SCContext::isPaused())
        return;
    SCContext::pauseRecording();
    if (m_engine)
        m_engine->startGlobalMouseMonitor();
}

bool NonHLSManager::isPaused() const
{
    return m_recording && SCContext::isPaused();
}

void NonHLSManager::stopRecording(std::function<void(std::optional<QUrl>)> completion)
{
    // Also disowns a start that is still being prepared: this call then answers with no movie, and
    // the preparation's own callback takes the capture down.
    ++m_generation;
    const bool wasRecording = m_recording;
    // Cleared before the engine has finished, so destroying the manager meanwhile does not cancel
    // a movie that is still being written.
    m_recording = false;
    m_starting = false;
    if (!wasRecording) {
        if (completion)
            Dispatch::asyncMain([completion] { completion(std::nullopt); });
        return;
    }
    if (m_engine)
        m_engine->stopGlobalMouseMonitor();
    // Captures the completion but not the manager, so the answer does not depend on the manager
    // still existing.
    SCContext::stopRecordingWithCompletion([completion] {
        const std::optional<QString> path = SCContext::filePath();
        Dispatch::onMainThread([completion, path] {
            std::optional<QUrl> movie;
            if (path && QFileInfo::exists(*path))
                movie = QUrl::fromLocalFile(*path);
            if (completion)
                completion(movie);
        });
    });
}

void NonHLSManager::cancelRecording(std::function<void()> completion)
{
    ++m_generation;
    // Taken before the flags are cleared. Unlike stopRecording(), a start still in preparation
    // counts as active here and is cancelled at once.
    const bool active = m_recording || m_starting;
    m_recording = false;
    m_starting = false;
    if (!active) {
        if (completion)
            Dispatch::asyncMain(completion);
        return;
    }
    if (m_engine)
        m_engine->stopGlobalMouseMonitor();
    SCContext::cancelRecordingWithCompletion([completion] {
        if (completion)
            Dispatch::onMainThread(completion);
    });
}
