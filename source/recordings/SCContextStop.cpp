/*
 * Ends a recording, keeping the movie or discarding it. Both ways release the display on the main
 * thread, then stop the capture in the background and let go of the stream before the writer is
 * finished or cancelled. That order matters, because stopping the capture also tells the writer
 * where the picture ends.
 */
#include "recordings/SCContext.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/AudioRecordStream.h"
#include "recordings/MousePointerWindow.h"
#include "recordings/MovieWriter.h"
#include "recordings/RecordSCK.h"
#include "recordings/SleepPreventer.h"

#include <QFile>

namespace {
void letGoOfTheDisplay()
{
    Dispatch::onMainThread([] {
        SleepPreventer::allowSleep();
        if (MousePointerWindow::exists())
            MousePointerWindow::instance()->hide();
    });
}
} // namespace

void SCContext::stopCapture()
{
    setLastVideoPTS(std::nullopt);
    if (auto engine = audioEngine()) {
        engine->removeTap();
        engine->stop();
    }
    if (auto running = stream())
        running->stopCapture({});
    // Nothing of the stream or the tap runs any more once these return.
    sampleQueue().sync([] {}, 10000);
    if (auto engine = RecordSCK::activeRecorder()) {
        engine->waitForMicTap();
        engine->logFrameCounts();
        // The picture lasts until the last screen buffer, changed or not.
        const std::optional<MediaTime> end = engine->videoEndTime();
        // Must come before finishWriting, which both needs the session's end and closes the file.
        // The microphone track is closed at the same time, so sound and picture end together. With
        // no end time, neither is done.
        if (const std::shared_ptr<MovieWriter> writer = assetWriter(); writer && end)
            writer->endSessionAtSourceTime(*end);
        if (end)
            engine->closeMicTrack(*end);
    }
}

void SCContext::stopRecordingWithCompletion(StopCompletion completion)
{
    letGoOfTheDisplay();
    Dispatch::background([completion] {
        stopCapture();
        // Only after stopCapture, which fetches the stream from the shared state to stop it.
        setStream(nullptr);
        const std::shared_ptr<MovieWriter> writer = assetWriter();
        if (!writer) {
            if (completion)
                completion();
            return;
        }
        // The callback holds the writer itself, so its status and error can still be read even if
        // the shared state has moved on to another writer.
        writer->finishWriting([writer, completion] {
            if (writer->status() == MovieWriter::Status::completed)
                Log::info(QStringLiteral("[sc] movie finished: ") + writer->outputPath());
            else if (const auto error = writer->error())
                Log::error(QStringLiteral("[sc] movie not finished: ") + error->description);
            if (completion)
                completion();
        });
    });
}

void SCContext::cancelRecordingWithCompletion(StopCompletion completion)
{
    letGoOfTheDisplay();
    Dispatch::background([completion] {
        stopCapture();
        setStream(nullptr);
        // Without a writer there may still be a file, since reserving a path creates it empty; it
        // is removed here.
        if (const std::shared_ptr<MovieWriter> writer = assetWriter())
            writer->cancelWriting();
        else if (const auto path = filePath())
            QFile::remove(*path);
        if (completion)
            completion();
    });
}
