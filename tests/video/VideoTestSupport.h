#pragma once

// Clips made with the real ffmpeg, a fake ffmpeg that records its arguments,
// and waiting for a job's completion.

#include "platform/UserDefaults.h"
#include "support/TestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace VideoTest {

// A clip of testsrc (25 fps, every frame a key frame, so stream copies cut on
// the frame) with a 440 Hz tone when `audio`.
inline bool makeClip(const QString& path, double seconds, bool audio, const QString& size = "160x120",
                     const QStringList& extra = {})
{
    QStringList args = {
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "lavfi",
        "-i",           QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds)};
    if (audio)
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-g"
         << "1"
         << "-pix_fmt"
         << "yuv420p";
    if (audio)
        args << "-c:a"
             << "aac"
             << "-shortest";
    args << extra << path;
    QProcess ffmpeg;
    ffmpeg.start("/usr/bin/ffmpeg", args);
    const bool made = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
                      ffmpeg.exitCode() == 0;
    if (!made)
        ADD_FAILURE() << "ffmpeg " << args.join(' ').toStdString() << ": "
                      << ffmpeg.readAllStandardError().toStdString();
    return made;
}

// What ffprobe says of a file: the container's duration in seconds and the
// streams' types.
struct Probe
{
    double duration = -1;
    QStringList streamTypes;
    int count(const QString& type) const { return int(streamTypes.count(type)); }
};

inline std::optional<Probe> probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start("/usr/bin/ffprobe",
                  {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probe result;
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const auto& stream : root.value("streams").toArray())
        result.streamTypes << stream.toObject().value("codec_type").toString();
    return result;
}

// A stand-in for ffmpeg: writes its arguments, one per line, to `argvFile`,
// optionally its error text, and exits with `status`.
inline QString writeFakeFFmpeg(const QString& folder, int status, const QString& errorText = {},
                               const QString& name = "fake ffmpeg")
{
    const QString path = folder + "/" + name;
    const QString argvFile = folder + "/argv.txt";
    QString script = "#!/bin/sh\n: > '" + argvFile + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                     argvFile + "'; done\n";
    if (!errorText.isEmpty())
        script += "printf '%s\\n' '" + errorText + "' >&2\n";
    // Like ffmpeg, a successful run leaves its output (the last argument).
    if (status == 0)
        script += "for last; do :; done\n[ $# -gt 0 ] && mkdir -p \"$(dirname \"$last\")\" && printf 'fake "
                  "output' > \"$last\"\n";
    script += QStringLiteral("exit %1\n").arg(status);
    TestFiles::write(path, script.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

inline QStringList recordedArguments(const QString& folder)
{
    QString text = QString::fromUtf8(TestFiles::read(folder + "/argv.txt"));
    if (text.endsWith('\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

inline void useFFmpeg(const QString& path)
{
    UserDefaults::standard().setString("ffmpegPath", path);
}

// Collects every call of a job's completion.
class Completions
{
public:
    template <typename T> std::function<void(const T&)> receiver()
    {
        return [this](const T& value) {
            QMutexLocker locker(&m_lock);
            m_values << QVariant::fromValue(value);
        };
    }
    QVariantList values() const
    {
        QMutexLocker locker(&m_lock);
        return m_values;
    }
    // Waits for the first call (at most the time given).
    bool wait(int timeoutMs = 60000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (values().isEmpty()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

private:
    mutable QMutex m_lock;
    QVariantList m_values;
};

} // namespace VideoTest
