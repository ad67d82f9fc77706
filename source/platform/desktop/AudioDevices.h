#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QList>
#include <QString>

#include <optional>

// The sound server's devices as the recording code sees them: the microphones
// (sources that are not monitors), the default source, the default sink and its
// monitor (the computer's sound). Each call asks the server afresh over its own
// short connection, never starts a server, and gives up after the time limit.
class AudioDevices
{
public:
    struct Snapshot
    {
        bool serverAnswered = false;
        QString error; // why the server did not answer, empty when it did
        QList<CaptureDevice> microphones;
        QString defaultSource;
        QString defaultSink;
        QString defaultSinkDescription;
        QString defaultSinkMonitor;
    };

    static constexpr int DefaultTimeoutMs = 3000;

    static Snapshot query(int timeoutMs = DefaultTimeoutMs);

    // The microphones, in the server's order; empty without a server.
    static QList<CaptureDevice> microphones(int timeoutMs = DefaultTimeoutMs);
    // The microphone with that unique id, when it is connected.
    static std::optional<CaptureDevice> microphone(const QString& uniqueId, int timeoutMs = DefaultTimeoutMs);
    // The default source as a microphone; none when there is no server, or the
    // default source is a monitor of an output.
    static std::optional<CaptureDevice> defaultMicrophone(int timeoutMs = DefaultTimeoutMs);
    // The monitor of the default sink (what the computer plays); empty without a server.
    static QString defaultSinkMonitor(int timeoutMs = DefaultTimeoutMs);
    // The description of the default sink; none without a server or sink.
    static std::optional<QString> defaultOutputDeviceName(int timeoutMs = DefaultTimeoutMs);

    // Whether a sound server answers; microphone access counts as granted
    // while one does.
    static bool serverAnswers(int timeoutMs = 2000);
};
