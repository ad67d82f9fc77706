#pragma once

#include "service/VeskSegmentEvent.h"

#include <QList>
#include <QString>

#include <functional>

// The analytics events that could not be sent: the file "segmentFailed" in the
// application's temporary folder, a JSON list of stored events, oldest first.
// Every change rewrites the whole file atomically. A missing, unreadable or
// damaged file counts as an empty list (entries without a name are skipped); a
// list that cannot be written leaves the file as it was. Every client shares the
// file; reads and changes are serialised by one lock for the whole process.
class VeskSegmentEventStore
{
public:
    VeskSegmentEventStore() = delete;

    static inline const QString FileName = QStringLiteral("segmentFailed");
    static QString path();

    static QList<VeskSegmentEvent> read();
    // False when the file could not be written.
    static bool write(const QList<VeskSegmentEvent>& events);
    // Reads, changes and writes the list in one step, so that no other change
    // comes in between.
    static bool update(const std::function<void(QList<VeskSegmentEvent>&)>& change);
};
