/*
 * Checks what Logger::common does with different values. Each tested value is written at info
 * level, but only a string holding the watched encoder failure text also posts
 * UploadCancelledFromLogger and reports an error. The fixture listens to these outputs through a
 * stream sink, a notification observer and a recording reporter, set up before each test and taken
 * away after it. The observer can run on a worker thread, so it records under a lock. The last
 * test is separate and checks the support links.
 */
#include "foundation/Logger.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/HelpLink.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/SupportURLConstants.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QDebug>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace {
// An error value of the kind other code hands to the logging call.
struct EncoderError
{
    QString domain;
    int code = 0;
    QString reason;
};

// The "error object" row depends on this operator: the value travels inside a QVariant, and the
// log is expected to show it in this form.
QDebug operator<<(QDebug stream, const EncoderError& error)
{
    // Puts the caller's spacing and quoting settings back on return, so nospace and noquote do not
    // leak into what is streamed next.
    QDebugStateSaver saver(stream);
    stream.nospace().noquote() << "Error Domain=" << error.domain << " Code=" << error.code << " \""
                               << error.reason << "\"";
    return stream;
}

// The watched words stand after a function name and before an error code, so a match only at the
// start or on the whole text would miss them.
const QString kEncoderFailure = QStringLiteral(
    "VTCompressionSessionEncodeFrame: encoding failed with kVTVideoEncoderMalfunctionErr (-12911)");

class LoggerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        AnalyticsReporter::install(m_reporter);
        // The true flag flushes after each message, so logText() can be read straight after a
        // logging call. The _mt sink locks, which matters when a worker thread logs.
        m_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_logText, true);
        Log::addSink(m_sink);
        m_observer = NotificationCenter::defaultCenter().addObserver(
            KivraNotificationNames::UploadCancelledFromLogger, [this](const Notification& notification) {
                // The callback runs on the thread that posts, which may not be the test's own.
                QMutexLocker locker(&m_postLock);
                m_postThreads.push_back(std::this_thread::get_id());
                m_postObjects.push_back(notification.object);
            });
    }

    void TearDown() override
    {
        // The observer captures this fixture and the sink writes to its stream, so both must be
        // detached before the members are destroyed.
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        Log::removeSink(m_sink);
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    QString logText() const { return QString::fromStdString(m_logText.str()); }
    // Returns a copy made under the lock, so the caller can go through it while posts may still
    // arrive.
    std::vector<std::thread::id> postThreads()
    {
        QMutexLocker locker(&m_postLock);
        return m_postThreads;
    }

    std::shared_ptr<RecordingAnalytics> m_reporter = std::make_shared<RecordingAnalytics>();
    // Declared before m_sink, which keeps a reference to it. Members are destroyed in reverse
    // order, so the fixture lets go of the sink before the stream goes.
    std::ostringstream m_logText;
    std::shared_ptr<spdlog::sinks::sink> m_sink;
    NotificationCenter::Token m_observer = 0;
    QMutex m_postLock;
    std::vector<std::thread::id> m_postThreads;
    QVariantList m_postObjects;
};
} // namespace

TEST_F(LoggerTest, EncoderFailureInsideLongerTextCancelsOnceAndReportsOnce)
{
    Logger::common(kEncoderFailure);

    EXPECT_TRUE(logText().contains(QStringLiteral("[info] ") + kEncoderFailure)) << logText().toStdString();
    // An ASSERT, because first() below needs at least one entry.
    ASSERT_EQ(postThreads().size(), 1u);
    EXPECT_FALSE(m_postObjects.first().isValid()) << "the notification carries no object";

    const auto errors = m_reporter->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].report.domain, QStringLiteral("Kivra.Logger.failedWithkVT"));
    EXPECT_EQ(errors[0].report.code, 1);
    EXPECT_TRUE(errors[0].properties.isEmpty());
}

TEST_F(LoggerTest, OtherMessagesAndNonStringValuesAreOnlyLogged)
{
    const QByteArray watchedBytes("encoding failed with kVT");
    // The first row differs from the watched text only in its capital "E", so matching is
    // case-sensitive. The error, bytes and list rows do contain the watched words, but not as a
    // plain string value, so they are logged and nothing more.
    const struct
    {
        const char* what;
        QVariant value;
        QString logged;
    } cases[] = {
        {"capitalised watched text", QStringLiteral("Encoding failed with kVTVideoEncoderMalfunctionErr"),
         QStringLiteral("Encoding failed with kVTVideoEncoderMalfunctionErr")},
        {"ordinary message", QStringLiteral("Recording started"), QStringLiteral("Recording started")},
        {"integer", QVariant(-12911), QStringLiteral("-12911")},
        {"real", QVariant(2.5), QStringLiteral("2.5")},
        {"error object",
         QVariant::fromValue(
             EncoderError{QStringLiteral("AVFoundationErrorDomain"), -11800,
                          QStringLiteral("encoding failed with kVTVideoEncoderMalfunctionErr")}),
         QStringLiteral("Error Domain=AVFoundationErrorDomain Code=-11800 \"encoding failed with kVT")},
        {"bytes", QVariant(watchedBytes), QStringLiteral("encoding failed with kVT")},
        {"list of strings", QVariant(QStringList{kEncoderFailure}),
         QStringLiteral("encoding failed with kVT")},
        {"no value", QVariant(), QStringLiteral("[info] (null)")},
    };

    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Empties the stream for each row. Several rows look for the same words, and text left
        // from an earlier row would let a later one pass.
        m_logText.str({});
        Logger::common(entry.value);
        EXPECT_TRUE(logText().contains(entry.logged)) << logText().toStdString();
        EXPECT_TRUE(logText().contains(QStringLiteral("[info] "))) << logText().toStdString();
    }
    // Checked once after the loop, so a post or report caused by any of the rows fails here.
    EXPECT_TRUE(postThreads().empty());
    EXPECT_TRUE(m_reporter->errors().empty());
}

TEST_F(LoggerTest, CancellationIsPostedOnTheCallingThread)
{
    std::thread::id workerId;
    std::unique_ptr<QThread> worker(QThread::create([&workerId] {
        workerId = std::this_thread::get_id();
        Logger::common(kEncoderFailure);
    }));
    worker->start();
    // Once wait() succeeds the worker has finished, so workerId and the recorded posts are
    // complete and can be read from this thread.
    ASSERT_TRUE(worker->wait(QDeadlineTimer(10000)));

    const auto threads = postThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], workerId);
    // Rules out a post that was handed over to the test's thread.
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(m_reporter->errors().size(), 1);
}

TEST_F(LoggerTest, SupportLinksAreHttpsArticlesOnTheSupportSite)
{
    // This is a name for the link, not an address; the addresses come from SupportURLConstants
    // below.
    EXPECT_EQ(HelpLink::kRecordingErrorHelpLink(), QStringLiteral("RecordingErrorHelpLink"));

    const struct
    {
        QString address;
        QString path;
    } links[] = {
        {SupportURLConstants::SystemAudioHelpLink(),
         QStringLiteral(
             "/hc/en-us/articles/32243198148759-How-Do-I-Add-Music-or-Audio-Clips-to-My-Video-Recordings")},
        {SupportURLConstants::RecordingErrorHelpLink(), QStringLiteral("/hc/en-us/articles/5842175631127")},
    };
    const QUrl site(SupportURLConstants::supportSiteHost());
    for (const auto& link : links) {
        // Strict mode makes a malformed address invalid, where the default tolerant mode would try
        // to repair it.
        const QUrl url(link.address, QUrl::StrictMode);
        SCOPED_TRACE(link.address.toStdString());
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), QStringLiteral("https"));
        EXPECT_EQ(url.host(), site.host());
        // Without this, two empty hosts would compare equal above and the check would prove
        // nothing.
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_EQ(url.path(), link.path);
    }
}
