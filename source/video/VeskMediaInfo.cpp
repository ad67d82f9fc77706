/*
 * Opens a media file with libavformat, counts its streams and converts its duration. Both public
 * readers go through readInfo() and differ only in the probe: one has libavformat examine packets,
 * the other skips that when the header already describes the streams.
 */
#include "video/VeskMediaInfo.h"
#include "foundation/MediaModule.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

#include <algorithm>

namespace {
enum class Probe
{
    DecodeFirstPackets,
    HeaderOnly
};

// Streams may still appear during reading when AVFMTCTX_NOHEADER is set, so the list cannot be
// relied on then; no streams at all, or one of unknown type, also calls for probing.
bool knowsEveryStream(const AVFormatContext* context)
{
    if ((context->ctx_flags & AVFMTCTX_NOHEADER) || context->nb_streams == 0)
        return false;
    return std::all_of(context->streams, context->streams + context->nb_streams, [](const AVStream* stream) {
        return stream->codecpar->codec_type != AVMEDIA_TYPE_UNKNOWN;
    });
}

std::optional<VeskMediaInfo> readInfo(const QString& path, Probe probe)
{
    if (!MediaModule::load())
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(path);
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, encoded.constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Closes the context on every return below, a failed probe included. A failed
    // avformat_open_input() frees it by itself.
    struct Closer
    {
        AVFormatContext** context;
        ~Closer() { avformat_close_input(context); }
    } closer{&context};
    const bool headerSuffices = probe == Probe::HeaderOnly && knowsEveryStream(context);
    if (!headerSuffices && avformat_find_stream_info(context, nullptr) < 0)
        return std::nullopt;

    VeskMediaInfo info;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // Cover art is stored as a video stream; without this test a song with a picture would
            // count as having a video track.
            if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                ++info.videoTrackCount;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++info.audioTrackCount;
            break;
        default:
            break;
        }
    }
    // The container's duration is in microseconds, so 2500000 becomes 2500.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        info.durationMs = av_rescale(context->duration, 1000, AV_TIME_BASE);
    return info;
}
} // namespace

std::optional<VeskMediaInfo> VeskMediaInfo::read(const QString& path)
{
    return readInfo(path, Probe::DecodeFirstPackets);
}

std::optional<VeskMediaInfo> VeskMediaInfo::readTracks(const QString& path)
{
    return readInfo(path, Probe::HeaderOnly);
}
