/*
 * Runs a screen recording from start to finish inside the test process and gives tests the means
 * to inspect the resulting movie. SetUp points DISPLAY at a fresh X server before the shared state
 * in SCContext is reset; TearDown undoes this in an order that keeps the server alive until stream
 * and engine are gone. In between, a test shows a window, starts an area recording, lets events
 * run, stops, and hands the returned path to the probing helpers, which launch ffprobe and ffmpeg.
 * The engine answers through callbacks, so waiting here means pumping the Qt event loop.
 */
#pragma once

// A recording under a private X server: a window that changes colour, the
// engine started on an area around it, and the movie read back with ffprobe
// and ffmpeg.

#include "foundation/VeskPreferences.h"
#include "recordings/MovieWriter.h"
#include "recordings/RecordSCK.h"
#include "recordings/SCContext.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Runs the event loop until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true even with a
    // timeout of 0, and one met during the last pass still counts.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Timers and queued callbacks run here, on the waiting thread; the short sleep afterwards
        // keeps the loop from occupying a whole core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The condition never holds, so this takes the full time while events, such as the colour timer's,
// are still handled; a plain sleep would freeze them.
inline void spin(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// ffprobe's view of a movie: its streams and duration.
struct ProbedMovie
{
    bool readable = false;
    double duration = 0;
    QJsonArray streams;

    QJsonArray streamsOfType(const QString& type) const
    {
        QJsonArray found;
        for (const QJsonValue& stream : streams)
            if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
                found.append(stream);
        return found;
    }
};

// The exit code is -1 when the tool does not start, crashes or exceeds 60 s, so callers need to
// check for 0 only. Whatever reached standard output is returned even then; standard error is
// dropped.
inline QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    if (!finished)
        process.kill();
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

inline ProbedMovie probeMovie(const QString& path)
{
    int code = -1;
    const QByteArray json =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,codec_type,width,height,sample_rate,channels,"
                                "has_b_frames:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("json"), path},
                &code);
    ProbedMovie movie;
    // Output that is not JSON gives an empty object here, so the movie counts as unreadable
    // instead of raising an error.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    movie.readable = code == 0 && root.contains(QStringLiteral("streams"));
    movie.streams = root.value(QStringLiteral("streams")).toArray();
    // ffprobe writes the duration as a JSON string, hence the detour through text; a missing value
    // ends up as 0.
    movie.duration = root.value(QStringLiteral("format"))
                         .toObject()
                         .value(QStringLiteral("duration"))
                         .toString()
                         .toDouble();
    return movie;
}

// Every frame of the movie decodes (ffmpeg reads it to the end without error).
inline bool moviePlays(const QString& path)
{
    // The process is run directly because the warning below needs standard error, which runTool
    // does not return. With -xerror a decoding error makes ffmpeg exit with a failure code.
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                   QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                   QStringLiteral("-")});
    process.waitForFinished(60000);
    const bool plays = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!plays)
        qWarning("%s does not play: %s", qPrintable(path), process.readAllStandardError().constData());
    return plays;
}

// The video frame at the time, scaled down to w x h raw RGB.
inline QImage frameAt(const QString& path, double seconds, int width = 32, int height = 24)
{
    const QByteArray rgb = runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
         QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
         QStringLiteral("scale=%1:%2").arg(width).arg(height), QStringLiteral("-f"),
         QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
         QStringLiteral("-")});
    // One RGB frame has exactly width * height * 3 bytes, 2304 for the default 32 x 24. Any other
    // amount, such as nothing for a time past the end, gives a null image.
    if (rgb.size() != width * height * 3)
        return {};
    // The QImage only wraps the bytes of rgb, which die on return, so copy() is needed to give it
    // its own. The explicit line length matters because ffmpeg packs rows tightly, while QImage
    // would otherwise assume rows padded to 4 bytes.
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), width, height, width * 3,
                  QImage::Format_RGB888)
        .copy();
}

class RecordingFixture : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_xvfb = std::make_unique<XvfbDisplay>(640, 480);
        ASSERT_TRUE(m_xvfb->isRunning());
        m_previousDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", m_xvfb->name());
        SCContext::resetForTesting();
        VeskPreferences::setRecordInHD(true);
        VeskPreferences::setRecordVideoQuality(0);
        // Recordings are silent by default; a test that expects audio tracks has to switch sound
        // on after this.
        VeskPreferences::setSystemAudioEnabled(false);
        VeskPreferences::setRecordWithSound(false);
        m_folder = TestEnvironment::root() + QStringLiteral("/recordings");
        QDir().mkpath(m_folder);
    }

    void TearDown() override
    {
        // The timer's handler draws through m_xvfb, and the wait below processes events, so it
        // must be quiet before the server goes.
        m_colourTimer.stop();
        // A test that left early through a failed ASSERT still has a live stream, which is
        // cancelled before the engine and display are released.
        if (SCContext::stream()) {
            bool done = false;
            SCContext::cancelRecordingWithCompletion([&done] { done = true; });
            waitUntil([&done] { return done; }, 10000);
        }
        m_engine.reset();
        SCContext::resetForTesting();
        m_xvfb.reset();
        qputenv("DISPLAY", m_previousDisplay);
        KivraTest::TearDown();
    }

    // A window at the rectangle (top-left coordinates) whose colour steps
    // through the palette every interval.
    void showChangingWindow(const QRect& rect, const QList<quint32>& palette, int intervalMs = 200)
    {
        // The palette must not be empty. Call this once per test: every call connects another
        // handler to the same timer, and two handlers would advance the colour twice per tick.
        m_palette = palette;
        m_window = m_xvfb->createWindow(rect, palette.first(), QStringLiteral("colours"));
        m_colourTimer.setInterval(intervalMs);
        QObject::connect(&m_colourTimer, &QTimer::timeout, [this] {
            m_step = (m_step + 1) % m_palette.size();
            const uint32_t colour = m_palette[m_step];
            // Changing the background pixel repaints nothing by itself. Clearing with width and
            // height 0 fills the whole window with the new colour, and the flush sends the
            // buffered requests.
            xcb_change_window_attributes(m_xvfb->connection(), m_window, XCB_CW_BACK_PIXEL, &colour);
            xcb_clear_area(m_xvfb->connection(), 0, m_window, 0, 0, 0, 0);
            xcb_flush(m_xvfb->connection());
        });
        m_colourTimer.start();
    }

    // Fetches the content and prepares an area recording of the rectangle
    // (top-left coordinates, converted here to the engine's bottom-left area).
    RecordResult startAreaRecording(const QRect& rect, RecordSCKDelegate* delegate = nullptr)
    {
        // Timeouts come back as failed results because ASSERT macros cannot be used in a function
        // that returns a value.
        std::optional<RecordResult> contentResult;
        SCContext::updateAvailableContent([&](RecordResult result) { contentResult = result; });
        if (!waitUntil([&] { return contentResult.has_value(); }, 10000))
            return RecordResult::failure(QStringLiteral("content timed out"));
        if (!contentResult->result())
            return *contentResult;
        // Must match the height given to XvfbDisplay in SetUp. A rectangle at y 40 with height 240
        // becomes 480 - 40 - 240 = 200 from the bottom.
        const int displayHeight = 480;
        SCContext::setScreenArea(
            QRectF(rect.x(), displayHeight - rect.y() - rect.height(), rect.width(), rect.height()));
        m_engine = std::make_shared<RecordSCK>(delegate, m_folder);
        std::optional<RecordResult> prepared;
        m_engine->prepRecord(QStringLiteral("area"), SCContext::availableContent()->displays.first(),
                             [&](RecordResult result) { prepared = result; });
        if (!waitUntil([&] { return prepared.has_value(); }, 15000))
            return RecordResult::failure(QStringLiteral("preparation timed out"));
        if (prepared->result())
            m_engine->startMicRecording();
        return *prepared;
    }

    // Stops the recording and waits until the movie is finished; its path.
    QString stopRecording()
    {
        // Needs the engine made by startAreaRecording. The colour timer keeps running until the
        // movie is finished, and the path is empty if none was set.
        bool done = false;
        m_engine->stopGlobalMouseMonitor();
        SCContext::stopRecordingWithCompletion([&done] { done = true; });
        EXPECT_TRUE(waitUntil([&done] { return done; }, 20000));
        m_colourTimer.stop();
        return SCContext::filePath().value_or(QString());
    }

    std::unique_ptr<XvfbDisplay> m_xvfb;
    std::shared_ptr<RecordSCK> m_engine;
    QString m_folder;
    QByteArray m_previousDisplay;
    QTimer m_colourTimer;
    QList<quint32> m_palette;
    // Index into m_palette; 0 matches the colour the window is created with.
    int m_step = 0;
    xcb_window_t m_window = 0;
};
