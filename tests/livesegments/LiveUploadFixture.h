/*
 * Gives the live upload tests a recording that looks unfinished, an uploader to run on it, and
 * counters for what the uploader reports. ffmpeg makes the segments once per suite, and each test
 * works on its own copy, so it may delete or overwrite files freely. A test calls makeUploader,
 * usually initDrop and uploadFragment, and then finish, which turns the completion callback into a
 * return value. Meanwhile the delegate and the notification observers fill counters that the test
 * reads. TearDown stops the uploader before it removes the observers and the files.
 */
#pragma once

#include "foundation/VeskPath.h"
#include "livesegments/HLSUploader.h"
#include "livesegments/HLSUploaderDelegate.h"
#include "upload/UploadPipelineFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>

// Hears what a live uploader tells its recorder.
class RecordingUploaderDelegate final : public HLSUploaderDelegate
{
public:
    void hlsUploaderDidFinalize(HLSUploader*) override { ++finalized; }
    void hlsUploaderCancelRecordingDropJustCreated(HLSUploader*, bool dropJustCreated) override
    {
        ++cancels;
        lastCancelJustCreated = dropJustCreated;
    }
    // Atomic, so the test can read the counts whichever thread the uploader calls on.
    std::atomic_int finalized{0};
    std::atomic_int cancels{0};
    std::atomic_bool lastCancelJustCreated{false};
};

// A live upload against the local service: a recording folder under the
// temporary recordings folder holding real MPEG-TS segments (made once per
// suite by ffmpeg) and the writer's playlist without its end marker.
class LiveUploadFixture : public UploadPipelineFixture
{
protected:
    // Follows from the ffmpeg arguments below: 12 seconds cut every 2 seconds make 6 segments,
    // part00000.ts to part00005.ts. Change the length or the cut and this number has to change
    // too.
    static constexpr int SegmentCount = 6;

    static void SetUpTestSuite()
    {
        UploadPipelineFixture::SetUpTestSuite();
        // Outside the temporary folder, which every test gets afresh.
        s_segments = std::make_unique<QTemporaryDir>(QStringLiteral("/var/tmp/kivra-live-segments-XXXXXX"));
        ASSERT_TRUE(s_segments->isValid());
        QProcess ffmpeg;
        // Segments can only be cut at key frames. At 15 frames per second, "-g 30" puts one every
        // 2 seconds, which matches "-hls_time 2". A list size of 0 keeps all segments in the
        // playlist, and "omit_endlist" leaves it looking like a recording still in progress.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin",
                                                "-loglevel",
                                                "error",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=320x240:rate=15",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=440:sample_rate=44100",
                                                "-t",
                                                "12",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-g",
                                                "30",
                                                "-bf",
                                                "0",
                                                "-c:a",
                                                "aac",
                                                "-b:a",
                                                "64k",
                                                "-f",
                                                "hls",
                                                "-hls_time",
                                                "2",
                                                "-hls_list_size",
                                                "0",
                                                "-hls_flags",
                                                "omit_endlist",
                                                "-hls_segment_filename",
                                                s_segments->filePath("part%05d.ts"),
                                                s_segments->filePath("ScreenRecording.m3u8")});
        // Also false when ffmpeg could not be started, so a machine without it fails here and not
        // in the single tests.
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().constData();
        // Index 5 is padded to five digits, giving part00005.ts. Its presence shows that the cut
        // made at least the expected number.
        ASSERT_TRUE(QFile::exists(s_segments->filePath(
            QStringLiteral("part%1.ts").arg(SegmentCount - 1, 5, 10, QLatin1Char('0')))));
    }
    static void TearDownTestSuite()
    {
        // Deletes the shared segments now; a static member would otherwise keep them until the
        // process exits.
        s_segments.reset();
        UploadPipelineFixture::TearDownTestSuite();
    }

    void SetUp() override
    {
        UploadPipelineFixture::SetUp();
        // The folder's name is a fresh UUID. Tests rely on it, because the drop made for a
        // recording carries this name as its uuid.
        folder = QDir(VeskPath::tempRecordingDirectory())
                     .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QStringList names = QDir(s_segments->path()).entryList(QDir::Files);
        // Six segments and the playlist make seven files. An extra segment would break the tests
        // that count on SegmentCount.
        ASSERT_EQ(names.size(), SegmentCount + 1);
        for (const QString& name : names)
            ASSERT_TRUE(QFile::copy(s_segments->filePath(name), QDir(folder).filePath(name)));
        // The observers capture this fixture, so their tokens are kept and TearDown must remove
        // them before the fixture goes.
        m_progressToken = NotificationCenter::defaultCenter().addObserver(
            VeskUpload::ProgressedNotification,
            [this](const Notification& n) { progress << n.object.value<VeskUploadRef>()->progress(); });
        m_endTokens = {
            NotificationCenter::defaultCenter().addObserver(
                VeskUpload::CompletedNotification, [this](const Notification&) { ++completedPosts; }),
            NotificationCenter::defaultCenter().addObserver(VeskUpload::FailedNotification,
                                                            [this](const Notification&) { ++failedPosts; })};
    }
    void TearDown() override
    {
        // Null when a test made no uploader or has already released it.
        if (uploader) {
            // The delegate is cleared before the cancel so that the cancel is not reported to it.
            // The jobs then get up to 20 seconds to end, because they may still be using files in
            // the folder removed below.
            uploader->setDelegate(nullptr);
            uploader->cancelUpload();
            uploader->queueManager().waitForAll(std::chrono::seconds(20));
            uploader.reset();
        }
        NotificationCenter::defaultCenter().removeObserver(m_progressToken);
        for (const auto token : m_endTokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        QDir(folder).removeRecursively();
        UploadPipelineFixture::TearDown();
    }

    QString playlistPath() const { return QDir(folder).filePath(QStringLiteral("ScreenRecording.m3u8")); }
    QString segmentPath(int index) const
    {
        return QDir(folder).filePath(QStringLiteral("part%1.ts").arg(index, 5, 10, QLatin1Char('0')));
    }
    QUrl segment(int index) const { return QUrl::fromLocalFile(segmentPath(index)); }

    // The name is the recording's title, from which the fallback names its MP4: "Screen
    // Recording.m3u8" becomes "Screen Recording.mp4". The playlist on disk keeps its own name.
    void makeUploader(const QString& name = QStringLiteral("Screen Recording.m3u8"))
    {
        uploader = HLSUploader::create(QUrl::fromLocalFile(playlistPath()), name, &delegate);
        // A short delay keeps each finish quick. Tests that need another wait limit set it after
        // this call.
        uploader->setFinishDelay(std::chrono::milliseconds(100));
    }
    // Finishes and waits for the completion's answer.
    std::optional<bool> finish(int timeoutMs = 120000)
    {
        // Holds -1 for no answer yet, 0 for not finalized and 1 for finalized. It is shared with
        // the callback because that may still run after this method has timed out and returned.
        auto answer = std::make_shared<std::atomic_int>(-1);
        uploader->finishRecording(false, [answer](bool finalized) { answer->store(finalized ? 1 : 0); });
        // Waiting this way keeps the event loop running, so queued work on this thread goes on. A
        // timeout returns nullopt, which callers check apart from a false answer.
        if (!QTest::qWaitFor([&] { return answer->load() >= 0; }, timeoutMs))
            return std::nullopt;
        return answer->load() == 1;
    }
    // The storage prefix of the stream ("<prefix>/${filename}" without the name).
    QString streamPrefix() const
    {
        // Needs the drop's storage details. Before they arrive the key is empty, and so is the
        // result.
        const QString key = uploader->s3Details().value("s3").toMap().value("key").toString();
        // Cuts the 11 characters of the placeholder and keeps the slash: "abc/${filename}" gives
        // "abc/", ready for a file name to be appended.
        return key.left(key.size() - int(QStringLiteral("${filename}").size()));
    }
    // One source per event, in the order sent. Comparing with a list of one entry therefore also
    // checks that the event was sent exactly once.
    QStringList analyticsEvents(const QString& name) const
    {
        QStringList sources;
        for (const auto& event : analytics->events())
            if (event.name == name)
                sources << event.properties.value("source").toString();
        return sources;
    }

    static inline std::unique_ptr<QTemporaryDir> s_segments;
    QString folder;
    RecordingUploaderDelegate delegate;
    // Declared after the delegate, so it is destroyed first and its raw delegate pointer does not
    // outlive the object.
    std::shared_ptr<HLSUploader> uploader;
    QList<double> progress;
    std::atomic_int completedPosts{0};
    std::atomic_int failedPosts{0};

private:
    NotificationCenter::Token m_progressToken = 0;
    QList<NotificationCenter::Token> m_endTokens;
};
