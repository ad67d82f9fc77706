/*
 * Answers permission questions from fixed rules, except for the microphone, whose answer comes
 * from a check of the sound server that all instances share.
 */
#include "DesktopPermissions.h"

#include "AudioDevices.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

namespace {

// The sound server is asked at most once in this long.
constexpr qint64 MicrophoneAnswerKeptMs = 2000;
constexpr int MicrophoneCheckTimeoutMs = 1000;

bool soundServerAnswers()
{
    static QMutex lock;
    static QElapsedTimer checked;
    static bool answered = false;
    // Held during the check too, so a second thread waits and then takes the fresh answer.
    const QMutexLocker locker(&lock);
    // An invalid timer means no check was made yet. The age counts from the end of the last check:
    // at 1999 ms the answer is reused, at 2000 ms the server is asked again.
    if (!checked.isValid() || checked.elapsed() >= MicrophoneAnswerKeptMs) {
        answered = AudioDevices::serverAnswers(MicrophoneCheckTimeoutMs);
        checked.start();
    }
    return answered;
}

} // namespace

bool DesktopPermissions::hasPermission(int type) const
{
    if (type == Microphone)
        return soundServerAnswers();
    return type == ScreenRecording || type == Camera;
}
