/*
 * Holds the state of a screen recording for the whole process, so that threads can share it
 * through static accessors. Structured values lie behind one mutex and are handed out as copies,
 * while plain flags are atomics; two getters called in turn therefore don't give one consistent
 * snapshot. On top of this state it finds displays and the app's own windows in the content
 * fetched last, extends a running stream's filter when new windows of the app appear, sums up
 * pauses to shift sample times, and reserves file names.
 */
#include "recordings/SCContext.h"

#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/AudioRecordStream.h"
#include "recordings/MicLevelMeter.h"
#include "recordings/MovieWriter.h"
#include "recordings/MovieWriterInput.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMutex>

#include <atomic>

namespace {
// 0 means that no status item window is known. The ID lies outside State, and resetForTesting()
// leaves it as it is.
std::atomic<quint32> g_statusItemWindowID{0};

// The fields may be touched only while the lock is held. The mutex is not recursive: code that
// holds it must use the fields directly, because calling one of the accessors would lock it again
// and hang.
struct State
{
    QMutex lock;
    std::optional<ShareableContent> availableContent;
    std::optional<ShareableDisplay> screen;
    QRectF screenArea;
    std::optional<StreamType> streamType;
    std::optional<ContentFilter> filter;
    QList<ShareableApplication> excludedApps;
    QList<ShareableWindow> exceptWindows;
    std::shared_ptr<CaptureStream> stream;
    std::optional<QDateTime> startTime;
    std::optional<MediaTime> sessionStartPTS;
    std::optional<MediaTime> lastVideoPTS;
    std::shared_ptr<MovieWriter> writer;
    std::shared_ptr<MovieWriterInput> videoInput;
    std::shared_ptr<MovieWriterInput> micInput;
    std::shared_ptr<MovieWriterInput> systemAudioInput;
    std::optional<QString> filePath;
    std::shared_ptr<AudioRecordStream> audioEngine;
    // The finished pauses, added to whatever setTimeOffset() last stored; a pause still running is
    // not in it yet.
    MediaTime timeOffset;
    // When the running pause began; empty while not paused.
    std::optional<QDateTime> pauseDate;
};

State& state()
{
    static State instance;
    return instance;
}

// Atomics let these flags be read without waiting for the lock. g_isPaused is still written under
// it in pauseRecording() and setTimeOffset(), because it has to agree with pauseDate and
// timeOffset.
std::atomic<bool> g_recordingStarted{false};
std::atomic<bool> g_isSessionStarted{false};
std::atomic<bool> g_hasMicAudio{false};
std::atomic<bool> g_shouldAdjustVolume{false};
std::atomic<bool> g_isPaused{false};
} // namespace

SerialQueue& SCContext::sampleQueue()
{
    // One queue for all callers, made on the first call, so that work put on it from different
    // places runs in order.
    static SerialQueue queue(QStringLiteral("com.halvex.OrvaneMacOSX.sck.samples"));
    return queue;
}

void SCContext::updateAvailableContent(std::function<void(RecordResult)> completion)
{
    // The marks of the last recording are cleared at once, before the fetch begins. The completion
    // runs inside the background task, not on the caller's thread.
    setStartTime(std::nullopt);
    g_recordingStarted = false;
    Dispatch::background([completion] {
        QString error;
        std::optional<ShareableContent> content = ShareableContent::current({}, &error);
        // Stored before the completion runs, so that it can already use the lookups. A failed
        // fetch is stored too: the old content is dropped and the lookups find nothing.
        setAvailableContent(content);
        if (!completion)
            return;
        if (content)
            completion(RecordResult::success());
        else if (error.isEmpty())
            completion(RecordResult::failure(QStringLiteral("Needs to be at least one display connected!")));
        else
            completion(RecordResult::failure(error));
    });
}

std::optional<ShareableContent> SCContext::availableContent()
{
    QMutexLocker locker(&state().lock);
    return state().availableContent;
}

void SCContext::setAvailableContent(std::optional<ShareableContent> content)
{
    QMutexLocker locker(&state().lock);
    state().availableContent = std::move(content);
}

std::optional<ShareableDisplay> SCContext::getSCDisplay(quint32 displayID)
{
    const auto content = availableContent();
    if (!content)
        return std::nullopt;
    for (const ShareableDisplay& display : content->displays)
        if (display.displayID == displayID)
            return display;
    return std::nullopt;
}

std::optional<ShareableDisplay> SCContext::getSCDisplayWithMouse()
{
    const auto content = availableContent();
    if (!content || content->displays.isEmpty())
        return std::nullopt;
    // Only under X11 is the pointer's global position relied on; elsewhere the first display
    // stands in. A pointer outside every frame gives nullopt here, not the first display.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return getSCDisplayAt(QCursor::pos());
    return content->displays.first();
}

std::optional<ShareableDisplay> SCContext::getSCDisplayAt(const QPoint& point)
{
    const auto content = availableContent();
    if (!content)
        return std::nullopt;
    // Where frames overlap, as with mirrored displays, the first one listed wins.
    for (const ShareableDisplay& display : content->displays)
        if (display.frame.contains(point))
            return display;
    return std::nullopt;
}

QList<ShareableWindow> SCContext::getSelfWindows()
{
    const auto content = availableContent();
    QList<ShareableWindow> windows;
    if (!content)
        return windows;
    const qint64 self = QCoreApplication::applicationPid();
    const quint32 statusItem = statusItemWindowID();
    // The status item's window is matched by ID alone, whichever process owns it, and the ID is
    // tested against 0 first because that means unset. The others need both process and title: the
    // process alone would take in the app's remaining windows, the title alone another program's
    // window of the same name.
    for (const ShareableWindow& window : content->windows)
        if ((statusItem && window.windowID == statusItem) ||
            (window.pid == self &&
             (window.title == mousePointerTitle || window.title == statusBartTitle ||
              window.title == floatingCameraTitle || window.title == annotateCanvasTitle)))
            windows.append(window);
    return windows;
}

void SCContext::setStatusItemWindowID(quint32 windowID)
{
    g_statusItemWindowID = windowID;
}

quint32 SCContext::statusItemWindowID()
{
    return g_statusItemWindowID.load();
}

std::optional<ShareableDisplay> SCContext::screen()
{
    QMutexLocker locker(&state().lock);
    return state().screen;
}

void SCContext::setScreen(std::optional<ShareableDisplay> display)
{
    QMutexLocker locker(&state().lock);
    state().screen = std::move(display);
}

QRectF SCContext::screenArea()
{
    QMutexLocker locker(&state().lock);
    return state().screenArea;
}

void SCContext::setScreenArea(const QRectF& area)
{
    QMutexLocker locker(&state().lock);
    state().screenArea = area;
}

std::optional<StreamType> SCContext::streamType()
{
    QMutexLocker locker(&state().lock);
    return state().streamType;
}

void SCContext::setStreamType(std::optional<StreamType> type)
{
    QMutexLocker locker(&state().lock);
    state().streamType = type;
}

std::optional<ContentFilter> SCContext::filter()
{
    QMutexLocker locker(&state().lock);
    return state().filter;
}

QList<ShareableApplication> SCContext::excludedApps()
{
    QMutexLocker locker(&state().lock);
    return state().excludedApps;
}

QList<ShareableWindow> SCContext::exceptWindows()
{
    QMutexLocker locker(&state().lock);
    return state().exceptWindows;
}

void SCContext::setFilter(std::optional<ContentFilter> filter, QList<ShareableApplication> excluded,
                          QList<ShareableWindow> exceptions)
{
    // The filter and its two lists change under one lock, so no reader meets a half-replaced set
    // within a single access.
    QMutexLocker locker(&state().lock);
    state().filter = std::move(filter);
    state().excludedApps = std::move(excluded);
    state().exceptWindows = std::move(exceptions);
}

void SCContext::refreshFilterForNewSelfWindows()
{
    const auto running = stream();
    const auto type = streamType();
    // The filter built below starts from a display, so it fits only streams that record a display
    // or an area of one.
    if (!running || !type || (*type != StreamType::display && *type != StreamType::area) ||
        VeskPreferences::recordKivraWindowsEnabled())
        return;
    // Held weakly, so that the task doesn't keep a stopped stream alive while the content is
    // fetched.
    std::weak_ptr<CaptureStream> weakStream = running;
    Dispatch::background([weakStream] {
        QString error;
        auto content = ShareableContent::current({}, &error);
        if (!content) {
            Log::info(QStringLiteral("[sc] Error: failed to refresh available content: ") +
                      (error.isEmpty() ? QStringLiteral("unknown") : error));
            return;
        }
        setAvailableContent(content);
        const QList<ShareableWindow> selfWindows = getSelfWindows();
        const auto display = screen();
        if (selfWindows.isEmpty() || !display)
            return;
        QList<ShareableWindow> exceptions = exceptWindows();
        QList<ShareableWindow> added;
        for (const ShareableWindow& window : selfWindows) {
            // Windows are compared by ID, as titles may repeat. With 7 already excepted and 7 and
            // 9 found, only 9 is added; when nothing is new, the stream is left alone. Entries
            // whose windows have closed stay in the list.
            const bool known =
                std::any_of(exceptions.begin(), exceptions.end(),
                            [&](const ShareableWindow& other) { return other.windowID == window.windowID; });
            if (!known)
                added.append(window);
        }
        if (added.isEmpty())
            return;
        exceptions.append(added);
        const auto previous = filter();
        // The excluded applications and the menu bar choice are carried over, so that only the
        // window exceptions change; without an earlier filter the menu bar is left out.
        ContentFilter next{*display, excludedApps(), exceptions, previous ? previous->includeMenuBar : false};
        // Stored before the stream takes it over, so that a further refresh already counts these
        // windows as known.
        setFilter(next, next.excludedApplications, exceptions);
        auto target = weakStream.lock();
        if (!target)
            return;
        QStringList titles;
        for (const ShareableWindow& window : added)
            titles.append(window.title);
        // The titles are captured by value, because the callback may run after this task has
        // ended.
        target->updateContentFilter(next, [titles](std::optional<PlatformError> failure) {
            if (failure)
                Log::info(QStringLiteral("[sc] Error: failed to update content filter: ") +
                          failure->localizedDescription());
            else
                Log::info(QStringLiteral("[sc] content filter updated for new self windows: ") +
                          titles.join(QStringLiteral(", ")));
        });
    });
}

QColor SCContext::getBackgroundColor()
{
    const QString name = UserDefaults::standard().stringForKey(QStringLiteral("background"));
    // A name in this table wins over the user's own colour; "wallpaper" stands for no single
    // colour and gives black.
    static const QHash<QString, QColor> named = {
        {QStringLiteral("wallpaper"), Qt::black},        {QStringLiteral("black"), Qt::black},
        {QStringLiteral("clear"), Qt::transparent},      {QStringLiteral("white"), Qt::white},
        {QStringLiteral("gray"), QColor(142, 142, 147)}, {QStringLiteral("yellow"), QColor(255, 204, 0)},
        {QStringLiteral("orange"), QColor(255, 149, 0)}, {QStringLiteral("green"), QColor(52, 199, 89)},
        {QStringLiteral("blue"), QColor(0, 122, 255)},   {QStringLiteral("red"), QColor(255, 59, 48)}};
    if (named.contains(name))
        return named.value(name);
    // Any other name, an unset one included, leads to the user's colour: "#336699" gives (51, 102,
    // 153). Text that QColor can't read gives black.
    const QString custom = UserDefaults::standard().stringForKey(QStringLiteral("userColor"));
    const QColor color = QColor::fromString(custom);
    return color.isValid() ? color : QColor(Qt::black);
}

std::shared_ptr<CaptureStream> SCContext::stream()
{
    QMutexLocker locker(&state().lock);
    return state().stream;
}

void SCContext::setStream(std::shared_ptr<CaptureStream> stream)
{
    QMutexLocker locker(&state().lock);
    state().stream = std::move(stream);
}

std::optional<QDateTime> SCContext::startTime()
{
    QMutexLocker locker(&state().lock);
    return state().startTime;
}

void SCContext::setStartTime(std::optional<QDateTime> time)
{
    QMutexLocker locker(&state().lock);
    state().startTime = std::move(time);
}

bool SCContext::recordingStarted()
{
    return g_recordingStarted.load();
}

void SCContext::setRecordingStarted(bool started)
{
    // Set before the notification is posted, so that observers already read true. Each call with
    // true posts again, even if the flag was set; false clears it silently.
    g_recordingStarted = started;
    if (!started)
        return;
    Log::info(QStringLiteral("[sc] recording started"));
    NotificationCenter::defaultCenter().postOnMainThread(didStartRecordingNotification);
}

bool SCContext::isSessionStarted()
{
    return g_isSessionStarted.load();
}

void SCContext::setIsSessionStarted(bool started)
{
    g_isSessionStarted = started;
}

std::optional<MediaTime> SCContext::sessionStartPTS()
{
    QMutexLocker locker(&state().lock);
    return state().sessionStartPTS;
}

void SCContext::setSessionStartPTS(std::optional<MediaTime> time)
{
    QMutexLocker locker(&state().lock);
    state().sessionStartPTS = time;
}

std::optional<MediaTime> SCContext::lastVideoPTS()
{
    QMutexLocker locker(&state().lock);
    return state().lastVideoPTS;
}

void SCContext::setLastVideoPTS(std::optional<MediaTime> time)
{
    QMutexLocker locker(&state().lock);
    state().lastVideoPTS = time;
}

bool SCContext::hasMicAudio()
{
    return g_hasMicAudio.load();
}

void SCContext::setHasMicAudio(bool has)
{
    g_hasMicAudio = has;
}

bool SCContext::shouldAdjustVolume()
{
    return g_shouldAdjustVolume.load();
}

void SCContext::setShouldAdjustVolume(bool adjust)
{
    g_shouldAdjustVolume = adjust;
}

std::shared_ptr<MovieWriter> SCContext::assetWriter()
{
    QMutexLocker locker(&state().lock);
    return state().writer;
}

std::shared_ptr<MovieWriterInput> SCContext::videoInput()
{
    QMutexLocker locker(&state().lock);
    return state().videoInput;
}

std::shared_ptr<MovieWriterInput> SCContext::systemAudioInput()
{
    QMutexLocker locker(&state().lock);
    return state().systemAudioInput;
}

std::shared_ptr<MovieWriterInput> SCContext::micInput()
{
    QMutexLocker locker(&state().lock);
    return state().micInput;
}

void SCContext::setWriter(std::shared_ptr<MovieWriter> writer, std::shared_ptr<MovieWriterInput> video,
                          std::shared_ptr<MovieWriterInput> mic,
                          std::shared_ptr<MovieWriterInput> systemAudio)
{
    // The writer and its inputs are replaced together, so that no input of an earlier writer stays
    // beside a new one. A null argument clears its place.
    QMutexLocker locker(&state().lock);
    state().writer = std::move(writer);
    state().videoInput = std::move(video);
    state().micInput = std::move(mic);
    state().systemAudioInput = std::move(systemAudio);
}

std::optional<QString> SCContext::filePath()
{
    QMutexLocker locker(&state().lock);
    return state().filePath;
}

void SCContext::setFilePath(std::optional<QString> path)
{
    QMutexLocker locker(&state().lock);
    state().filePath = std::move(path);
}

QString SCContext::getFilePath()
{
    // The result has no extension; reserveFilePath() adds the suffix and any number.
    const QString directory = UserDefaults::standard().stringForKey(QStringLiteral("saveDirectory"));
    // The English locale keeps the name the same whatever the user's language: 14:05:09 is written
    // as 02.05.09 PM.
    const QString date =
        QLocale(QLocale::English)
            .toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd 'at' hh.mm.ss AP"));
    // The upload names' branding: a screen recording is a Kivra recording.
    QString name = QStringLiteral("Screen Recording %1").arg(date);
    name.replace(QStringLiteral("Screen Recording"), QStringLiteral("Kivra Recording"));
    return directory + QLatin1Char('/') + name;
}

QString SCContext::reserveFilePath(const QString& base, const QString& suffix)
{
    // The folder must exist first, or every attempt to create the file below would fail.
    QDir().mkpath(QFileInfo(base).absolutePath());
    QString path = base + suffix;
    // NewOnly creates the file and fails if it exists, so testing and claiming a name are one step
    // and two callers can't get the same one. The empty file stays behind as the claim. For base
    // "a" and suffix ".mp4" it tries "a.mp4", then "a 2.mp4" and so on up to "a 99.mp4"; any
    // failure to open counts as taken.
    for (int n = 2; n <= 100; ++n) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        path = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix);
    }
    Log::warning(QStringLiteral("[re] no free name beside ") + path);
    return path;
}

std::shared_ptr<AudioRecordStream> SCContext::audioEngine()
{
    QMutexLocker locker(&state().lock);
    return state().audioEngine;
}

void SCContext::setAudioEngine(std::shared_ptr<AudioRecordStream> engine)
{
    QMutexLocker locker(&state().lock);
    state().audioEngine = std::move(engine);
}

void SCContext::retireAudioEngine(std::shared_ptr<AudioRecordStream> engine)
{
    // Hands the caller's share over for retirement. The engine stored in the state is not cleared
    // here; that takes setAudioEngine().
    if (engine)
        AudioRecordStream::retire(std::move(engine));
}

QList<CaptureDevice> SCContext::getMicrophones()
{
    return AudioDevices::microphones();
}

MicLevelMeter& SCContext::micLevelMeter()
{
    static MicLevelMeter meter;
    return meter;
}

bool SCContext::isPaused()
{
    return g_isPaused.load();
}

void SCContext::pauseRecording()
{
    // Works as a switch: one call begins a pause, the next ends it. The lock spans the test and
    // the change, so that two calls at once can't both begin one.
    QMutexLocker locker(&state().lock);
    if (!g_isPaused.load()) {
        g_isPaused = true;
        state().pauseDate = QDateTime::currentDateTimeUtc();
        return;
    }
    if (state().pauseDate) {
        // Milliseconds become microseconds: a pause of 2.5 s adds 2,500,000, and a later one of 1
        // s brings the offset to 3.5 s.
        const qint64 pausedUs = state().pauseDate->msecsTo(QDateTime::currentDateTimeUtc()) * 1000;
        state().timeOffset = state().timeOffset + MediaTime::fromMicroseconds(pausedUs);
        state().pauseDate.reset();
    }
    // Cleared only after the offset has grown, so that a thread that sees the recording resumed
    // also gets the new offset from timeOffset().
    g_isPaused = false;
}

MediaTime SCContext::timeOffset()
{
    QMutexLocker locker(&state().lock);
    return state().timeOffset;
}

void SCContext::setTimeOffset(MediaTime offset)
{
    // Also ends a running pause, whose length is dropped instead of being added to the new offset.
    QMutexLocker locker(&state().lock);
    state().timeOffset = offset;
    state().pauseDate.reset();
    g_isPaused = false;
}

std::optional<SampleBuffer> SCContext::retimeSampleBuffer(const SampleBuffer& buffer, MediaTime offset)
{
    // A time without a positive timescale can't be placed on the timeline, so the caller gets
    // nothing to write.
    if (buffer.presentationTime.timescale <= 0)
        return std::nullopt;
    // Only the presentation time of the copy moves: with 2.5 s paused, a sample at 10 s lands at
    // 7.5 s, which closes the gap. The caller's buffer is unchanged.
    SampleBuffer moved = buffer;
    moved.presentationTime = buffer.presentationTime - offset;
    return moved;
}

void SCContext::resetForTesting()
{
    {
        QMutexLocker locker(&state().lock);
        State& s = state();
        s.availableContent.reset();
        s.screen.reset();
        s.screenArea = {};
        s.streamType.reset();
        s.filter.reset();
        s.excludedApps.clear();
        s.exceptWindows.clear();
        // If this was the last reference, the stream is destroyed while the lock is held, so its
        // destructor must not call the accessors; the same goes for the writer, its inputs and the
        // audio engine.
        s.stream.reset();
        s.startTime.reset();
        s.sessionStartPTS.reset();
        s.lastVideoPTS.reset();
        s.writer.reset();
        s.videoInput.reset();
        s.micInput.reset();
        s.systemAudioInput.reset();
        s.filePath.reset();
        s.audioEngine.reset();
        s.timeOffset = {};
        s.pauseDate.reset();
    }
    // Written directly once the lock is released; no notification is posted.
    g_recordingStarted = false;
    g_isSessionStarted = false;
    g_hasMicAudio = false;
    g_shouldAdjustVolume = false;
    g_isPaused = false;
}
