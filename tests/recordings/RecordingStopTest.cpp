#include "recordings/RecordingFixture.h"
#include "recordings/ScriptedStream.h"

#include "platform/NotificationCenter.h"
#include "recordings/RecordingErrors.h"
#include "support/LogCapture.h"

#include <csignal>
#include <sys/resource.h>

namespace {
class RecordingStopTest : public RecordingFixture
{
protected:
    void TearDown() override
    {
        CaptureStream::setFactoryForTesting({});
        RecordingFixture::TearDown();
    }

    // Counts the stop notifications and keeps the last error.
    void observeStops()
    {
        m_token = NotificationCenter::defaultCenter().addObserver(
            SCContext::didStopRecordingNotification, [this](const Notification& notification) {
                ++m_stops;
                m_stopError = notification.object.value<PlatformError>();
            });
    }
    void forgetStops() { NotificationCenter::defaultCenter().removeObserver(m_token); }

    NotificationCenter::Token m_token = 0;
    int m_stops = 0;
    PlatformError m_stopError;
};
} // namespace

// A stream that stops by itself reports it once: with its own error, or with
// the unknown-stop error (code 3) when it gave none.
TEST_F(RecordingStopTest, AStreamThatStopsByItselfIsReportedOnce)
{
    const struct
    {
        std::optional<PlatformError> error;
        QString domain;
        qint64 code;
    } cases[] = {
        {std::nullopt, QStringLiteral("Kivra.VideoRecordingError.stopUnknownError"), 3},
        {PlatformError{
             QStringLiteral("Kivra.CaptureStream"), -3817, {}, QStringLiteral("stopped by the user")},
         QStringLiteral("Kivra.CaptureStream"), -3817},
    };
    for (const auto& scripted : cases) {
        m_stops = 0;
        CaptureStream::setFactoryForTesting(
            [&](const ContentFilter&, const StreamConfiguration&, std::weak_ptr<CaptureStreamOutput> output) {
                return std::make_shared<ScriptedStream>(output, 64, 48, 10, scripted.error);
            });
        observeStops();
        ASSERT_TRUE(startAreaRecording(QRect(0, 0, 64, 48)).result());
        EXPECT_TRUE(waitUntil([this] { return m_stops > 0; }, 5000));
        spin(300);
        forgetStops();
        EXPECT_EQ(m_stops, 1);
        EXPECT_EQ(m_stopError.domain, scripted.domain);
        EXPECT_EQ(m_stopError.code, scripted.code);
        stopRecording();
    }
}

// A movie that can no longer grow (the file-size limit stands for a full
// disk here: mounting a small tmpfs needs privileges a test does not have)
// stops the recording once, with the frame error (code 4).
TEST_F(RecordingStopTest, AFullDiskStopsTheRecordingWithTheFrameError)
{
    CaptureStream::setFactoryForTesting(
        [](const ContentFilter&, const StreamConfiguration&, std::weak_ptr<CaptureStreamOutput> output) {
            return std::make_shared<ScriptedStream>(output, 320, 240);
        });
    observeStops();
    ASSERT_TRUE(startAreaRecording(QRect(0, 0, 320, 240)).result());
    struct rlimit previous
    {
    };
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = previous;
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool stopped = waitUntil([this] { return m_stops > 0; }, 8000);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    spin(500);
    forgetStops();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(m_stops, 1);
    EXPECT_EQ(m_stopError.domain, QStringLiteral("Kivra.VideoRecordingError.frameError"));
    EXPECT_EQ(m_stopError.code, 4);
    EXPECT_EQ(SCContext::assetWriter()->status(), MovieWriter::Status::failed);
}

// Starts that cannot work fail at once with a message, leaving no stream, no
// writer and no file behind.
TEST_F(RecordingStopTest, BadStartsFailAtOnceAndLeaveNothingBehind)
{
    // An area off the display.
    RecordResult result = startAreaRecording(QRect(600, 400, 200, 200));
    EXPECT_FALSE(result.result());
    EXPECT_EQ(result.errorMessage(), QStringLiteral("[re] the area is not on the display"));
    EXPECT_FALSE(SCContext::stream());

    // A folder the movie cannot be written into.
    const QString locked = m_folder + QStringLiteral("/locked");
    QDir().mkpath(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile probe(locked + QStringLiteral("/probe"));
    const bool rootWrites = probe.open(QIODevice::WriteOnly);
    probe.remove();
    const QString saved = m_folder;
    m_folder = rootWrites ? QStringLiteral("/proc/kivra-no-such-folder") : locked;
    result = startAreaRecording(QRect(0, 0, 100, 100));
    m_folder = saved;
    EXPECT_FALSE(result.result());
    EXPECT_TRUE(result.errorMessage().value_or(QString()).startsWith(
        QStringLiteral("[re] cannot write the movie: ")));
    EXPECT_FALSE(SCContext::stream());
    EXPECT_FALSE(SCContext::assetWriter());
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files).isEmpty());

    // A kind nobody knows.
    m_engine = std::make_shared<RecordSCK>(nullptr, m_folder);
    EXPECT_EQ(m_engine->prepRecord(QStringLiteral("displya"), std::nullopt).errorMessage(),
              QStringLiteral("[re] we don't even know what to record"));

    // No X display.
    qputenv("DISPLAY", ":4242");
    std::optional<RecordResult> content;
    SCContext::updateAvailableContent([&](RecordResult r) { content = r; });
    EXPECT_TRUE(waitUntil([&] { return content.has_value(); }, 5000));
    EXPECT_FALSE(content->result());
    EXPECT_EQ(m_engine->prepRecord(QStringLiteral("display"), std::nullopt).errorMessage(),
              QStringLiteral("[re] no content"));
}
