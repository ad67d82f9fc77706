#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

// A sound server of the test's own: a pulseaudio daemon (no autospawn, no
// idle exit, no user configuration) listening on a socket in a temporary
// runtime folder, with two null sinks, "out" (the default output) and "mic",
// and the microphone "kivra_test_mic" remapped over "mic.monitor". start()
// points PULSE_SERVER at it for this process (and for the programs it starts);
// the destructor stops it (the process it started) and restores the variable.
// As root the daemon warns and runs.
class PulseAudioServer
{
public:
    static inline const QString OutputSink = QStringLiteral("out");
    static inline const QString MicSink = QStringLiteral("mic");
    static inline const QString Microphone = QStringLiteral("kivra_test_mic");
    static inline const QString MicrophoneDescription = QStringLiteral("Kivra Test Microphone");

    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Starts the daemon and waits (at most timeoutMs) until it answers with
    // its sinks and microphone loaded.
    bool start(int timeoutMs = 15000);
    // Stops the daemon (and any tone) now; PULSE_SERVER stays pointing at the
    // gone socket, so clients meet a server that does not answer.
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }
    // "unix:<socket>"
    QString serverAddress() const { return m_address; }

    // Runs pactl against the server; its standard output, or none (empty) after
    // the time limit or a failure (errorString() says why).
    QString pactl(const QStringList& arguments, bool* ok = nullptr, int timeoutMs = 10000);
    // Loads a module; its index, or -1.
    int loadModule(const QString& name, const QStringList& arguments);
    bool unloadModule(int index);

    // Plays a sine of the frequency (Hz; 0 plays digital silence) into the sink
    // through pacat until stopTone() or stop(); the amplitude is 0..1. One tone
    // per sink at a time.
    bool playTone(const QString& sink, double frequency, double amplitude = 0.5);
    void stopTone(const QString& sink);
    void stopTones();

    // The environment for a program that should use this server.
    QProcessEnvironment environment() const;

private:
    bool waitUntilReady(int timeoutMs);

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QProcess> m_daemon;
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> m_tones;
    QString m_address;
    QString m_error;
    QByteArray m_previousServer;
    bool m_hadPreviousServer = false;
};
