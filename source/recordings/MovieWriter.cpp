/*
 * Muxes encoded tracks into a fragmented MP4 or QuickTime file through libavformat. The calls go
 * in order: make opens the file, addInput collects the tracks, startWriting opens their encoders
 * and writes the header, and finishWriting drains them and writes the trailer. In between, buffers
 * pass through enqueue to a serial queue, where the input encodes them and hands its packets back
 * to writePacket. The atomic status gates every stage, and a job that finds it no longer writing
 * does nothing to the movie.
 */
#include "recordings/MovieWriter.h"

#include "foundation/MediaModule.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "recordings/MovieWriterInput.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <mutex>

namespace {
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
const QString kErrorDomain = QStringLiteral("Kivra.MovieWriter");
} // namespace

MovieWriter::MovieWriter(QString path, FileType type)
    : m_path(std::move(path)), m_type(type),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.halvex.OrvaneMacOSX.sck.writer")))
{
}

MovieWriter::~MovieWriter()
{
    // Jobs still waiting can no longer lock their weak pointer, so they return without encoding; a
    // finishWriting job still calls its completion.
    m_queue->waitForDone(5000);
    closeFile();
}

std::shared_ptr<MovieWriter> MovieWriter::make(const QString& path, FileType type, QString* error)
{
    if (!MediaModule::load()) {
        if (error)
            *error = MediaModule::errorString();
        return nullptr;
    }
    static std::once_flag quiet;
    // The libav log level is global to the process, so it is set once rather than per writer.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    std::shared_ptr<MovieWriter> writer(new MovieWriter(path, type));
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* format = nullptr;
    int status = avformat_alloc_output_context2(&format, nullptr, type == FileType::mpeg4 ? "mp4" : "mov",
                                                file.constData());
    if (status < 0 || !format) {
        if (error)
            *error = avError(status);
        return nullptr;
    }
    status = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE);
    if (status < 0) {
        // The writer does not own the context yet, so it is freed here; after the assignment to
        // m_format below, closeFile does that.
        avformat_free_context(format);
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, avError(status));
        return nullptr;
    }
    writer->m_format = format;
    return writer;
}

bool MovieWriter::canAddInput(const std::shared_ptr<MovieWriterInput>& input) const
{
    return input && m_status.load() == Status::unknown && m_format &&
           std::find(m_inputs.begin(), m_inputs.end(), input) == m_inputs.end();
}

void MovieWriter::addInput(const std::shared_ptr<MovieWriterInput>& input)
{
    if (!canAddInput(input))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // The input refers back weakly: the writer already owns its inputs, and a strong pointer here
    // would keep both alive for good.
    input->m_writer = weak_from_this();
    m_inputs.push_back(input);
}

bool MovieWriter::startWriting()
{
    if (m_status.load() != Status::unknown || !m_format)
        return false;
    QString error;
    // Encoders open before the header is written because the header carries their stream
    // parameters. The position in m_inputs becomes the stream id.
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        if (!m_inputs[i]->open(m_format, int(i), &error)) {
            fail(error);
            return false;
        }
    }
    AVDictionary* options = nullptr;
    // Fragments are cut by the writer itself (see writePacket).
    av_dict_set(&options, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    const int status = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (status < 0) {
        fail(QStringLiteral("Cannot start the movie: %1").arg(avError(status)));
        return false;
    }
    avio_flush(m_format->pb);
    m_headerWritten = true;
    // Set after the header is out: appendSampleBuffer and the queued jobs test for this status, so
    // no packet can precede the header.
    m_status = Status::writing;
    return true;
}

void MovieWriter::startSessionAtSourceTime(MediaTime time)
{
    qint64 expected = kNoSession;
    // Only the first call takes effect. With a start at 12,500,000 us, a later call with
    // 12,533,333 changes nothing, and all timestamps stay relative to the first.
    m_sessionStartUs.compare_exchange_strong(expected, time.microseconds());
}

std::optional<PlatformError> MovieWriter::error() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

// Keeps the first error, since later ones tend to follow from it, but logs each. The error is
// stored before the status changes, so a reader that sees failed also finds the reason.
void MovieWriter::fail(const QString& description)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_error)
            m_error = PlatformError{kErrorDomain, 1, {}, description};
    }
    Log::error(QStringLiteral("[re] movie writer failed: %1").arg(description));
    m_status = Status::failed;
}

// Turns an input's raw this into the owning pointer, so that a queued job can keep the input
// alive.
std::shared_ptr<MovieWriterInput> MovieWriter::sharedInput(const MovieWriterInput* input) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& candidate : m_inputs)
        if (candidate.get() == input)
            return candidate;
    return nullptr;
}

void MovieWriter::enqueue(const std::shared_ptr<MovieWriterInput>& input, const SampleBuffer& buffer)
{
    ++input->m_pending;
    std::weak_ptr<MovieWriter> weak = weak_from_this();
    m_queue->async([weak, input, buffer] {
        // Counted down before the status test, so the count also drains after a failure or cancel.
        // It covers the waiting buffers, not the one being encoded.
        --input->m_pending;
        auto self = weak.lock();
        if (!self || self->m_status.load() != Status::writing)
            return;
        const int status = input->encode(buffer, self->m_sessionStartUs.load());
        if (status < 0)
            self->fail(QStringLiteral("Cannot write %1: %2")
                           .arg(input->mediaType() == MovieWriterInput::MediaType::Video
                                    ? QStringLiteral("video")
                                    : QStringLiteral("audio"),
                                avError(status)));
    });
}

int MovieWriter::writePacket(AVPacket* packet, bool isVideoKeyFrame, qint64 ptsUs)
{
    Q_UNUSED(isVideoKeyFrame);
    // The first fragment goes out after a second, so that even a short
    // recording survives a crash; later ones every fragment interval, whatever
    // track the packet is on (an idle screen delivers no frames).
    const qint64 interval = m_firstFragmentWritten ? m_fragmentIntervalUs : 1000000;
    // The cut comes before the packet, which therefore opens the next fragment. With the default
    // interval, a packet at 1.0 s makes the first cut and the next falls at 5.0 s or later. A
    // packet from a track that lags behind gives a negative difference and cuts nothing.
    if (ptsUs - m_lastFragmentUs >= interval) {
        // With frag_custom, a null packet tells the muxer to close the current fragment.
        int status = av_write_frame(m_format, nullptr);
        if (status >= 0) {
            avio_flush(m_format->pb);
            status = m_format->pb->error;
        }
        if (status < 0)
            return status;
        m_lastFragmentUs = ptsUs;
        m_firstFragmentWritten = true;
    }
    const int status = av_write_frame(m_format, packet);
    if (status < 0)
        return status;
    // Buffered output reports a failed write, such as a full disk, through pb->error and not
    // through the muxer's return value alone.
    return m_format->pb ? m_format->pb->error : 0;
}

// Runs behind the buffers already queued, so they are encoded first. The job holds the writer
// weakly: the caller must keep it alive until the completion, or the trailer is not written.
void MovieWriter::finishWriting(std::function<void()> completion)
{
    std::weak_ptr<MovieWriter> weak = weak_from_this();
    auto finish = [weak, completion] {
        if (auto self = weak.lock()) {
            if (self->m_status.load() == Status::writing) {
                int status = 0;
                const qint64 startUs = self->m_sessionStartUs.load();
                const qint64 endUs = self->m_sessionEndUs.load();
                // A start at 10 s and an end at 25 s give 15 s; an end that is missing or not
                // after the start gives no duration.
                const std::optional<qint64> durationUs =
                    startUs != kNoSession && endUs != kNoSession && endUs > startUs
                        ? std::optional<qint64>(endUs - startUs)
                        : std::nullopt;
                for (const auto& input : self->m_inputs)
                    if (status >= 0)
                        status = input->finish(durationUs);
                if (status >= 0)
                    status = av_write_trailer(self->m_format);
                if (status >= 0 && self->m_format->pb) {
                    avio_flush(self->m_format->pb);
                    status = self->m_format->pb->error;
                }
                if (status < 0)
                    self->fail(QStringLiteral("Cannot finish the movie: %1").arg(avError(status)));
                else
                    self->m_status = Status::completed;
            }
            // Closed before the completion runs, so the completion can already open or move the
            // file.
            self->closeFile();
        }
        if (completion)
            completion();
    };
    m_queue->async(finish);
}

void MovieWriter::cancelWriting()
{
    // The status changes first, so waiting jobs fall through quickly and the queue soon reaches
    // closeFile.
    m_status = Status::cancelled;
    m_queue->sync([this] { closeFile(); }, 5000);
    QFile::remove(m_path);
}

void MovieWriter::closeFile()
{
    // The inputs' streams belong to the context freed below; a null m_format makes encode and
    // finish return before they touch them. A second call finds m_format null and does nothing.
    for (const auto& input : m_inputs)
        input->m_format = nullptr;
    if (!m_format)
        return;
    if (m_format->pb)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
}
