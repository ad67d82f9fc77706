/*
 * Asks the sound server for its defaults, its sources and its default sink, and gathers the
 * answers into one Snapshot. query() sends the requests one after another over a fresh connection;
 * the callbacks fill a Listing and signal the connection, which lets the wait in finish() look
 * again. The sink comes last because its name is only known from the server info. The device
 * lookups run query() anew and pick from its result, while serverAnswers() merely connects.
 */
#include "platform/desktop/AudioDevices.h"

#include "platform/desktop/PulseConnection.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace {

// Lives on query()'s stack and is handed to the callbacks as a raw pointer, so no request may stay
// pending once query() returns.
struct Listing
{
    PulseConnection* connection = nullptr;
    AudioDevices::Snapshot snapshot;
    bool serverInfoDone = false;
    bool sourcesDone = false;
    bool sinkDone = false;
};

void serverInfoReceived(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    // Without info the names stay empty, but the request still counts as done; query() then skips
    // the sink.
    if (info) {
        listing->snapshot.defaultSource = QString::fromUtf8(info->default_source_name);
        listing->snapshot.defaultSink = QString::fromUtf8(info->default_sink_name);
    }
    listing->serverInfoDone = true;
    listing->connection->signal();
}

void sourceReceived(pa_context*, const pa_source_info* info, int last, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    // The list arrives one source per call and ends with a call that has a nonzero last, negative
    // on an error. Either way the sources gathered so far are kept.
    if (last || !info) {
        listing->sourcesDone = true;
        listing->connection->signal();
        return;
    }
    // A monitor of an output is not a microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    listing->snapshot.microphones.append(CaptureDevice{
        QString::fromUtf8(info->name), QString::fromUtf8(info->description), CaptureDevice::Medium::Audio});
}

void sinkReceived(pa_context*, const pa_sink_info* info, int last, void* userdata)
{
    auto* listing = static_cast<Listing*>(userdata);
    // An unknown sink name also ends here, leaving the description and monitor empty.
    if (last || !info) {
        listing->sinkDone = true;
        listing->connection->signal();
        return;
    }
    listing->snapshot.defaultSinkDescription = QString::fromUtf8(info->description);
    listing->snapshot.defaultSinkMonitor = QString::fromUtf8(info->monitor_source_name);
}

// Waits for the operation (dropping it after), or for the connection to fail.
bool finish(PulseConnection& connection, pa_operation* operation, const bool& done,
            const QDeadlineTimer& deadline)
{
    if (!operation)
        return false;
    // The wait also ends when the connection fails, so done is checked once more. It is a
    // reference because a callback sets it during the wait.
    const bool ok = connection.waitLocked([&] { return done || connection.hasFailed(); }, deadline) && done;
    // Cancelled, the operation no longer calls back into the caller's Listing.
    if (!ok)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return ok;
}

} // namespace

AudioDevices::Snapshot AudioDevices::query(int timeoutMs)
{
    // Started before connecting, so a connection that takes 1000 of 3000 ms leaves about 2000 ms
    // for all the requests together.
    const QDeadlineTimer deadline(timeoutMs);
    PulseConnection connection(QStringLiteral("Kivra devices"));
    Listing listing;
    listing.connection = &connection;
    if (!connection.connect(timeoutMs)) {
        const PulseConnection::Locker locker(connection);
        listing.snapshot.error = connection.errorString();
        return listing.snapshot;
    }
    const PulseConnection::Locker locker(connection);
    pa_context* context = connection.context();
    bool ok = finish(connection, pa_context_get_server_info(context, &serverInfoReceived, &listing),
                     listing.serverInfoDone, deadline) &&
              finish(connection, pa_context_get_source_info_list(context, &sourceReceived, &listing),
                     listing.sourcesDone, deadline);
    // A server without a default sink is still a full answer.
    if (ok && !listing.snapshot.defaultSink.isEmpty())
        ok = finish(connection,
                    pa_context_get_sink_info_by_name(
                        context, listing.snapshot.defaultSink.toUtf8().constData(), &sinkReceived, &listing),
                    listing.sinkDone, deadline);
    if (!ok) {
        // A fresh Snapshot, so that a half-filled list never goes out together with an error.
        Snapshot failed;
        failed.error = connection.hasFailed() ? connection.errorString()
                                              : QStringLiteral("the sound server did not answer in time");
        return failed;
    }
    listing.snapshot.serverAnswered = true;
    return listing.snapshot;
}

QList<CaptureDevice> AudioDevices::microphones(int timeoutMs)
{
    return query(timeoutMs).microphones;
}

std::optional<CaptureDevice> AudioDevices::microphone(const QString& uniqueId, int timeoutMs)
{
    for (const CaptureDevice& device : microphones(timeoutMs))
        if (device.uniqueId == uniqueId)
            return device;
    return std::nullopt;
}

std::optional<CaptureDevice> AudioDevices::defaultMicrophone(int timeoutMs)
{
    const Snapshot snapshot = query(timeoutMs);
    // A default source that is a monitor was left out by sourceReceived(), so it matches nothing
    // here.
    for (const CaptureDevice& device : snapshot.microphones)
        if (device.uniqueId == snapshot.defaultSource)
            return device;
    return std::nullopt;
}

QString AudioDevices::defaultSinkMonitor(int timeoutMs)
{
    return query(timeoutMs).defaultSinkMonitor;
}

std::optional<QString> AudioDevices::defaultOutputDeviceName(int timeoutMs)
{
    const Snapshot snapshot = query(timeoutMs);
    if (!snapshot.serverAnswered || snapshot.defaultSink.isEmpty())
        return std::nullopt;
    return snapshot.defaultSinkDescription;
}

bool AudioDevices::serverAnswers(int timeoutMs)
{
    PulseConnection connection(QStringLiteral("Kivra check"));
    return connection.connect(timeoutMs);
}
