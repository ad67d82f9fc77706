/*
 * Turns changing lists of recording streams into one notice per newly seen meeting program.
 * streamsChanged() remembers the program behind each mapped stream, notes whether anything records
 * at all, and passes the list on as a text. handleLogLine() keeps the latest text and restarts a
 * short timer, after which processBurst() picks the known ids out of it, compares them with those
 * of the previous decision and calls notifyUser() for the new ones. Recording state, analytics and
 * the notice itself are reached through replaceable hooks. A delayed check forgets the earlier ids
 * once nothing records any more.
 */
#include "recordings/panels/MeetingDetector.h"

#include "notifications/KivraNotificationCenter.h"
#include "platform/Log.h"
#include "service/VeskSegmentClient.h"

#include <QDateTime>
#include <QFileInfo>

namespace {
// The programs a meeting is held in, by the binary that records: the ids
// they are known by. Binaries not listed are never known.
const QHash<QString, QString>& binaryTable()
{
    // The lookup is exact and case-sensitive, hence both spellings of discord. Several binaries
    // may share an id, and they then count as one program when a burst is decided.
    static const QHash<QString, QString> table = {
        {QStringLiteral("zoom"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("zoom.real"), QStringLiteral("us.zoom.xos")},
        {QStringLiteral("chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("google-chrome-stable"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-bin"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("slack"), QStringLiteral("com.tinyspeck.slackmacgap")},
        {QStringLiteral("webex"), QStringLiteral("com.cisco.webexmeetingsapp")},
        {QStringLiteral("teams"), QStringLiteral("com.microsoft.teams2")},
        {QStringLiteral("teams-for-linux"), QStringLiteral("com.microsoft.teams2")},
        {QStringLiteral("msedge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("wemeetapp"), QStringLiteral("com.tencent.tencentmeeting")},
        {QStringLiteral("tuple"), QStringLiteral("app.tuple.app")},
        {QStringLiteral("brave"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("Discord"), QStringLiteral("com.hnc.Discord")},
        {QStringLiteral("vivaldi"), QStringLiteral("com.vivaldi.Vivaldi")},
        {QStringLiteral("vivaldi-bin"), QStringLiteral("com.vivaldi.Vivaldi")},
    };
    return table;
}

// The id of a stream: its table entry, else one that no table entry matches.
QString idForStream(const MeetingAudioSource::Stream& stream)
{
    // The fallback id keeps an unlisted program's stream in the text. A list of such streams alone
    // still gives a text that is decided, with no known id in it.
    const QString id = MeetingDetector::bundleIDForBinary(stream.binary);
    return id.isEmpty() ? QStringLiteral("unmapped") : id;
}
} // namespace

QString MeetingDetector::RunningApplication::description() const
{
    return QStringLiteral("%1 - %2").arg(bundleID).arg(pid);
}

bool MeetingDetector::RunningApplication::isRunning() const
{
    // A stream that gave no process id has pid 0 and counts as not running, so processBurst() does
    // not announce it.
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

MeetingDetector::Hooks& MeetingDetector::hooks()
{
    // One set of hooks is shared by all detectors, and callers replace its members through the
    // returned reference. The defaults are given by position and must keep the order of the
    // members in Hooks.
    static Hooks hooks{
        [] { return false; },
        [](const QString& meetingType) {
            Log::info(QStringLiteral("[meeting] recording a meeting (%1): nothing to record with")
                          .arg(meetingType));
        },
        [](const QString& event, const QVariantMap& properties) {
            if (const auto client = VeskSegmentClient::sharedClient())
                client->trackEventForCurrentUser(event, properties);
        },
        [](const QString& title, const QString& message, double timeout, std::function<void()> action) {
            // A new centre for each notice; it shows even once dropped.
            KivraNotificationCenter center;
            center.showNotificationWithTitle(title, message, timeout, std::move(action));
        },
    };
    return hooks;
}

// For a stream to be announced, its id must be in this list and also be a value in the binary
// table; adding a program usually means changing both.
MeetingDetector::MeetingDetector(QObject* parent)
    : QObject(parent),
      m_knownAppBundleIDs{
          QStringLiteral("com.google.Chrome"),
          QStringLiteral("org.mozilla.firefox"),
          QStringLiteral("us.zoom.xos"),
          QStringLiteral("com.tinyspeck.slackmacgap"),
          QStringLiteral("company.thebrowser.Browser"),
          QStringLiteral("com.cisco.webexmeetingsapp"),
          QStringLiteral("com.microsoft.teams2"),
          QStringLiteral("com.apple.Safari"),
          QStringLiteral("net.whatsapp.WhatsApp"),
          QStringLiteral("io.aircall.phone"),
          QStringLiteral("com.microsoft.edgemac"),
          QStringLiteral("com.tencent.tencentmeeting"),
          QStringLiteral("app.tuple.app"),
          QStringLiteral("com.brave.Browser"),
          QStringLiteral("com.hnc.Discord"),
          QStringLiteral("ai.perplexity.comet"),
          QStringLiteral("com.vivaldi.Vivaldi"),
      },
      m_pattern(QStringLiteral("(mic|cam):([A-Za-z0-9\\.\\-]+)"))
{
    // Each start() of a running single-shot timer begins the wait anew, so processBurst() runs
    // only after the texts have paused for the whole interval.
    m_burstTimer.setSingleShot(true);
    m_burstTimer.setInterval(BurstQuietMs);
    connect(&m_burstTimer, &QTimer::timeout, this, &MeetingDetector::processBurst);
}

MeetingDetector::~MeetingDetector()
{
    // The source is a child object and is destroyed only after this class's own members, so it is
    // disconnected and stopped while they still exist.
    removeMicObservers();
}

QString MeetingDetector::bundleIDForBinary(const QString& binary)
{
    return binaryTable().value(binary);
}

// A stream of zoom and one of an unlisted binary give "mic:us.zoom.xos, mic:unmapped". No streams
// give an empty text, which handleLogLine() ignores.
QString MeetingDetector::attributionText(const QList<MeetingAudioSource::Stream>& streams)
{
    QStringList entries;
    for (const MeetingAudioSource::Stream& stream : streams)
        entries << QStringLiteral("mic:") + idForStream(stream);
    return entries.join(QStringLiteral(", "));
}

void MeetingDetector::startMonitoring()
{
    Log::info(QStringLiteral("[meeting] start monitoring"));
    installMicObservers();
    // Right after a fresh start the source has no list yet, as lists arrive through queued calls;
    // streamsChanged() then starts the stream. This branch serves a call made while streams are
    // already known.
    if (isAnyInputRunning())
        startLogStream();
}

void MeetingDetector::stopMonitoring()
{
    Log::info(QStringLiteral("[meeting] stop monitoring"));
    removeMicObservers();
    stopLogStream();
}

void MeetingDetector::recordingFinished()
{
    // Notices are spaced by the set of announced programs only; the times are
    // kept for a cooldown that is not applied.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto it = m_lastNotificationTimestamps.begin(); it != m_lastNotificationTimestamps.end(); ++it)
        it.value() = now;
}

void MeetingDetector::installMicObservers()
{
    if (m_micObserverInstalled)
        return;
    m_micObserverInstalled = true;
    // The source is made once and reused when monitoring starts again. Since stopping disconnects
    // it, the connection is made anew each time, before start().
    if (!m_source)
        m_source = new MeetingAudioSource(this);
    connect(m_source, &MeetingAudioSource::streamsChanged, this, &MeetingDetector::streamsChanged,
            Qt::UniqueConnection);
    m_source->start();
}

void MeetingDetector::removeMicObservers()
{
    if (!m_micObserverInstalled)
        return;
    m_micObserverInstalled = false;
    if (m_source) {
        disconnect(m_source, nullptr, this, nullptr);
        m_source->stop();
    }
    // Without this reset, the first list after a restart could look like no change from the last
    // one, and the text stream would not be started.
    m_inputWasRunning = false;
}

bool MeetingDetector::isAnyInputRunning() const
{
    // The source stores its list before it signals, so inside streamsChanged() this already
    // reflects the new list. A lost connection empties the list and so counts as nothing
    // recording.
    return m_source && m_micObserverInstalled && !m_source->streams().isEmpty();
}

void MeetingDetector::streamsChanged(const QList<MeetingAudioSource::Stream>& streams)
{
    if (!m_micObserverInstalled)
        return;
    // Done before any text is handled, because processBurst() looks the programs up here. With two
    // streams of one id the later one's pid and name stay, and entries remain after their streams
    // end, which is why isRunning() is asked before a notice.
    for (const MeetingAudioSource::Stream& stream : streams) {
        const QString id = bundleIDForBinary(stream.binary);
        if (!id.isEmpty())
            m_applications.insert(id, RunningApplication{id, stream.pid, stream.name});
    }
    const bool wasStreaming = m_streaming;
    const bool running = !streams.isEmpty();
    // Only a step between no streams and some counts. For lists of 0, 1, 2 and 0 streams the run
    // state changes at the 1 and at the last 0, not at the 2.
    if (running != m_inputWasRunning) {
        m_inputWasRunning = running;
        handleRunStateChange();
    }
    // A stream that was already on gets this change as its next text; one
    // started just now looked back at the streams itself.
    if (wasStreaming && m_streaming)
        handleLogLine(attributionText(streams));
}

void MeetingDetector::handleRunStateChange()
{
    if (!m_micObserverInstalled)
        return;
    // After a short gap the stream is still on, and this call then does nothing.
    if (isAnyInputRunning())
        startLogStream();
    // Each change gets its own check; earlier ones stay scheduled.
    QTimer::singleShot(StopCheckMs, this, &MeetingDetector::micRunStateChanged);
}

void MeetingDetector::micRunStateChanged()
{
    // What counts is the state now, not the one that scheduled this check. If a program records
    // again within the delay, the announced set is kept and the same program is not announced a
    // second time.
    if (isAnyInputRunning())
        return;
    if (!m_lastNotifiedMicSet.isEmpty() || !m_lastNotificationTimestamps.isEmpty()) {
        Log::info(QStringLiteral("[meeting] mic fully stopped — resetting state"));
        m_lastNotifiedMicSet.clear();
        m_lastNotificationTimestamps.clear();
    }
    stopLogStream();
}

void MeetingDetector::startLogStream()
{
    if (m_streaming)
        return;
    Log::info(QStringLiteral("[meeting] starting log stream"));
    // The flag is the whole stream: while it is set, streamsChanged() passes each change on as a
    // text.
    m_streaming = true;
    scanRecentLog();
}

void MeetingDetector::scanRecentLog()
{
    // What records already: the streams as they are now, as one text.
    const QString text =
        attributionText(m_source ? m_source->streams() : QList<MeetingAudioSource::Stream>());
    if (!text.contains(QStringLiteral("mic:")))
        return;
    // The text is fixed now but handled in a later pass of the event loop, after the caller has
    // finished its own work.
    QMetaObject::invokeMethod(
        this, [this, text] { handleLogLine(text); }, Qt::QueuedConnection);
}

void MeetingDetector::stopLogStream()
{
    if (!m_streaming)
        return;
    Log::info(QStringLiteral("[meeting] stopping log stream"));
    m_streaming = false;
}

void MeetingDetector::handleLogLine(const QString& text)
{
    // A text without entries changes nothing, so an empty list does not clear the announced set;
    // that is left to micRunStateChanged().
    if (!text.contains(QStringLiteral("mic:")))
        return;
    // Each text names all current streams, so the newest replaces the earlier ones. Texts at 0,
    // 300 and 500 ms lead to one decision, at 1100 ms.
    m_latestLineInBurst = text;
    m_hasLatestLine = true;
    m_burstTimer.start();
}

void MeetingDetector::processBurst()
{
    // The timer starts only after a text was stored, so this matters for a direct call made before
    // any text.
    if (!m_hasLatestLine)
        return;
    QSet<QString> found;
    // The second group holds the id and ends at the comma between entries. "mic:us.zoom.xos,
    // mic:unmapped" gives both ids, and the filter below keeps only the first. Repeated ids fall
    // together in the set.
    QRegularExpressionMatchIterator matches = m_pattern.globalMatch(m_latestLineInBurst);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart(2) >= 0)
            found.insert(match.captured(2));
    }
    QSet<QString> known;
    for (const QString& id : std::as_const(found)) {
        if (m_knownAppBundleIDs.contains(id))
            known.insert(id);
    }
    bool notified = false;
    // Only ids missing from the previous decision are looked at: with Chrome there before and
    // Chrome and Zoom known now, only Zoom can bring a notice.
    for (const QString& id : known - m_lastNotifiedMicSet) {
        // A text handed in directly can name an id for which no stream was seen; there is no
        // program to announce then.
        const auto app = m_applications.constFind(id);
        if (app == m_applications.cend() || !app->isRunning())
            continue;
        if (hooks().isRecording && hooks().isRecording())
            continue;
        notifyUser(*app);
        notified = true;
    }
    if (!notified)
        Log::info(QStringLiteral("[meeting] deffered"));
    // This stores all known ids, also those skipped above, so a program that appeared during a
    // recording is not announced when the recording ends. The set is replaced, not extended: a
    // program that drops out of one decision while another goes on recording is new again when it
    // returns.
    m_lastNotifiedMicSet = known;
}

void MeetingDetector::notifyUser(const RunningApplication& app)
{
    Log::info(QStringLiteral("[meeting] meeting detected: %1").arg(app.description()));
    if (hooks().track)
        hooks().track(DetectedEvent, QVariantMap{{QStringLiteral("meeting_type"), app.description()}});
    const QString name = app.localizedName;
    const QString message = name.isEmpty() ? QStringLiteral("Unknown App") : name;
    // The name is captured by value because the action may run long after app, a reference into
    // m_applications, has been replaced. It is passed on as it is, even when empty; the "Unknown"
    // texts are only for display and the log. The hook is looked up when the action runs, so one
    // installed later is still used.
    auto action = [name] {
        Log::info(QStringLiteral("[meeting] notification showed for %1")
                      .arg(name.isEmpty() ? QStringLiteral("Unknown") : name));
        if (hooks().startRecordingFromMeeting)
            hooks().startRecordingFromMeeting(name);
    };
    if (hooks().showNotice)
        hooks().showNotice(NoticeTitle, message, NoticeTimeout, action);
}
