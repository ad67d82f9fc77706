#pragma once

#include "video/VeskVideoConversionJob.h"
#include "video/VeskVideoJobCompletion.h"

#include <QUrl>

#include <memory>

// Turns a recorded movie into an animated GIF with a palette made for it:
// the frame rate comes from the GIF quality ("recordQuality"), the width from
// the recorded area (doubled on a Retina main screen at quality 3) or, for a
// full-screen recording, from the video quality ("recordVideoQuality"). The
// completion gets the GIF, or an empty URL when ffmpeg failed; after a success
// the movie is deleted in the background, after a failure it stays.
class VeskConvertMp4ToGifJob final : public VeskVideoConversionJob
{
public:
    static constexpr const char* TypeName = "VeskConvertMp4ToGifJob";

    // From "inputVideo" (QUrl), "inputWidth" (integer), "outputVideo" (QUrl),
    // "isFullscreen" (bool) and "completion" (optional VeskVideoJobCompletion);
    // null when a required one is missing.
    static std::unique_ptr<VeskConvertMp4ToGifJob> create(const QVariantMap& params);

    VeskConvertMp4ToGifJob(const QUrl& inputVideo, qint64 inputWidth, const QUrl& outVideo, bool isFullscreen,
                           VeskVideoJobCompletion completion);

    void onRun(JobCallback callback) override;

    QString filters() const { return m_filters; }

    // The filter graph for these settings and inputs.
    static QString filterGraph(int recordQuality, int recordVideoQuality, qint64 inputWidth,
                               bool isFullscreen, bool retinaMainScreen);
    // The whole argument list.
    static QStringList arguments(const QString& inputPath, const QString& filters, const QString& outputPath);
    // Whether the main screen is a Retina screen (device pixel ratio 2 or more),
    // as the application told VideoJobEnvironment.
    static bool mainScreenIsRetina();

private:
    void generateFilters();
    void processVideo(const std::function<void(bool)>& callback);
    void tidyUp(bool remove);
    void complete(const QUrl& output);

    QUrl m_inputVideo;
    qint64 m_inputWidth = 0;
    QUrl m_outVideo;
    bool m_isFullscreen = false;
    QString m_filters;
    VeskVideoJobCompletion m_completion;
};
