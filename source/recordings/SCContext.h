#pragma once

#include "platform/desktop/CaptureDevice.h"
#include "recordings/CaptureStream.h"
#include "recordings/MediaTime.h"
#include "recordings/RecordResult.h"
#include "recordings/RecordSCKTypes.h"
#include "recordings/SampleBuffer.h"
#include "recordings/ShareableContent.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MovieWriter;
class MovieWriterInput;
class AudioRecordStream;
class MicLevelMeter;
class SerialQueue;

// The capture state that outlives one engine: what can be captured, the display
// and area, the filter, the running stream, the movie writer and its inputs,
// the file path and the pause state. Every member is safe on any thread: the
// values that several threads write are held under one lock (taken alone,
// never while a lock of the engine's microphone path is held) or are atomic.
class SCContext
{
public:
    SCContext() = delete;

    // Titles of the application's overlay windows that recordings keep.
    static inline const QString mousePointerTitle = QStringLiteral("Mouse Pointer");
    static inline const QString statusBartTitle = QStringLiteral("KivraStatusItem");
    static inline const QString floatingCameraTitle = QStringLiteral("Kivra Camera");
    static inline const QString annotateCanvasTitle = QStringLiteral("AnnotateCanvasWindow");

    static inline const QString didStartRecordingNotification =
        QStringLiteral("ReroziRAR.reroziRARDidStartRecording");
    static inline const QString didStopRecordingNotification =
        QStringLiteral("ReroziRAR.reroziRARDidStopRecording");

    // The serial queue every stream output is delivered on.
    static SerialQueue& sampleQueue();

    // --- Content, display, area, filter
    // Clears the start time and the started flag, then fetches the content on a
    // background thread; the completion runs there.
    static void updateAvailableContent(std::function<void(RecordResult)> completion);
    static std::optional<ShareableContent> availableContent();
    static void setAvailableContent(std::optional<ShareableContent> content);
    static std::optional<ShareableDisplay> getSCDisplay(quint32 displayID);
    // The display under the pointer; none when the pointer is on no display
    // (the first one when the platform cannot tell where the pointer is).
    static std::optional<ShareableDisplay> getSCDisplayWithMouse();
    // The display whose frame holds the point (top-left coordinates), or none.
    static std::optional<ShareableDisplay> getSCDisplayAt(const QPoint& point);
    // The application's overlay windows that recordings keep: those titled as
    // above, and the status item's window, known by its id.
    static QList<ShareableWindow> getSelfWindows();
    // The status item's top-level window (0: none); its title is the
    // application's name, so it is told apart by its id.
    static void setStatusItemWindowID(quint32 windowID);
    static quint32 statusItemWindowID();
    static std::optional<ShareableDisplay> screen();
    static void setScreen(std::optional<ShareableDisplay> display);
    // Points, origin bottom left, in the display's coordinates.
    static QRectF screenArea();
    static void setScreenArea(const QRectF& area);
    static std::optional<StreamType> streamType();
    static void setStreamType(std::optional<StreamType> type);
    static std::optional<ContentFilter> filter();
    static QList<ShareableApplication> excludedApps();
    static QList<ShareableWindow> exceptWindows();
    static void setFilter(std::optional<ContentFilter> filter, QList<ShareableApplication> excluded,
                          QList<ShareableWindow> exceptions);
    // Adds the application's overlay windows that appeared since the stream
    // started to the running filter.
    static void refreshFilterForNewSelfWindows();
    static QColor getBackgroundColor();

    // --- Stream and recording progress
    static std::shared_ptr<CaptureStream> stream();
    static void setStream(std::shared_ptr<CaptureStream> stream);
    static std::optional<QDateTime> startTime();
    static void setStartTime(std::optional<QDateTime> time);
    static bool recordingStarted();
    // Setting it logs and posts the start notification on the main thread.
    static void setRecordingStarted(bool started);
    static bool isSessionStarted();
    static void setIsSessionStarted(bool started);
    static std::optional<MediaTime> sessionStartPTS();
    static void setSessionStartPTS(std::optional<MediaTime> time);
    static std::optional<MediaTime> lastVideoPTS();
    static void setLastVideoPTS(std::optional<MediaTime> time);
    static bool hasMicAudio();
    static void setHasMicAudio(bool has);
    static bool shouldAdjustVolume();
    static void setShouldAdjustVolume(bool adjust);

    // --- Writer
    static std::shared_ptr<MovieWriter> assetWriter();
    static std::shared_ptr<MovieWriterInput> videoInput();
    static std::shared_ptr<MovieWriterInput> systemAudioInput();
    static std::shared_ptr<MovieWriterInput> micInput();
    static void setWriter(std::shared_ptr<MovieWriter> writer, std::shared_ptr<MovieWriterInput> video,
                          std::shared_ptr<MovieWriterInput> mic,
                          std::shared_ptr<MovieWriterInput> systemAudio);
    static std::optional<QString> filePath();
    static void setFilePath(std::optional<QString> path);
    // "saveDirectory" / "Screen Recording <date>", no extension.
    static QString getFilePath();
    // `base` + `suffix`, or `base` " 2" + `suffix` and so on when that file is
    // there: created empty here, so that two recordings started within one
    // second (two sessions of one user share the folder) never write one file.
    // The last name tried when none can be created.
    static QString reserveFilePath(const QString& base, const QString& suffix);

    // --- Microphone "audio engine": the record stream whose callback is the tap.
    static std::shared_ptr<AudioRecordStream> audioEngine();
    static void setAudioEngine(std::shared_ptr<AudioRecordStream> engine);
    // Stops the engine and keeps it 2 s before letting it go.
    static void retireAudioEngine(std::shared_ptr<AudioRecordStream> engine);
    // The sound server's microphones (id = source name, name = description).
    static QList<CaptureDevice> getMicrophones();
    // The level measurement of the recording's microphone.
    static MicLevelMeter& micLevelMeter();

    // --- Pause
    static bool isPaused();
    static void pauseRecording();
    static MediaTime timeOffset();
    static void setTimeOffset(MediaTime offset);
    // The buffer moved back by the offset; none when it has no time.
    static std::optional<SampleBuffer> retimeSampleBuffer(const SampleBuffer& buffer, MediaTime offset);

    // --- Stop
    using StopCompletion = std::function<void()>;
    // Lets the display sleep, hides the pointer window, stops the capture and
    // finishes the movie; the completion runs when the file is complete.
    static void stopRecordingWithCompletion(StopCompletion completion);
    // The same, discarding the movie.
    static void cancelRecordingWithCompletion(StopCompletion completion);
    // Stops the microphone and the stream and waits until no sample or tap
    // callback runs any more.
    static void stopCapture();

    // --- Export
    // An MP4 beside the movie, streams copied; the microphone track is left out
    // when a microphone input exists and no real microphone sound reached it;
    // with shouldAdjustVolume the microphone is mixed into the system sound. The
    // completion runs once, on a background thread.
    static void exportToMP4WithVideoPath(
        const QString& moviePath,
        std::function<void(std::optional<QUrl>, std::optional<PlatformError>)> completion);
    // Makes exportToMP4WithVideoPath the application's movie export.
    static void installMovieExport();

    // Tests: forgets every recording state.
    static void resetForTesting();
};
