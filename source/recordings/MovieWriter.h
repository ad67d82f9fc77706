#pragma once

#include "foundation/PlatformError.h"
#include "recordings/MediaTime.h"
#include "recordings/SampleBuffer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class MovieWriterInput;
class SerialQueue;
struct AVFormatContext;

// Writes a movie file: QuickTime (or MP4) in fragments, so that everything up to
// the last fragment survives a crash. Inputs are added before writing starts;
// the session (time zero of the movie) starts at the first video frame. Work is
// done on a queue of the writer's own; status and error are safe to read from
// any thread.
class MovieWriter : public std::enable_shared_from_this<MovieWriter>
{
public:
    enum class Status
    {
        unknown = 0,
        writing = 1,
        completed = 2,
        failed = 3,
        cancelled = 4
    };
    enum class FileType
    {
        quickTimeMovie,
        mpeg4
    };

    // Opens the file for writing; none, with the reason, when it cannot be made.
    static std::shared_ptr<MovieWriter> make(const QString& path, FileType type, QString* error);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    QString outputPath() const { return m_path; }
    // The first fragment is written after one second of video, then one every interval.
    void setMovieFragmentInterval(MediaTime interval) { m_fragmentIntervalUs = interval.microseconds(); }

    bool canAddInput(const std::shared_ptr<MovieWriterInput>& input) const;
    void addInput(const std::shared_ptr<MovieWriterInput>& input);

    // Opens the encoders and writes the file's header.
    bool startWriting();
    void startSessionAtSourceTime(MediaTime time);
    bool isSessionStarted() const { return m_sessionStartUs.load() != kNoSession; }
    // Where the movie ends: the last video frame lasts until then, so a screen
    // that stopped changing long before the stop still fills the movie's time.
    // Without it the last frame lasts one frame interval.
    void endSessionAtSourceTime(MediaTime time) { m_sessionEndUs = time.microseconds(); }

    Status status() const { return m_status.load(); }
    std::optional<PlatformError> error() const;

    // Encodes what is queued, ends the file and calls the completion on the
    // writer's queue (at once when the writer never wrote).
    void finishWriting(std::function<void()> completion);
    // Stops writing and deletes the file. Waits for the queue (at most 5 s).
    void cancelWriting();

private:
    friend class MovieWriterInput;
    MovieWriter(QString path, FileType type);
    void enqueue(const std::shared_ptr<MovieWriterInput>& input, const SampleBuffer& buffer);
    std::shared_ptr<MovieWriterInput> sharedInput(const MovieWriterInput* input) const;
    // Writer's queue: one packet into the file, fragments cut at video key frames.
    int writePacket(struct AVPacket* packet, bool isVideoKeyFrame, qint64 ptsUs);
    void fail(const QString& description);
    void closeFile();

    static constexpr qint64 kNoSession = INT64_MIN;

    QString m_path;
    FileType m_type;
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<MovieWriterInput>> m_inputs;
    std::optional<PlatformError> m_error;
    std::atomic<Status> m_status{Status::unknown};
    std::atomic<qint64> m_sessionStartUs{kNoSession};
    std::atomic<qint64> m_sessionEndUs{kNoSession};
    std::unique_ptr<SerialQueue> m_queue;
    AVFormatContext* m_format = nullptr;
    qint64 m_fragmentIntervalUs = 4000000;
    qint64 m_lastFragmentUs = 0;
    bool m_firstFragmentWritten = false;
    bool m_headerWritten = false;
};
