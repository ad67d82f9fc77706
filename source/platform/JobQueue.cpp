/*
 * Keeps a queue's waiting jobs sorted as they are inserted, so picking one is a scan for the first
 * whose time has come. A slot is counted from takeReady() until releaseSlot(), which spans a job's
 * retries.
 */
#include "platform/JobQueue.h"

#include "platform/JobRecord.h"

#include <algorithm>

namespace {
// Queue order: higher priority first, then the order of scheduling.
bool runsBefore(const std::shared_ptr<JobRecord>& a, const std::shared_ptr<JobRecord>& b)
{
    if (a->description.priority() != b->description.priority())
        return a->description.priority() > b->description.priority();
    return a->id < b->id;
}
} // namespace

JobQueue::JobQueue(QString name) : m_name(std::move(name)), m_concurrency(concurrencyFor(m_name)) {}

int JobQueue::concurrencyFor(const QString& name)
{
    return name == MultipleQueue ? 2 : 1;
}

void JobQueue::enqueue(std::shared_ptr<JobRecord> record)
{
    // With ids 4 and 6 waiting at priority 0, a new id 7 at priority 4 goes to the front: 7, 4, 6.
    const auto at = std::upper_bound(m_waiting.begin(), m_waiting.end(), record, runsBefore);
    m_waiting.insert(at, std::move(record));
}

bool JobQueue::remove(const JobRecord* record)
{
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [record](const auto& item) { return item.get() == record; });
    if (found == m_waiting.end())
        return false;
    m_waiting.erase(found);
    return true;
}

std::shared_ptr<JobRecord> JobQueue::takeReady(TimePoint now)
{
    if (m_active >= m_concurrency)
        return nullptr;
    // A job whose start time lies ahead is passed over, so a ready job of lower priority can
    // overtake it.
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(),
                                    [now](const auto& item) { return item->readyAt <= now; });
    if (found == m_waiting.end())
        return nullptr;
    auto record = *found;
    m_waiting.erase(found);
    ++m_active;
    record->holdsSlot = true;
    return record;
}

void JobQueue::releaseSlot()
{
    if (m_active > 0)
        --m_active;
}

std::optional<JobQueue::TimePoint> JobQueue::nextStart() const
{
    // With all slots taken no point in time helps; only a released slot lets the next job start.
    if (m_active >= m_concurrency || m_waiting.empty())
        return std::nullopt;
    // The list is sorted by priority, not by time, so the earliest start may sit anywhere in it.
    const auto earliest =
        std::min_element(m_waiting.begin(), m_waiting.end(),
                         [](const auto& a, const auto& b) { return a->readyAt < b->readyAt; });
    return (*earliest)->readyAt;
}
