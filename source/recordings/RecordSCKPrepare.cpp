/*
 * Turns a kind of recording and an optional display into a running capture. Preparation copies the
 * preferences into the engine and the defaults, then puts the stream type, screen and content
 * filter into SCContext. startCapture builds on that shared state: the stream configuration is
 * worked out from SCContext's type, screen and area, so these have to be set first. Stream and
 * writer are then made together, the outputs are attached and the stream is started. Failures come
 * back as a RecordResult with a message, and once the stream exists they also take down what was
 * built.
 */
#include "recordings/RecordSCK.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/Logger.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/AudioDevices.h"
#include "recordings/MicLevelMeter.h"
#include "recordings/MovieWriter.h"
#include "recordings/RecordingErrors.h"
#include "recordings/SCContext.h"
#include "recordings/SleepPreventer.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace {
void writeDefault(const QString& key, const QVariant& value)
{
    UserDefaults::standard().setObject(key, value);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// Runs the blocking overload on a background thread and holds the recorder by shared pointer until
// it is done, so the recorder must already be owned by one. The completion handler may be empty;
// it is called on that background thread, so a caller that touches the interface has to switch to
// the main thread itself.
void RecordSCK::prepRecord(const QString& kind, std::optional<ShareableDisplay> display,
                           std::function<void(RecordResult)> completionHandler)
{
    std::shared_ptr<RecordSCK> self = shared_from_this();
    Dispatch::background([self, kind, display, completionHandler] {
        const RecordResult result = self->prepRecord(kind, display);
        if (completionHandler)
            completionHandler(result);
    });
}

// Does the whole preparation on the calling thread and returns only after startCapture has
// succeeded or failed. An unknown kind is refused before any setting or shared state is changed.
RecordResult RecordSCK::prepRecord(const QString& kind, std::optional<ShareableDisplay> display)
{
    // 1. Kind.
    const std::optional<StreamType> type = streamTypeFromKind(kind);
    if (!type)
        return RecordResult::failure(QStringLiteral("[re] we don't even know what to record"));
    SCContext::setStreamType(type);

    // 2. Settings into the engine and the defaults.
    m_highlightMouse = VeskPreferences::shouldHighlightClicksOnRecordings();
    m_hideDesktopFiles = VeskPreferences::shouldHideDesktopIcons();
    writeDefault(QStringLiteral("saveDirectory"), m_saveDirectory);
    writeDefault(QStringLiteral("audioFormat"), QStringLiteral("mp3"));
    writeDefault(QStringLiteral("videoFormat"), QStringLiteral("mp4"));
    bool recordMic = false;
    // Microphone and computer sound both depend on the HD preference: with HD off, recordMic stays
    // false here and m_recordSA becomes false below, whatever the sound preferences say.
    if (VeskPreferences::shouldRecordInHD()) {
        recordMic = VeskPreferences::shouldRecordWithSound();
        // Microphone access counts as granted while a sound server answers.
        if (recordMic && !AudioDevices::serverAnswers())
            recordMic = false;
    }
    m_recordMic = recordMic;
    writeDefault(QStringLiteral("recordMic"), recordMic);
    m_isMicMuted = false;
    setActiveRecorder(shared_from_this());
    m_recordSA = VeskPreferences::systemAudioEnabled() && VeskPreferences::shouldRecordInHD();
    writeDefault(QStringLiteral("recordSA"), m_recordSA.load());
    // The preferences keep the device's id, while the default written here is its display name. If
    // the last device is not among the microphones now, the name is written empty.
    QString micName;
    const QString lastAudioID = VeskPreferences::lastAudioID();
    for (const CaptureDevice& device : SCContext::getMicrophones())
        if (device.uniqueId == lastAudioID) {
            micName = device.localizedName;
            break;
        }
    writeDefault(QStringLiteral("micDevice"), micName);

    // 3. Content.
    const std::optional<ShareableContent> content = SCContext::availableContent();
    if (!content) {
        // Takes back the type set in step 1, so this exit does not leave a kind of recording set
        // that did not start.
        SCContext::setStreamType(std::nullopt);
        return RecordResult::failure(QStringLiteral("[re] no content"));
    }
    Log::info(QStringLiteral("[re] screens: %1").arg(content->displays.size()));

    // 4. Display.
    if (!display) {
        if (content->displays.isEmpty()) {
            SCContext::setStreamType(std::nullopt);
            return RecordResult::failure(QStringLiteral("[re] no screens"));
        }
        SCContext::setScreen(content->displays.first());
        Log::info(QStringLiteral("[re] default screen: %1").arg(content->displays.first().name));
    } else {
        // The caller's display may be out of date, so it is looked up in the fresh content and the
        // fresh entry is stored. Without a match SCContext's screen becomes empty.
        std::optional<ShareableDisplay> found;
        for (const ShareableDisplay& candidate : content->displays)
            if (candidate == *display) {
                found = candidate;
                break;
            }
        SCContext::setScreen(found);
    }
    // With no screen stored, the display under the pointer becomes the filter's target, but
    // SCContext's screen stays empty. makeStreamConfiguration makes the same fallback for the
    // size, except for an area, which needs a stored screen and otherwise ends the start with a
    // failure.
    std::optional<ShareableDisplay> target = SCContext::screen();
    if (!target)
        target = SCContext::getSCDisplayWithMouse();
    if (!target)
        return RecordResult::failure(QStringLiteral("[re] no screens"));

    // 5. Candidate lists. The pointer highlight is one of the own overlay
    // windows; a desktop without desktop-icon windows has nothing more to hide.
    const QList<ShareableWindow> selfWindows = SCContext::getSelfWindows();
    QList<ShareableWindow> pointerWindows;
    for (const ShareableWindow& window : selfWindows)
        if (window.title == SCContext::mousePointerTitle)
            pointerWindows.append(window);

    // 6. Filter.
    ContentFilter filter;
    filter.display = *target;
    // This branch carries over the menu bar choice of the previous filter and the two lists
    // SCContext already holds. The exclusion of the own process and the saving of the area happen
    // only in the other branch.
    if (VeskPreferences::recordKivraWindowsEnabled()) {
        const std::optional<ContentFilter> previous = SCContext::filter();
        filter.includeMenuBar = previous ? previous->includeMenuBar : m_includeMenuBar;
        SCContext::setFilter(filter, SCContext::excludedApps(), SCContext::exceptWindows());
    } else {
        QList<ShareableApplication> excluded;
        // The recorder's own application is recognised by process id, so another program with the
        // same name is not excluded.
        const qint64 self = QCoreApplication::applicationPid();
        for (const ShareableApplication& app : content->applications)
            if (app.pid == self)
                excluded.append(app);
        // The saved map holds the target display as its only key, with the area in the coordinates
        // of screenArea, that is, before the vertical flip made in makeStreamConfiguration.
        if (*type == StreamType::area) {
            const QRectF area = SCContext::screenArea();
            writeDefault(QStringLiteral("savedArea"),
                         QVariantMap{{target->name, QVariantMap{{QStringLiteral("x"), area.x()},
                                                                {QStringLiteral("y"), area.y()},
                                                                {QStringLiteral("width"), area.width()},
                                                                {QStringLiteral("height"), area.height()}}}});
        }
        // Window exceptions are collected for display and area recordings only; the other kinds
        // pass an empty list.
        QList<ShareableWindow> exceptions;
        if (*type == StreamType::display || *type == StreamType::area) {
            if (m_hideSelf)
                exceptions.append(selfWindows);
            if (m_highlightMouse)
                exceptions.append(pointerWindows);
        }
        filter.excludedApplications = excluded;
        filter.exceptingWindows = exceptions;
        filter.includeMenuBar = m_includeMenuBar;
        SCContext::setFilter(filter, excluded, exceptions);
    }
    // Sound has no use for the window lists, so the filter is stored a second time with both
    // empty, replacing what either branch above stored. The display stays in the filter.
    if (*type == StreamType::audio) {
        filter.excludedApplications.clear();
        filter.exceptingWindows.clear();
        SCContext::setFilter(filter, {}, {});
    }
    Log::info(QStringLiteral("[re] filter: ") + filter.description());

    // 7. A new recording starts from the same state.
    m_isFirstVideoBufferDelivered = false;
    // These flags let the first buffer of each kind be logged once per recording, so they have to
    // be cleared before the stream can deliver.
    m_isFirstAudioBufferDelivered = false;
    m_isFirstMicBufferDelivered = false;
    {
        // The microphone track fields are cleared as one group under their lock, so a thread that
        // takes the same lock does not see a mix of old and new. This lock is released before the
        // switch lock is taken below; the two are not held together here.
        QMutexLocker locker(&m_micTrackLock);
        m_micReferenceFormat.reset();
        m_micConverterInput.reset();
        m_micTrackEndPTS.reset();
        m_isFeedingMicSilence = false;
    }
    SCContext::micLevelMeter().reset();
    {
        QMutexLocker locker(&m_micSwitchLock);
        m_micSwitchSilenceDeadline = 0;
    }
    m_micTapRetryCount = 0;
    m_isMicStreamOutputAdded = false;

    // 8. Microphone.
    if (m_recordMic)
        prepareMicRecording();

    // 9. Start.
    return startCapture(*SCContext::filter());
}

// Builds the configuration from SCContext's type, screen and area, and returns nothing when a
// display is needed but none is found. For audio no size is set here, so the defaults of
// StreamConfiguration go on to updateVideoSize.
std::optional<StreamConfiguration> RecordSCK::makeStreamConfiguration(const ContentFilter& filter)
{
    StreamConfiguration configuration;
    configuration.excludesCurrentProcessAudio = true;
    const std::optional<StreamType> type = SCContext::streamType();
    if (type != StreamType::audio) {
        const std::optional<ShareableDisplay> display =
            SCContext::screen() ? SCContext::screen() : SCContext::getSCDisplayWithMouse();
        if (!display)
            return std::nullopt;
        // X11 has one pixel per point.
        const int k = 1;
        configuration.width = display->frame.width() * k;
        configuration.height = display->frame.height() * k;
        configuration.showsCursor = m_showMouse;
    }
    // An audio recording captures sound even when the computer-sound setting is off, since it has
    // nothing else to record.
    configuration.capturesAudio = type == StreamType::audio || m_recordSA;
    configuration.frameRate = m_frameRate;
    if (type == StreamType::area) {
        const std::optional<ShareableDisplay> display = SCContext::screen();
        if (!display)
            return std::nullopt;
        const QRectF area = SCContext::screenArea();
        // The area comes with its origin at the bottom left; the grab wants the top left.
        const QRectF source(area.x(), display->frame.height() - area.y() - area.height(), area.width(),
                            area.height());
        // On a display 1080 high, an area with y 200 and height 300 starts at 1080 - 200 - 300 =
        // 580 from the top. Aligning grows the rectangle outward to whole pixels: x 10.5 with
        // width 100 becomes x 10 with width 101. An area touching the display's edge therefore
        // still has to pass the bounds check in startCapture after this growth.
        configuration.sourceRect = source.toAlignedRect();
        configuration.width = int(source.width());
        configuration.height = int(source.height());
    }
    Q_UNUSED(filter);
    // Replaces width and height with the output size but leaves sourceRect alone, so the size of
    // the movie can differ from the size of the grabbed part.
    updateVideoSize(configuration);
    return configuration;
}

// Derives the output size from the quality setting, keeping the aspect ratio when the height is
// capped. Areas are capped at 1080 for quality 0, 720 for 1 and 2160 otherwise; the other kinds at
// 1080 for 0, 2160 for 3 and 720 otherwise. A display of 3440x1440 at quality 0 becomes 2580x1080.
// Smaller sources are not enlarged, apart from the rounding to even numbers at the end.
void RecordSCK::updateVideoSize(StreamConfiguration& configuration)
{
    const int q = VeskPreferences::recordVideoQuality();
    qint64 w = 0;
    qint64 h = 0;
    if (SCContext::streamType() == StreamType::area) {
        const QRectF area = SCContext::screenArea();
        const double s = 1.0;
        Log::info(QStringLiteral("[re] scale: %1 quality: %2").arg(s).arg(q));
        // The scale is 1.0, so k is 1 for either value of m_highRes and pw and ph are the area's
        // size rounded down.
        const int k = m_highRes == 2 ? int(s) : 1;
        const qint64 pw = qint64(std::floor(area.width() * k));
        const qint64 ph = qint64(std::floor(area.height() * k));
        // The fallback ratio avoids a division by zero; a height of zero still gives a zero size,
        // which startCapture refuses.
        const double ratio = area.height() > 0 ? area.width() / area.height() : 1.0;
        if (q == 0 || q == 1) {
            const double cap = q == 0 ? 1080.0 : 720.0;
            const double height = std::min(area.height(), cap);
            h = qint64(std::floor(height));
            w = qint64(std::floor(ratio * height));
        } else if (ph < 2161) {
            w = pw;
            h = ph;
        } else {
            h = 2160;
            w = qint64(std::floor(ratio * 2160));
        }
    } else {
        const qint64 cw = configuration.width;
        const qint64 ch = configuration.height;
        const double ratio = ch > 0 ? double(cw) / double(ch) : 1.0;
        if (q == 0) {
            h = std::min<qint64>(ch, 1080);
            w = qint64(std::floor(ratio * double(h)));
        } else if (q == 3) {
            // A height of exactly 2160 is kept as it is. At 5120x2880 the height is capped and the
            // width follows, giving 3840x2160.
            if (ch < 2161) {
                w = cw;
                h = ch;
            } else {
                h = 2160;
                w = qint64(std::floor(ratio * 2160));
            }
        } else {
            h = std::min<qint64>(ch, 720);
            w = qint64(std::floor(ratio * double(h)));
        }
    }
    // Both sides are rounded up to even numbers, so 801x601 becomes 802x602. Zero and negative
    // sizes skip the loops and are left for startCapture to refuse.
    while (w > 0 && w % 2 != 0)
        ++w;
    while (h > 0 && h % 2 != 0)
        ++h;
    configuration.width = int(w);
    configuration.height = int(h);
    Log::info(QStringLiteral("[re] updated conf: %1x%2").arg(w).arg(h));
}

// Checks the configuration before anything is built, so the early returns have nothing to undo.
// From the moment the stream exists, each failure goes through abandon instead.
RecordResult RecordSCK::startCapture(const ContentFilter& filter)
{
    // Clears the pause shift of an earlier recording; otherwise the sample handler would move the
    // new buffers by it.
    SCContext::setTimeOffset(MediaTime{0, 0});
    const std::optional<StreamConfiguration> configuration = makeStreamConfiguration(filter);
    if (!configuration)
        return RecordResult::failure(QStringLiteral("[re] no backingScaleFactor"));
    const std::optional<StreamType> type = SCContext::streamType();
    if (type == StreamType::area) {
        // The area is relative to its display, so the bounds start at (0, 0) wherever the display
        // lies on the desktop. An area that sticks out is refused, not clipped.
        const QRect displayRect(QPoint(0, 0), filter.display.frame.size());
        if (configuration->sourceRect.isEmpty() || !displayRect.contains(configuration->sourceRect))
            return RecordResult::failure(QStringLiteral("[re] the area is not on the display"));
    }
    // This applies to audio as well, whose size comes from the configuration's defaults.
    if (configuration->width <= 0 || configuration->height <= 0)
        return RecordResult::failure(QStringLiteral("[re] the area is empty"));
    {
        QMutexLocker locker(&m_configurationLock);
        m_streamConfiguration = configuration;
    }

    // Stream and writer are made on the sample queue, so no buffer meets them half made.
    QString writerError;
    std::shared_ptr<RecordSCK> self = shared_from_this();
    SCContext::sampleQueue().sync([&] {
        SCContext::setStream(CaptureStream::make(filter, *configuration, self));
        // initVideo clears the start time, and the first usable frame sets it again. An audio
        // recording skips initVideo, so its clock starts here.
        if (type != StreamType::audio)
            writerError = initVideo(*configuration);
        else
            SCContext::setStartTime(QDateTime::currentDateTime());
    });
    std::shared_ptr<CaptureStream> stream = SCContext::stream();

    // A start that cannot go on leaves nothing behind: no stream, no writer, no file.
    auto abandon = [&](const QString& message) {
        if (stream)
            stream->stopCapture({});
        // With no current stream, the gate in streamDidOutputSampleBuffer turns away buffers that
        // still arrive.
        SCContext::setStream(nullptr);
        if (auto writer = SCContext::assetWriter())
            writer->cancelWriting();
        SCContext::setWriter(nullptr, nullptr, nullptr, nullptr);
        if (auto engine = SCContext::audioEngine()) {
            // The engine is taken out of SCContext before it is retired, so code that asks there
            // afterwards does not pick up an engine being shut down.
            SCContext::setAudioEngine(nullptr);
            SCContext::retireAudioEngine(engine);
        }
        return RecordResult::failure(message);
    };
    if (!writerError.isEmpty()) {
        Logger::common(writerError);
        return abandon(QStringLiteral("[re] cannot write the movie: ") + writerError);
    }

    QString error;
    // The screen output is added for audio too and is required there: handleSystemAudioBuffer
    // waits for a first screen frame before it takes sound.
    if (!stream->addStreamOutput(SampleType::Screen, &SCContext::sampleQueue(), &error)) {
        Logger::common(error);
        return abandon(QStringLiteral("[re] failed to add video stream"));
    }
    Logger::common(QStringLiteral("[re] record sa: ") + boolText(m_recordSA));
    if (m_recordSA) {
        if (!stream->addStreamOutput(SampleType::Audio, &SCContext::sampleQueue(), &error)) {
            Logger::common(error);
            Log::error(QStringLiteral("[re] ") + RecordingErrors::domain(AudioRecordingError::noSA));
            // The recording goes on without the computer's sound.
            AnalyticsReporter::shared().trackError({RecordingErrors::domain(AudioRecordingError::noSA),
                                                    qint64(AudioRecordingError::noSA), error},
                                                   {});
        } else {
            Logger::common(QStringLiteral("[re] sa: successful"));
        }
    }
    Logger::common(QStringLiteral("[re] record mic: ") + boolText(m_recordMic));
    // Volume adjustment is asked for only when both microphone and computer sound are to be
    // recorded.
    SCContext::setShouldAdjustVolume(m_recordMic && m_recordSA);
    Logger::common(QStringLiteral("[re] shouldAdjustVolume: ") + boolText(SCContext::shouldAdjustVolume()));

    std::optional<PlatformError> startError;
    // The handler writes to a local by reference and the result is read straight after, so this
    // relies on startCapture calling it before it returns.
    stream->startCapture([&](std::optional<PlatformError> failure) { startError = failure; });
    if (startError) {
        // The stream's own words reach the user's alert: they name what is
        // missing or who refused.
        Logger::common(QStringLiteral("[re] failed to start stream: ") + startError->localizedDescription());
        return abandon(startError->localizedDescription());
    }

    // The pointer monitor and the sleep lock come last, after the stream has started, so abandon
    // does not need to undo them. Both are set up on the main thread.
    if (type != StreamType::audio)
        Dispatch::onMainThread([self] { self->startGlobalMouseMonitor(); });
    if (m_preventSleep)
        Dispatch::onMainThread(
            [] { SleepPreventer::preventSleep(QStringLiteral("Screen recording in progress")); });
    return RecordResult::success();
}
