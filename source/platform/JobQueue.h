#pragma once

#include "platform/JobDescription.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct JobRecord;

// One named queue of a JobManager: the jobs waiting for it, ordered by priority
// (higher first) and then by scheduling order, and the number of its slots in
// use. "MULTIPLE" runs two jobs at a time, every other name one. Not locked by
// itself: its manager's scheduler guards it.
class JobQueue
{
public:
    using TimePoint = JobDescription::Clock::time_point;
    static inline const QString MultipleQueue = QStringLiteral("MULTIPLE");

    explicit JobQueue(QString name);

    static int concurrencyFor(const QString& name);

    QString name() const { return m_name; }
    int concurrency() const { return m_concurrency; }
    int activeCount() const { return m_active; }
    const std::vector<std::shared_ptr<JobRecord>>& waiting() const { return m_waiting; }
    // Nothing waits and no slot is in use.
    bool isIdle() const { return m_waiting.empty() && m_active == 0; }

    void enqueue(std::shared_ptr<JobRecord> record);
    // Takes a job out of the waiting list; false when it is not there.
    bool remove(const JobRecord* record);
    // When a slot is free: takes the first waiting job, in queue order, whose
    // start time has come, and gives it a slot. Null otherwise.
    std::shared_ptr<JobRecord> takeReady(TimePoint now);
    void releaseSlot();
    // When a slot is free and jobs wait: the earliest time one of them may start.
    std::optional<TimePoint> nextStart() const;

private:
    QString m_name;
    int m_concurrency;
    int m_active = 0;
    std::vector<std::shared_ptr<JobRecord>> m_waiting;
};
