// The live branch of a screen recording: the recording is cut into segments
// that are uploaded while it runs (KivraSCKHLSManager), in place of a movie file.
#include "recordings/control/VeskRecordScreenController.h"

#include "foundation/KivraConstants.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "livesegments/KivraSCKHLSManager.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKCountDownTimer.h"
#include "recordings/control/VeskRecordScreenWindow.h"
#include "service/VeskSegmentClient.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUuid>

#include <algorithm>

// Runs a recording as a live stream when the hook or else the preference asks for it, and as a
// file otherwise. A live start makes a new recorder in a temporary folder of its own. The
// recorder's answer is handled on the main thread and counts only while that recorder is still the
// current one and nothing was cancelled. Only then does m_liveStarted become true, which the
// shared start, pause and finish code needs before it treats the recording as live. A replaced
// recorder moves to a holding list until it has finished or its time is up.
bool VeskRecordScreenController::shouldUseLiveUpload()
{
    if (hooks().liveUpload)
        return hooks().liveUpload();
    return VeskPreferences::shouldUploadWithHLS();
}

void VeskRecordScreenController::startRecordingMovie()
{
    if (shouldUseLiveUpload())
        startRecordingWithHLS();
    else
        startFileRecording();
}

void VeskRecordScreenController::startRecordingWithHLS()
{
    if (m_cancelled)
        return;
    // One live recorder per recording: a previous one still streaming is
    // cancelled; one still finishing keeps going on its own.
    if (m_hlsManager) {
        // Cancelling comes before retiring, because retireLiveRecorder picks the holding time from
        // canceled().
        if (m_hlsManager->streaming())
            m_hlsManager->cancelRecording();
        retireLiveRecorder(std::move(m_hlsManager));
    }
    m_liveStarted = false;
    // The file name is only exact to the second, so two starts within one second would share it;
    // the folder's fresh UUID keeps them apart.
    const QString folder =
        QDir(VeskPath::tempRecordingDirectory()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(folder);
    const QString name =
        QStringLiteral("Screen Recording %1.mov")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")));
    m_hlsManager = KivraSCKHLSManager::create(QUrl::fromLocalFile(QDir(folder).filePath(name)), this);
    m_hlsManager->initDrop();
    m_hlsManager->setStreaming(true);
    m_startWaitMs = QDateTime::currentMSecsSinceEpoch();
    if (m_window)
        m_window->setRecordingMode(true);
    const QRect area = m_fullScreen ? QRect() : m_captureRect;
    Log::info(QStringLiteral("[recorder] starting the live capture of ") + captureDescription(area));
    QPointer<VeskRecordScreenController> self(this);
    // The callback is handed to the recorder itself, so a strong pointer in it could keep the
    // recorder alive for good.
    const std::weak_ptr<KivraSCKHLSManager> weak = m_hlsManager;
    // As for a file recording: no identifier, the display under the pointer.
    const quint32 displayID = 0;
    m_hlsManager->startRecording(QRectF(area), displayID, [self, weak](bool started) {
        Dispatch::onMainThread([self, weak, started] {
            const std::shared_ptr<KivraSCKHLSManager> recorder = weak.lock();
            if (!recorder)
                return;
            // A start that failed, or that succeeded too late for this controller, ends the same
            // way: the recorder is told to cancel and no state here changes.
            if (!started || !self || self->m_cancelled || self->m_hlsManager != recorder) {
                recorder->cancelRecording();
                return;
            }
            // Set before the call, since didStartRecording turns a live recording away without it.
            self->m_liveStarted = true;
            self->didStartRecording();
        });
    });
}

void VeskRecordScreenController::retireLiveRecorder(std::shared_ptr<KivraSCKHLSManager> recorder)
{
    if (!recorder || recorder->isFinishEnded())
        return;
    // A plain pointer, used to find the entry again; a shared one inside the release callback
    // would itself hold the recorder.
    KivraSCKHLSManager* key = recorder.get();
    m_retiringHlsManagers.push_back(std::move(recorder));
    QPointer<VeskRecordScreenController> self(this);
    // Both the finish signal and the timer may run this. The second run finds no matching entry
    // and changes nothing.
    const auto release = [self, key] {
        if (!self)
            return;
        auto& list = self->m_retiringHlsManagers;
        list.erase(std::remove_if(
                       list.begin(), list.end(),
                       [key](const std::shared_ptr<KivraSCKHLSManager>& held) { return held.get() == key; }),
                   list.end());
    };
    // Queued, so the recorder is not destroyed while it is still emitting its own signal.
    connect(key, &KivraSCKHLSManager::finishEnded, this, release, Qt::QueuedConnection);
    // A cancelled recorder never finishes: it stays long enough for its
    // drop's creation to answer. A finishing one waits for its finish.
    QTimer::singleShot(key->canceled() ? CancelledLiveRecorderLifetimeMs : FinishingLiveRecorderLifetimeMs,
                       this, release);
}

// Ends the attempt if the failing recorder is still the current one. The manager pointer is only
// compared, not used, because the recorder may be gone by the time the main thread gets here.
void VeskRecordScreenController::didFailToStartRecordingWithHlsManager(
    KivraSCKHLSManager* manager, const std::optional<QString>& errorMessage)
{
    QPointer<VeskRecordScreenController> self(this);
    Dispatch::onMainThread([self, manager, errorMessage] {
        if (!self || !self->m_hlsManager || self->m_hlsManager.get() != manager)
            return;
        VeskNotification::notifyWithTitle(tr("Screen Recording Failed"),
                                          tr("We were unable to record your screen at this time."));
        if (self->m_countDown)
            self->m_countDown->cancel();
        self->stopTimersAndMonitor();
        self->resetRecordingState();
        // False leaves out the cancel event: the failure event below stands for this attempt.
        self->cancelRecordingTracked(false);
        const QString message = errorMessage.value_or(QString());
        if (const auto client = VeskSegmentClient::sharedClient())
            client->trackEventForCurrentUser(KivraConstants::TrackIdRecordingScreenCaptureFailed,
                                             {{QStringLiteral("message"), message}});
        emit self->recordingFailed(message);
    });
}
