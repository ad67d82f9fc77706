/*
 * Hands each upload to one of several lanes and tracks it until it ends. A start call takes the
 * next id, lets pickLane() record it with the least busy lane and posts the work there, without
 * waiting for the request. The lane calls finished() just before the completion, which drops the
 * record; cancel() looks the lane up in the same list. m_lock guards m_tasks, which callers and
 * lane threads share.
 */
#include "upload/StorageTransfers.h"

#include "upload/StorageLane.h"

StorageTransfers::StorageTransfers(const QString& name, int lanes)
{
    // At least one lane is made, even for a count of 0, so pickLane() has one to choose.
    for (int i = 0; i < qMax(1, lanes); ++i)
        m_lanes.push_back(std::make_unique<StorageLane>(*this, QStringLiteral("%1-%2").arg(name).arg(i + 1)));
}

StorageTransfers::~StorageTransfers()
{
    // Cleared here and not left to member destruction: m_tasks and m_lock are declared after
    // m_lanes and would be gone when the lanes cancel their transfers and call finished().
    m_lanes.clear();
}

StorageLane* StorageTransfers::pickLane(TaskId id)
{
    QMutexLocker locker(&m_lock);
    StorageLane* best = nullptr;
    int bestCount = 0;
    for (const auto& lane : m_lanes) {
        int count = 0;
        for (const auto& task : m_tasks)
            count += task.second == lane.get() ? 1 : 0;
        // The comparison is strict, so the first lane wins a tie: counts of 2, 1 and 1 pick the
        // second lane.
        if (!best || count < bestCount) {
            best = lane.get();
            bestCount = count;
        }
    }
    m_tasks.append({id, best});
    return best;
}

void StorageTransfers::finished(TaskId id)
{
    QMutexLocker locker(&m_lock);
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        if (m_tasks.at(i).first == id) {
            m_tasks.removeAt(i);
            return;
        }
    }
}

StorageTransfers::TaskId StorageTransfers::putFileSegment(const QUrl& url, const QString& path, qint64 offset,
                                                          qint64 length, int timeoutMs, Completion completion)
{
    const TaskId id = m_next++;
    StorageLane* lane = pickLane(id);
    lane->post(
        [lane, id, url, path, offset, length, timeoutMs, completion = std::move(completion)]() mutable {
            lane->startPut(id, url, path, offset, length, timeoutMs, std::move(completion));
        });
    return id;
}

StorageTransfers::TaskId StorageTransfers::postForm(const QUrl& url,
                                                    const QList<QPair<QString, QString>>& fields,
                                                    const std::optional<FormFile>& file, int timeoutMs,
                                                    Progress progress, Completion completion)
{
    const TaskId id = m_next++;
    StorageLane* lane = pickLane(id);
    lane->post([lane, id, url, fields, file, timeoutMs, progress = std::move(progress),
                completion = std::move(completion)]() mutable {
        lane->startForm(id, url, fields, file, timeoutMs, std::move(progress), std::move(completion));
    });
    return id;
}

void StorageTransfers::cancel(TaskId task)
{
    StorageLane* lane = nullptr;
    {
        QMutexLocker locker(&m_lock);
        for (const auto& [id, owner] : m_tasks)
            if (id == task)
                lane = owner;
    }
    // The cancellation goes to the lane that was given the start, so it runs after it. An id that
    // has ended is no longer listed, and nothing is posted.
    if (lane)
        lane->post([lane, task] { lane->cancelTask(task); });
}

int StorageTransfers::activeCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_tasks.size());
}

QString StorageTransfers::loggableAddress(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}
