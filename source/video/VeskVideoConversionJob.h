#pragma once

#include "Job.h"

#include <QString>

// Base of the jobs that run ffmpeg. The executable comes from the setting
// "ffmpegPath" (default /usr/bin/ffmpeg), read when the job is made. A failed
// run that is asked about retries at once.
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
    bool errorTracked() const { return m_errorTracked; }

protected:
    void setErrorTracked(bool tracked) { m_errorTracked = tracked; }

private:
    QString m_ffmpegPath;
    bool m_errorTracked = false;
};
