#pragma once

#include "platform/Job.h"
#include "video/FFmpegProcess.h"
#include "video/VideoConversionError.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>

// Base of the jobs that run ffmpeg. The executable comes from the setting
// "ffmpegPath" (default /usr/bin/ffmpeg), read when the job is made. A failed
// run that is asked about retries at once; the video managers schedule no
// retries, so for their jobs a failed run is final.
class VeskVideoConversionJob : public Job
{
public:
    static constexpr const char* ffmpegPathKey = "ffmpegPath";
    static constexpr const char* defaultFFmpegPath = "/usr/bin/ffmpeg";

    VeskVideoConversionJob();

    // The ffmpeg executable the setting names now.
    static QString configuredFFmpegPath();

    RetryAnswer onRetry(const JobError& error) override;

    QString ffmpegPath() const { return m_ffmpegPath; }
    bool errorTracked() const { return m_errorTracked.load(); }

    // Sends the case's error to analytics the first time the job reports one
    // (with errorProperties()), then ends the run with failure carrying it.
    void reportError(VideoConversionError::Case errorCase, const JobCallback& callback);

protected:
    void setErrorTracked(bool tracked) { m_errorTracked = tracked; }
    // The properties that go with the job's error report.
    virtual QVariantMap errorProperties() const { return {}; }

    // Runs ffmpeg with the arguments to its end on this thread; the run is
    // abandoned (ffmpeg killed) when the job is cancelled.
    FFmpegProcess::Outcome runFFmpeg(const QStringList& arguments, FFmpegProcess::Options options) const;
    // Runs a conversion into outputPath, logging under the tag: "isRunning",
    // the outcome and a failed run's error output. A run that does not start is
    // reported to analytics; what a failed run began at outputPath is removed.
    // Answers whether the conversion succeeded.
    bool runConversion(const QString& tag, const QStringList& arguments, const QString& outputPath) const;

private:
    QString m_ffmpegPath;
    std::atomic_bool m_errorTracked{false};
};
