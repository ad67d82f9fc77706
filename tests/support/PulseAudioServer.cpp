/*
 * Runs a pulseaudio daemon of the test's own and steers it with short-lived pactl processes.
 * start() points PULSE_SERVER at a socket in a temporary folder, launches the daemon, then loads
 * two null sinks and a remapped source that becomes the default microphone. Tones are looping
 * shell pipelines, kept with the name of their sink until stopped. The destructor ends the tones
 * and then the daemon before it puts back the PULSE_SERVER value that start() saved.
 */
#include "support/PulseAudioServer.h"

#include "support/EndWithTest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {

// Samples per second. It is also the number of samples in the tone file and the rate given to
// pacat; the three must agree, or pitch and length change.
constexpr int ToneRate = 44100;

// Asks the process to end, waits up to 3 seconds, then kills it and waits again. With group set,
// the signals go to the whole process group, which works only for a process that leads its own
// group, as playTone() arranges with setsid().
void endProcess(QProcess& process, bool group)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    // A pid of 0 must not get here: kill() with 0 would signal the test's own group.
    if (group && pid > 0)
        ::kill(-static_cast<pid_t>(pid), SIGTERM);
    else
        process.terminate();
    if (!process.waitForFinished(3000)) {
        if (group && pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        else
            process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

PulseAudioServer::PulseAudioServer() = default;

PulseAudioServer::~PulseAudioServer()
{
    stop();
    if (m_hadPreviousServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

QProcessEnvironment PulseAudioServer::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Before start() has made the folder there is no private server to name, so the system's
    // values are returned unchanged.
    if (m_runtime) {
        environment.insert(QStringLiteral("PULSE_SERVER"), m_address);
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                           m_runtime->filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_runtime->filePath(QStringLiteral("state")));
    }
    return environment;
}

bool PulseAudioServer::start(int timeoutMs)
{
    // Outside the test's temporary HOME, which tests wipe; short, for the socket path.
    m_runtime = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/kivra-pulse-XXXXXX"));
    if (!m_runtime->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString socket = m_runtime->filePath(QStringLiteral("native"));
    m_address = QStringLiteral("unix:") + socket;
    // Saved before the variable is overwritten. The flag is needed besides the value, since an
    // unset variable and an empty one read the same.
    m_hadPreviousServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", m_address.toUtf8());

    // Depends on the folder and address set above. The daemon alone also gets HOME and the XDG
    // folders moved, which keeps the user's own configuration out of the test.
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("HOME"), m_runtime->path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_runtime->filePath(QStringLiteral("config")));
    // The daemon would look for a session bus to announce itself on.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_daemon = std::make_unique<QProcess>();
    endWithTest(*m_daemon);
    m_daemon->setProcessEnvironment(environment);
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setProgram(QStringLiteral("pulseaudio"));
    // With -n the default startup script is skipped, so only the module given by -L is loaded. No
    // daemonizing keeps it a child that stop() can end, an idle time of -1 keeps it alive without
    // clients, and auth-anonymous lets clients in without a cookie.
    m_daemon->setArguments({QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                            QStringLiteral("--system=no"), QStringLiteral("--log-level=error"),
                            QStringLiteral("-L"),
                            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (::geteuid() == 0)
        qWarning("the test sound server runs as root; pulseaudio warns about it and runs");
    m_daemon->start();
    if (!m_daemon->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("pulseaudio did not start: ") + m_daemon->errorString();
        return false;
    }
    return waitUntilReady(timeoutMs);
}

// First polls until the daemon answers, then sets up the sinks and the microphone. The limit
// covers only the polling, and a pactl call begun just before it runs out may add up to 2 seconds.
bool PulseAudioServer::waitUntilReady(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    bool answered = false;
    while (!deadline.hasExpired()) {
        if (m_daemon->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("pulseaudio ended before it answered");
            return false;
        }
        // Drops the 5 characters of "unix:", leaving the socket's path. Until that file exists, a
        // pactl call would be wasted.
        if (QFile::exists(m_address.mid(5))) {
            pactl({QStringLiteral("info")}, &answered, 2000);
            if (answered)
                break;
        }
        QThread::msleep(50);
    }
    if (!answered) {
        m_error = QStringLiteral("pulseaudio did not answer in time");
        return false;
    }
    // Modules load in this order and stop at the first failure, whose message stays in m_error.
    // The remapped source comes last because its master is a sink's monitor, which must exist by
    // then. 0 counts as a valid index; only -1 means failure.
    const bool loaded =
        loadModule(QStringLiteral("module-null-sink"),
                   {QStringLiteral("sink_name=") + OutputSink,
                    QStringLiteral("sink_properties=device.description=Kivra_Test_Output")}) >= 0 &&
        loadModule(QStringLiteral("module-null-sink"),
                   {QStringLiteral("sink_name=") + MicSink,
                    QStringLiteral("sink_properties=device.description=Kivra_Test_Mic_Sink")}) >= 0 &&
        loadModule(
            QStringLiteral("module-remap-source"),
            {QStringLiteral("source_name=") + Microphone, QStringLiteral("master=mic.monitor"),
             QStringLiteral("source_properties='device.description=\"%1\"'").arg(MicrophoneDescription)}) >=
            0;
    if (!loaded)
        return false;
    bool ok = false;
    pactl({QStringLiteral("set-default-sink"), OutputSink}, &ok);
    if (ok)
        pactl({QStringLiteral("set-default-source"), Microphone}, &ok);
    return ok;
}

void PulseAudioServer::stop()
{
    // Players go first, while their server still runs. Calling stop() again does no harm, as ended
    // processes are skipped.
    stopTones();
    if (m_daemon)
        endProcess(*m_daemon, false);
}

bool PulseAudioServer::isRunning() const
{
    return m_daemon && m_daemon->state() == QProcess::Running;
}

QString PulseAudioServer::pactl(const QStringList& arguments, bool* ok, int timeoutMs)
{
    // Cleared up front, so each early return below reports failure without setting it again.
    if (ok)
        *ok = false;
    QProcess process;
    endWithTest(process);
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        m_error = QStringLiteral("pactl %1 gave no answer in time").arg(arguments.join(QLatin1Char(' ')));
        endProcess(process, false);
        return {};
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("pactl %1 failed: %2")
                      .arg(arguments.join(QLatin1Char(' ')),
                           QString::fromUtf8(process.readAllStandardError()).trimmed());
        return {};
    }
    if (ok)
        *ok = true;
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PulseAudioServer::loadModule(const QString& name, const QStringList& arguments)
{
    bool ok = false;
    const QString answer = pactl(QStringList{QStringLiteral("load-module"), name} + arguments, &ok);
    // On success pactl prints the new module's index, so "24\n" becomes 24, the number
    // unloadModule() takes.
    return ok ? answer.trimmed().toInt() : -1;
}

bool PulseAudioServer::unloadModule(int index)
{
    bool ok = false;
    pactl({QStringLiteral("unload-module"), QString::number(index)}, &ok);
    return ok;
}

// Plays one tone per sink, replacing the one already there. The amplitude is a fraction of full
// scale and must stay within -1 to 1 to fit 16 bits: 0.5 peaks at about 16384. True means that the
// shell has started; sound may come a little later.
bool PulseAudioServer::playTone(const QString& sink, double frequency, double amplitude)
{
    stopTone(sink);
    if (!m_runtime)
        return false;
    // One second of the tone (a whole number of periods for whole frequencies),
    // played over and over.
    QByteArray samples(ToneRate * 2, '\0');
    auto* data = reinterpret_cast<qint16*>(samples.data());
    // At 441 Hz a period takes 100 samples and the file holds exactly 441 of them, so its end
    // joins its start without a click.
    for (int i = 0; i < ToneRate; ++i)
        data[i] = static_cast<qint16>(
            std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * i / ToneRate)));
    // Named after the sink, so that tones on different sinks do not overwrite each other's file.
    const QString file = m_runtime->filePath(QStringLiteral("tone-%1.raw").arg(sink));
    QFile raw(file);
    if (!raw.open(QIODevice::WriteOnly) || raw.write(samples) != samples.size()) {
        m_error = QStringLiteral("cannot write the tone: ") + raw.errorString();
        return false;
    }
    raw.close();
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A second of sound buffered in the server: on a busy machine a player
    // with a short buffer runs dry and the microphone hears gaps of silence.
    // Its own process group, so the loop, cat and pacat end together.
    endWithTest(*process, [] { ::setsid(); });
    // "tone", the file and the sink arrive as $0, $1 and $2, so the paths need no quoting inside
    // the script. The pipeline runs in the background because a shell handles a trap at once
    // during wait, but not while a foreground command runs. The trap resets itself before kill 0,
    // which signals the shell too.
    process->start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    // A SIGTERM to the shell alone (the test ended) ends its group.
                    QStringLiteral("trap 'trap - TERM; kill 0' TERM; "
                                   "while cat \"$1\"; do :; done | pacat --playback --raw -d \"$2\" "
                                   "--format=s16le --rate=%1 --channels=1 --latency-msec=1000 & wait")
                        .arg(ToneRate),
                    QStringLiteral("tone"), file, sink});
    if (!process->waitForStarted(5000)) {
        m_error = QStringLiteral("pacat did not start: ") + process->errorString();
        return false;
    }
    m_tones.emplace_back(sink, std::move(process));
    return true;
}

void PulseAudioServer::stopTone(const QString& sink)
{
    for (auto it = m_tones.begin(); it != m_tones.end();) {
        if (it->first == sink) {
            endProcess(*it->second, true);
            // The process has been ended above, so destroying it here leaves no player behind;
            // erase() gives the next entry to look at.
            it = m_tones.erase(it);
        } else {
            ++it;
        }
    }
}

void PulseAudioServer::stopTones()
{
    // Groups are ended before the list is cleared: destroying a running QProcess would kill the
    // shell alone and could leave cat and pacat behind.
    for (auto& tone : m_tones)
        endProcess(*tone.second, true);
    m_tones.clear();
}
