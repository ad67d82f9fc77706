#pragma once

#include "video/VeskVideoConversionJob.h"
#include "video/VeskVideoJobCompletion.h"

#include <QUrl>

#include <memory>

// Joins an HLS playlist and its segments (in the playlist's folder) into one
// MP4 with ffmpeg: streams copied, or the first two audio streams mixed into
// one AAC stream. The playlist and segments stay. The completion gets the MP4,
// or an empty URL when ffmpeg failed. Job type "VeskConvertM3U8ToMP4Job".
class VeskConvertToMP4Job final : public VeskVideoConversionJob
{
public:
    static constexpr const char* TypeName = "VeskConvertM3U8ToMP4Job";

    // From "inputVideo" (QUrl), "outputVideo" (optional QUrl), "mixAudio"
    // (bool) and "completion" (optional VeskVideoJobCompletion); null when a
    // required one is missing. Without an output the MP4 goes beside the
    // playlist (local.m3u8 gives local.mp4).
    static std::unique_ptr<VeskConvertToMP4Job> create(const QVariantMap& params);

    VeskConvertToMP4Job(const QUrl& inputVideo, const QUrl& outputVideo, bool isMixAudio,
                        VeskVideoJobCompletion completion);

    void onRun(JobCallback callback) override;

    QUrl outputVideo() const { return m_outputVideo; }
    // The argument list without the output path.
    QStringList generateArgs() const;

protected:
    // "manifest", "items" (entries of the playlist's folder) and "mix".
    QVariantMap errorProperties() const override;

private:
    void filterVideo(const QUrl& outMp4, const std::function<void(bool)>& callback);
    void complete(const QUrl& output);

    QUrl m_inputVideo;
    QUrl m_outputVideo;
    bool m_isMixAudio = false;
    VeskVideoJobCompletion m_completion;
};
