/*
 * Fills frames with random bytes on a thread of its own and posts each one to the serial queue,
 * where the output receives it. addStreamOutput has to come before startCapture, because the
 * thread posts to the queue stored there. stopCapture and the destructor both end the thread
 * through one atomic flag and a join.
 */
#pragma once

// A capture stream that plays a script instead of grabbing the display: noisy
// frames of a fixed size at 15 fps, then, when asked, a stop of its own.

#include "platform/Dispatch.h"
#include "recordings/CaptureStream.h"

#include <atomic>
#include <random>
#include <thread>

// Must be owned by a shared_ptr: play() takes weak_from_this(), which is empty otherwise, and the
// queued tasks would then deliver nothing.
class ScriptedStream : public CaptureStream, public std::enable_shared_from_this<ScriptedStream>
{
public:
    // Stops by itself after that many frames (0: never), with that error.
    ScriptedStream(std::weak_ptr<CaptureStreamOutput> output, int width, int height, int stopAfterFrames = 0,
                   std::optional<PlatformError> stopError = std::nullopt)
        : m_output(std::move(output)), m_width(width), m_height(height), m_stopAfter(stopAfterFrames),
          m_stopError(std::move(stopError))
    {
    }
    // A std::thread destroyed while joinable terminates the program, so the thread is joined
    // first.
    ~ScriptedStream() override { halt(); }

    bool addStreamOutput(SampleType type, SerialQueue* queue, QString* error) override
    {
        if (type != SampleType::Screen) {
            if (error)
                *error = QStringLiteral("scripted streams have no sound");
            return false;
        }
        m_queue = queue;
        return true;
    }
    void startCapture(Completion completion) override
    {
        m_thread = std::thread([this] { play(); });
        completion(std::nullopt);
    }
    void stopCapture(Completion completion) override
    {
        halt();
        if (completion)
            completion(std::nullopt);
    }
    void updateContentFilter(const ContentFilter&, Completion completion) override
    {
        completion(std::nullopt);
    }
    void updateConfiguration(const StreamConfiguration&, Completion completion) override
    {
        completion(std::nullopt);
    }

private:
    void halt()
    {
        m_stopping = true;
        // A thread cannot join itself, hence the id check; a second halt() finds nothing joinable
        // and passes.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }
    void play()
    {
        // The fixed seed gives the same noise in every run.
        std::mt19937 random(7);
        int frames = 0;
        while (!m_stopping) {
            // A new buffer per frame, since the queued sample still shares the last one. Four
            // bytes a pixel without padding: 320x240 takes 307200 bytes.
            auto pixels = std::make_shared<QByteArray>(m_width * m_height * 4, Qt::Uninitialized);
            for (qsizetype i = 0; i < pixels->size(); ++i)
                (*pixels)[i] = char(random());
            SampleBuffer buffer;
            buffer.type = SampleType::Screen;
            buffer.presentationTime = monotonicNow();
            buffer.frameStatus = FrameStatus::Complete;
            buffer.width = m_width;
            buffer.height = m_height;
            buffer.stride = m_width * 4;
            buffer.pixels = pixels;
            std::weak_ptr<ScriptedStream> weak = weak_from_this();
            // With m_stopAfter 3 the third frame sets this; with 0 the frames are not even
            // counted.
            const bool stopNow = m_stopAfter > 0 && ++frames >= m_stopAfter;
            const std::optional<PlatformError> error = m_stopError;
            // The weak pointer lets a task that outlives the stream do nothing.
            m_queue->async([weak, buffer, stopNow, error] {
                auto self = weak.lock();
                if (!self)
                    return;
                if (auto output = self->m_output.lock()) {
                    output->streamDidOutputSampleBuffer(self.get(), buffer, SampleType::Screen);
                    // Sent from the same task as the last frame, so the stop follows it.
                    if (stopNow)
                        output->streamDidStopWithError(self.get(), error);
                }
            });
            if (stopNow)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(66));
        }
    }

    std::weak_ptr<CaptureStreamOutput> m_output;
    int m_width;
    int m_height;
    int m_stopAfter;
    std::optional<PlatformError> m_stopError;
    SerialQueue* m_queue = nullptr;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
