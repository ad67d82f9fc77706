/*
 * Answers questions about recorded media without opening a file: for each path there is no media
 * and there are no tracks. Completion callbacks run inside the call itself, while scheduling,
 * stopping and timer calls do nothing, so a detection block handed in is never run. Errors are
 * built by RecordingErrors.
 */
#include "KivraMediaDetectionManager.h"

KivraMediaDetectionManager::KivraMediaDetectionManager(bool isHLS, QObject* parent)
    : QObject(parent), m_isHLS(isHLS)
{
}
KivraMediaDetectionManager::~KivraMediaDetectionManager() = default;
qint64 KivraMediaDetectionManager::emptyVideoParts() const
{
    return m_emptyVideoParts;
}
void KivraMediaDetectionManager::setEmptyVideoParts(qint64 parts)
{
    m_emptyVideoParts = parts;
}
void KivraMediaDetectionManager::scheduleMediaDetectionWithDetectionBlock(std::function<void()>) {}
void KivraMediaDetectionManager::stopMediaDetection() {}
// Nothing here stores a schedule, so the answer is the same before and after scheduling.
int KivraMediaDetectionManager::pendingDetectionDelayMs() const
{
    return -1;
}
void KivraMediaDetectionManager::hasMediaInFileAt(const QString&, std::function<void(bool)> completion)
{
    // Calling an empty std::function throws, hence the test. The callback runs before this method
    // returns, so the caller must be ready for it by then.
    if (completion)
        completion(false);
}
bool KivraMediaDetectionManager::hasMediaAtFileURL(const QString&)
{
    return false;
}
void KivraMediaDetectionManager::analyzeFileAt(const QString&, std::function<void()> completion)
{
    if (completion)
        completion();
}
PlatformError KivraMediaDetectionManager::errorForAudioRecordingError(AudioRecordingError error)
{
    return RecordingErrors::error(error);
}
PlatformError KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError error)
{
    return RecordingErrors::error(error);
}
PlatformError KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError error,
                                                                      const QString& message)
{
    return RecordingErrors::error(error, message);
}
void KivraMediaDetectionManager::setDelayScale(double) {}
KivraMediaDetectionManager::Tracks KivraMediaDetectionManager::readTracks(const QString&)
{
    return {};
}
void KivraMediaDetectionManager::logTracks(const Tracks&) {}
void KivraMediaDetectionManager::postVideoFailed() {}
void KivraMediaDetectionManager::armTimer(std::function<void()>) {}
