/*
 * Keeps a list of events in one JSON file. read decodes the array, write replaces the file, and
 * update runs both around a caller's change. Each takes the same lock, so threads of this process
 * cannot interleave; the lock does not reach other processes.
 */
#include "service/VeskSegmentEventStore.h"

#include "foundation/VeskPath.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>

namespace {
// Recursive, so that update() can read and write under one lock.
QRecursiveMutex& storeLock()
{
    static QRecursiveMutex lock;
    return lock;
}
} // namespace

QString VeskSegmentEventStore::path()
{
    return VeskPath::temporaryDirectory() + FileName;
}

QList<VeskSegmentEvent> VeskSegmentEventStore::read()
{
    QMutexLocker locker(&storeLock());
    QFile file(path());
    // A missing file is the normal state before anything was stored, so it returns without a
    // warning.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        Log::warning(
            QStringLiteral("[analytics] Could not read the unsent events: %1").arg(file.errorString()));
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Catches both text that does not parse and valid JSON that is not an array; in the second
    // case the logged error text reports no error.
    if (!document.isArray()) {
        Log::warning(QStringLiteral("[analytics] The unsent events file is damaged (%1); starting from none.")
                         .arg(error.errorString()));
        return {};
    }
    QList<VeskSegmentEvent> events;
    for (const QJsonValue& value : document.array()) {
        // An entry that is not an object converts to an empty one, which has no name and is
        // skipped too.
        if (auto event = VeskSegmentEvent::initWithCoder(value.toObject()))
            events.append(*event);
    }
    return events;
}

bool VeskSegmentEventStore::write(const QList<VeskSegmentEvent>& events)
{
    QMutexLocker locker(&storeLock());
    QJsonArray list;
    for (const auto& event : events)
        list.append(event.encodeWithCoder());
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly)) {
        Log::warning(
            QStringLiteral("[analytics] Could not store the unsent events: %1").arg(file.errorString()));
        return false;
    }
    // Set before any content is written, so the events are not readable by other users even for a
    // moment.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    // The old file is replaced only here, and an earlier failed write makes commit fail as well,
    // which is why the result of write needs no check.
    if (!file.commit()) {
        Log::warning(
            QStringLiteral("[analytics] Could not store the unsent events: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

bool VeskSegmentEventStore::update(const std::function<void(QList<VeskSegmentEvent>&)>& change)
{
    QMutexLocker locker(&storeLock());
    QList<VeskSegmentEvent> events = read();
    // Runs with the lock held, so a slow change blocks other threads that read or store events.
    change(events);
    return write(events);
}
