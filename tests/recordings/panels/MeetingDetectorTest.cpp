#include "recordings/panels/MeetingDetector.h"
#include "foundation/MainThreadMarks.h"
#include "support/LogCapture.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Notice
{
    QString title;
    QString message;
    double timeout = 0;
    std::function<void()> action;
};

// Meeting detection against a sound server of the test's own: programs that
// "hold the microphone" are parec processes that claim another binary.
class MeetingDetectorTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_pulse = std::make_unique<PulseAudioServer>();
        ASSERT_TRUE(m_pulse->start()) << m_pulse->errorString().toStdString();
        saved = MeetingDetector::hooks();
        MeetingDetector::Hooks& hooks = MeetingDetector::hooks();
        hooks.isRecording = [this] { return recording; };
        hooks.startRecordingFromMeeting = [this](const QString& type) { meetingTypes << type; };
        hooks.track = [this](const QString& event, const QVariantMap& properties) {
            events << qMakePair(event, properties);
        };
        hooks.showNotice = [this](const QString& title, const QString& message, double timeout,
                                  std::function<void()> action) {
            notices.push_back({title, message, timeout, std::move(action)});
        };
    }
    void TearDown() override
    {
        for (auto& process : m_streams) {
            process->kill();
            process->waitForFinished(5000);
        }
        m_streams.clear();
        MeetingDetector::hooks() = saved;
        m_pulse.reset();
        KivraTest::TearDown();
    }

    // A recording stream from a program that calls itself `binary`.
    QProcess* record(const QString& binary, const QString& name = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = m_pulse->environment();
        QString props = QStringLiteral("application.process.binary=%1").arg(binary);
        environment.insert(QStringLiteral("PULSE_PROP"), props);
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("--device=%1").arg(PulseAudioServer::Microphone)};
        if (!name.isEmpty())
            arguments << QStringLiteral("--client-name=%1").arg(name);
        process->start(QStringLiteral("parec"), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        m_streams.push_back(std::move(process));
        return m_streams.back().get();
    }
    void end(QProcess* process)
    {
        process->terminate();
        EXPECT_TRUE(process->waitForFinished(10000));
    }
    bool waitForNotices(size_t count, int ms = 15000)
    {
        return QTest::qWaitFor([&] { return notices.size() >= count; }, ms);
    }
    // Longer than a burst's quiet time, for "nothing more came": a burst timer
    // running now fires before this mark.
    static void quiet() { EXPECT_TRUE(MainThreadMarks::waitPastTimers(MeetingDetector::BurstQuietMs * 4)); }

    std::unique_ptr<PulseAudioServer> m_pulse;
    std::vector<std::unique_ptr<QProcess>> m_streams;
    MeetingDetector::Hooks saved;
    bool recording = false;
    std::vector<Notice> notices;
    QList<QPair<QString, QVariantMap>> events;
    QStringList meetingTypes;
};

TEST(MeetingDetectorText, StreamsBecomeAttributionTexts)
{
    struct Case
    {
        QString binary;
        QString id; // empty: never known
    } cases[] = {
        {QStringLiteral("zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("teams"), QStringLiteral("com.microsoft.teams2")},
        {QStringLiteral("discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("brave"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("vivaldi"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("msedge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("parec"), QString()},
        {QStringLiteral("us.zoom.xos"), QString()},
        {QString(), QString()},
    };
    MeetingDetector detector;
    for (const Case& c : cases) {
        EXPECT_EQ(MeetingDetector::bundleIDForBinary(c.binary), c.id) << c.binary.toStdString();
        if (!c.id.isEmpty()) {
            EXPECT_TRUE(detector.knownAppBundleIDs().contains(c.id)) << c.id.toStdString();
        }
        MeetingAudioSource::Stream stream;
        stream.binary = c.binary;
        const QString text = MeetingDetector::attributionText({stream});
        EXPECT_TRUE(text.startsWith(QStringLiteral("mic:")));
        // An unmapped binary, even one spelled like a known id, gives no known id.
        const QString id = text.mid(4);
        EXPECT_EQ(detector.knownAppBundleIDs().contains(id), !c.id.isEmpty()) << text.toStdString();
    }
    MeetingAudioSource::Stream zoom;
    zoom.binary = QStringLiteral("zoom");
    MeetingAudioSource::Stream chrome;
    chrome.binary = QStringLiteral("chrome");
    EXPECT_EQ(MeetingDetector::attributionText({zoom, chrome}),
              QStringLiteral("mic:us.zoom.xos, mic:com.google.Chrome"));
    EXPECT_EQ(MeetingDetector::attributionText({}), QString());
}

// A zoom stream gives one notice, once while it stays; a second program its own.
TEST_F(MeetingDetectorTest, AKnownProgramTakingTheMicrophoneIsAnnouncedOnce)
{
    MeetingDetector detector;
    detector.startMonitoring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.audioSource()->isConnected(); }, 10000));
    EXPECT_FALSE(detector.isStreaming());

    QProcess* zoom = record(QStringLiteral("zoom"), QStringLiteral("Zoom Meeting"));
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_TRUE(detector.isStreaming());
    EXPECT_EQ(notices[0].title, QStringLiteral("Meeting Detected"));
    EXPECT_EQ(notices[0].message, QStringLiteral("Zoom Meeting"));
    EXPECT_DOUBLE_EQ(notices[0].timeout, 14.0);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, QStringLiteral("meeting_detected"));
    EXPECT_EQ(events[0].second.value(QStringLiteral("meeting_type")).toString(),
              QStringLiteral("us.zoom.xos - %1").arg(zoom->processId()));

    // The action records the meeting under the program's name.
    notices[0].action();
    EXPECT_EQ(meetingTypes, QStringList{QStringLiteral("Zoom Meeting")});

    // More streams of the same program, and unknown ones, announce nothing new.
    record(QStringLiteral("zoom"));
    record(QStringLiteral("parec"));
    quiet();
    EXPECT_EQ(notices.size(), 1u);

    record(QStringLiteral("firefox"), QStringLiteral("Firefox"));
    ASSERT_TRUE(waitForNotices(2));
    EXPECT_EQ(notices[1].message, QStringLiteral("Firefox"));
    quiet();
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_EQ(detector.lastNotifiedMicSet(),
              (QSet<QString>{QStringLiteral("us.zoom.xos"), QStringLiteral("org.mozilla.firefox")}));
}

// While recording nothing is announced, and the program still counts as seen;
// once the microphone is free everywhere for 5 s, it is announced again.
TEST_F(MeetingDetectorTest, NoNoticeWhileRecordingAndAgainAfterTheMicrophoneRested)
{
    MeetingDetector detector;
    detector.startMonitoring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.audioSource()->isConnected(); }, 10000));
    LogCapture log;

    recording = true;
    QProcess* zoom = record(QStringLiteral("zoom"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return detector.lastNotifiedMicSet().contains(QStringLiteral("us.zoom.xos")); }, 15000));
    recording = false;
    record(QStringLiteral("parec")); // a change while zoom stays
    quiet();
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(log.anyContains(QStringLiteral("[meeting] deffered")));

    for (auto& process : m_streams)
        end(process.get());
    Q_UNUSED(zoom);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !detector.isStreaming(); }, MeetingDetector::StopCheckMs + 10000));
    EXPECT_TRUE(detector.lastNotifiedMicSet().isEmpty());

    record(QStringLiteral("zoom"));
    EXPECT_TRUE(waitForNotices(1));
}

// Monitoring started during a call finds it; stopped, it hears nothing more.
TEST_F(MeetingDetectorTest, LooksBackAtRunningStreamsAndStopsListening)
{
    record(QStringLiteral("chrome"), QStringLiteral("Google Chrome"));
    MeetingDetector detector;
    detector.startMonitoring();
    detector.startMonitoring(); // a second start does no harm
    ASSERT_TRUE(waitForNotices(1));
    EXPECT_EQ(notices[0].message, QStringLiteral("Google Chrome"));

    detector.stopMonitoring();
    EXPECT_FALSE(detector.isMonitoring());
    EXPECT_FALSE(detector.isStreaming());
    record(QStringLiteral("slack"));
    record(QStringLiteral("zoom"));
    quiet();
    EXPECT_EQ(notices.size(), 1u);
}

// Without a sound server the detector waits; it connects when one comes and
// again after the server went away.
TEST_F(MeetingDetectorTest, ReconnectsWhenTheSoundServerComesBack)
{
    m_pulse->stop();
    MeetingDetector detector;
    detector.startMonitoring();
    // A retry has failed: the next one waits longer.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return detector.audioSource()->nextRetryMs() > MeetingAudioSource::FirstRetryMs; }, 10000));
    EXPECT_FALSE(detector.audioSource()->isConnected());
    EXPECT_GT(detector.audioSource()->nextRetryMs(), MeetingAudioSource::FirstRetryMs);

    ASSERT_TRUE(m_pulse->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.audioSource()->isConnected(); }, 20000));
    m_pulse->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detector.audioSource()->isConnected(); }, 10000));
    ASSERT_TRUE(m_pulse->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.audioSource()->isConnected(); }, 20000));
    record(QStringLiteral("zoom"));
    EXPECT_TRUE(waitForNotices(1));
}

} // namespace
