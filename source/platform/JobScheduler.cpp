/*
 * Carries jobs from scheduling to removal as a state machine under one mutex. add() files a record
 * in its queue and in the table of all jobs; the dispatcher thread posts due runs to the pool;
 * workers make the job's calls without the lock, then take it to choose the next step: a retry or
 * the end through onRemove. The record's busy flag keeps those calls from overlapping, because a
 * step that comes up while it is set is left to the call under way. Functions ending in Locked
 * expect the caller to hold m_mutex.
 */
#include "platform/JobScheduler.h"

#include "platform/Job.h"
#include "platform/JobQueue.h"
#include "platform/JobRecord.h"
#include "platform/Log.h"

#include <QThreadPool>

#include <algorithm>

namespace {
// The dispatcher never sleeps longer than this, even with nothing to start.
constexpr std::chrono::milliseconds kLongestIdleWait{1000};

// The job whose call this thread is executing, so that a wait made from inside
// that call does not wait for the job itself.
thread_local const JobRecord* t_currentJob = nullptr;

// Marks the job for the length of a scope and then restores the previous mark, so nested scopes on
// one thread unwind correctly.
class CurrentJob
{
public:
    explicit CurrentJob(const JobRecord* record) : m_previous(std::exchange(t_currentJob, record)) {}
    ~CurrentJob() { t_currentJob = m_previous; }
    CurrentJob(const CurrentJob&) = delete;
    CurrentJob& operator=(const CurrentJob&) = delete;

private:
    const JobRecord* m_previous;
};
} // namespace

JobScheduler::JobScheduler(QString name, QThreadPool* pool) : m_name(std::move(name)), m_pool(pool) {}

JobScheduler::~JobScheduler() = default;

quint64 JobScheduler::add(JobDescription description, std::unique_ptr<Job> job)
{
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        Log::warning(QStringLiteral("[jobs] %1: refused a %2 job, the manager is shutting down")
                         .arg(m_name, description.type()));
        return 0;
    }
    auto record = std::make_shared<JobRecord>(++m_lastId, std::move(description), std::move(job));
    // The queue and the table share the record. It leaves the queue when its first run starts, but
    // stays in the table until its removal and last run are over.
    queueLocked(record->description.queueName()).enqueue(record);
    m_records.emplace(record->id, record);
    m_wake.notify_all();
    return record->id;
}

bool JobScheduler::cancel(quint64 id)
{
    std::unique_lock lock(m_mutex);
    const auto found = m_records.find(id);
    return found != m_records.end() && cancelLocked(found->second);
}

int JobScheduler::cancelTagged(const QString& tag)
{
    std::unique_lock lock(m_mutex);
    std::vector<RecordPtr> tagged;
    for (const auto& [id, record] : m_records) {
        if (record->description.tags().contains(tag))
            tagged.push_back(record);
    }
    return int(
        std::count_if(tagged.begin(), tagged.end(), [this](const auto& r) { return cancelLocked(r); }));
}

int JobScheduler::cancelAll()
{
    std::unique_lock lock(m_mutex);
    std::vector<RecordPtr> all;
    for (const auto& [id, record] : m_records)
        all.push_back(record);
    return int(std::count_if(all.begin(), all.end(), [this](const auto& r) { return cancelLocked(r); }));
}

// Touches only jobs in their retry delay, not those still waiting for a first start. While
// suspended, the moved jobs become due but start only after resuming.
int JobScheduler::retryWaitingNow()
{
    std::unique_lock lock(m_mutex);
    const Clock::time_point now = Clock::now();
    int moved = 0;
    for (const auto& [id, record] : m_records) {
        if (record->stage == JobRecord::Stage::RetryWait && record->readyAt > now) {
            record->readyAt = now;
            ++moved;
        }
    }
    if (moved > 0)
        m_wake.notify_all();
    return moved;
}

void JobScheduler::setSuspended(bool suspended)
{
    std::unique_lock lock(m_mutex);
    m_suspended = suspended;
    m_wake.notify_all();
}

bool JobScheduler::isSuspended() const
{
    std::unique_lock lock(m_mutex);
    return m_suspended;
}

bool JobScheduler::waitForAll(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    std::unique_lock lock(m_mutex);
    // The condition is evaluated on the waiting thread, which is how pendingCountLocked() can
    // leave out the job that is making this call.
    return m_allDone.wait_until(lock, deadline, [this] { return pendingCountLocked() == 0; });
}

QMap<QString, QStringList> JobScheduler::jobTypesByQueue() const
{
    std::unique_lock lock(m_mutex);
    QMap<QString, QStringList> types;
    for (const auto& [id, record] : m_records)
        types[record->description.queueName()].append(record->description.type());
    return types;
}

int JobScheduler::jobCount() const
{
    std::unique_lock lock(m_mutex);
    return int(m_records.size());
}

// Runs on the dispatcher thread and holds the lock except while it sleeps in wait_for. It leaves
// when told to stop or after a spell without jobs.
void JobScheduler::dispatchLoop()
{
    std::unique_lock lock(m_mutex);
    auto idleSince = Clock::now();
    while (!m_stopped) {
        const auto now = Clock::now();
        // With no job for a while the thread ends; the next job starts another.
        if (!m_records.empty())
            idleSince = now;
        else if (now - idleSince >= IdleDispatcherExit)
            break;
        // Without a job it wakes when its idle time is up, not a second later.
        auto wait = m_records.empty() ? std::clamp(std::chrono::ceil<std::chrono::milliseconds>(
                                                       IdleDispatcherExit - (now - idleSince)),
                                                   std::chrono::milliseconds(1), kLongestIdleWait)
                                      : kLongestIdleWait;
        if (!m_suspended && m_pool) {
            if (const auto next = startDueLocked(now)) {
                // Rounding up avoids waking just before the job is due: 2.4 ms becomes 3 ms. A
                // start 5 s away is cut to 1000 ms, and the next pass computes the rest.
                const auto untilNext = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
                wait = std::clamp(untilNext, std::chrono::milliseconds(1), kLongestIdleWait);
            }
        }
        m_wake.wait_for(lock, wait);
    }
    // Cleared under the same lock that saw the table empty. A job added earlier would have kept
    // the loop going; one added later finds the claim free, so its manager starts a new thread.
    // Unlocking in between could strand a job without a dispatcher.
    m_dispatching = false;
}

bool JobScheduler::claimDispatcher()
{
    std::unique_lock lock(m_mutex);
    if (m_stopped || m_dispatching)
        return false;
    // Taken before the thread exists, so of two threads scheduling at once only one gets to start
    // a dispatcher.
    m_dispatching = true;
    return true;
}

// Refuses new jobs and cancels those with no run under way. Running jobs are left to report, and
// m_closed then keeps a failed one from being retried.
void JobScheduler::close()
{
    std::unique_lock lock(m_mutex);
    m_closed = true;
    std::vector<RecordPtr> notRunning;
    for (const auto& [id, record] : m_records) {
        if (record->stage == JobRecord::Stage::Waiting || record->stage == JobRecord::Stage::RetryWait)
            notRunning.push_back(record);
    }
    for (const auto& record : notRunning)
        cancelLocked(record);
}

void JobScheduler::stopDispatching()
{
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    m_wake.notify_all();
}

void JobScheduler::detachPool()
{
    std::unique_lock lock(m_mutex);
    // From here on postLocked() drops its work, so a late report cannot reach a pool that its
    // owner has destroyed.
    m_pool = nullptr;
}

JobQueue& JobScheduler::queueLocked(const QString& name)
{
    auto& queue = m_queues[name];
    if (!queue)
        queue = std::make_unique<JobQueue>(name);
    return *queue;
}

// Queues are dropped once idle because names may be made per job, such as one per uploaded file,
// and the map would otherwise keep growing.
void JobScheduler::dropIdleQueueLocked(const QString& name)
{
    const auto found = m_queues.find(name);
    if (found != m_queues.end() && found->second->isIdle())
        m_queues.erase(found);
}

// Starts every run whose turn and time have come; answers when the next one is due.
std::optional<JobScheduler::Clock::time_point> JobScheduler::startDueLocked(Clock::time_point now)
{
    std::optional<Clock::time_point> next;
    const auto consider = [&next](Clock::time_point at) { next = next ? std::min(*next, at) : at; };

    // Jobs waiting out a retry delay still hold their slot.
    std::vector<RecordPtr> retries;
    for (const auto& [id, record] : m_records) {
        if (record->stage != JobRecord::Stage::RetryWait)
            continue;
        if (record->readyAt <= now)
            retries.push_back(record);
        else
            consider(record->readyAt);
    }
    // These bypass takeReady(): they are in no waiting list, and their slot is already counted.
    for (const auto& record : retries)
        startRunLocked(record);

    for (const auto& [name, queue] : m_queues) {
        // Fills each free slot in one pass: of three ready jobs in "MULTIPLE" two start, and the
        // third waits for a slot. Nothing called here may add or drop a queue while the map is
        // being walked.
        while (const auto record = queue->takeReady(now))
            startRunLocked(record);
        if (const auto at = queue->nextStart())
            consider(*at);
    }
    return next;
}

void JobScheduler::startRunLocked(const RecordPtr& record)
{
    record->stage = JobRecord::Stage::Running;
    // Two flags, as a run has two ends in either order: busy lasts until onRun returns, runActive
    // until the result is reported.
    record->busy = true;
    record->runActive = true;
    const int run = ++record->runs;
    postLocked([self = shared_from_this(), record, run] { self->executeRun(record, run); });
}

void JobScheduler::executeRun(const RecordPtr& record, int run)
{
    {
        const CurrentJob current(record.get());
        // Weak references, because the job may keep the callback: strong ones would let the record
        // own a job that owns the record, and neither would be freed.
        const std::weak_ptr<JobScheduler> weakSelf = weak_from_this();
        const std::weak_ptr<JobRecord> weakRecord = record;
        const JobCallback callback([weakSelf, weakRecord, run](const JobResult& result) {
            const auto self = weakSelf.lock();
            const auto target = weakRecord.lock();
            if (self && target)
                self->report(target, run, result);
        });
        record->job->onRun(callback);
    }
    // Locked only after the block has dropped its callback. If that was the last copy and nothing
    // was reported, dropping it calls report(), which takes this mutex itself.
    std::unique_lock lock(m_mutex);
    record->busy = false;
    // Picks up what arrived while onRun was executing: a result already reported, or a
    // cancellation whose removal had to wait. With neither, report() continues later.
    advanceLocked(record);
}

void JobScheduler::report(const RecordPtr& record, int run, const JobResult& result)
{
    // Declared before the lock so that it is destroyed after it: the job's destructor then runs
    // unlocked.
    Released released;
    std::unique_lock lock(m_mutex);
    if (run != record->runs || !record->runActive)
        return;
    record->runActive = false;
    if (result.error().isQueueError(JobError::NoResult)) {
        Log::warning(QStringLiteral("[jobs] %1: a run of %2 job #%3 ended without a result")
                         .arg(m_name, record->description.type())
                         .arg(record->id));
    }
    if (record->stage == JobRecord::Stage::Ending || record->stage == JobRecord::Stage::Gone) {
        // Cancelled while it ran: the result no longer matters, the slot does.
        finishIfDoneLocked(record, released);
        return;
    }
    record->reported = result;
    advanceLocked(record);
}

// Takes the job's next step once none of its calls is executing.
void JobScheduler::advanceLocked(const RecordPtr& record)
{
    // Nothing is lost by returning: the call that is executing takes the next step when it clears
    // the flag.
    if (record->busy)
        return;
    if (record->stage == JobRecord::Stage::Ending) {
        postRemovalLocked(record);
        return;
    }
    if (record->stage != JobRecord::Stage::Running || !record->reported)
        return;
    const JobResult result = *std::exchange(record->reported, std::nullopt);
    // A limit of 2 allows three runs: failures with 0 and 1 retries made lead to a question, the
    // one with 2 ends the job.
    if (!result.isSuccess() && !m_closed && record->retriesMade < record->description.retryLimit()) {
        record->busy = true;
        postLocked(
            [self = shared_from_this(), record, error = result.error()] { self->askRetry(record, error); });
        return;
    }
    endLocked(record, result);
}

void JobScheduler::askRetry(const RecordPtr& record, const JobError& error)
{
    const RetryAnswer answer = [&] {
        const CurrentJob current(record.get());
        return record->job->onRetry(error);
    }();
    std::unique_lock lock(m_mutex);
    record->busy = false;
    if (record->stage != JobRecord::Stage::Running) {
        advanceLocked(record); // cancelled while it was being asked
        return;
    }
    if (answer.isCancel()) {
        endLocked(record, JobResult::failure(JobError::retryDeclined(error)));
        return;
    }
    if (m_closed) {
        endLocked(record, JobResult::failure(error)); // no further runs once closing
        return;
    }
    // The answer is given the number of earlier retries, so 0 for the first one. The job leaves
    // the lock in RetryWait and still holds its slot.
    record->readyAt = Clock::now() + answer.delayBeforeRetry(record->retriesMade);
    ++record->retriesMade;
    record->stage = JobRecord::Stage::RetryWait;
    // The dispatcher may be asleep for longer than this delay and has to work out its wait again.
    m_wake.notify_all();
}

void JobScheduler::endLocked(const RecordPtr& record, JobResult result)
{
    record->stage = JobRecord::Stage::Ending;
    // Set before posting, since executeRemoval() reads it without the lock.
    record->removal = std::move(result);
    postRemovalLocked(record);
}

void JobScheduler::postRemovalLocked(const RecordPtr& record)
{
    // Both endLocked() and advanceLocked() lead here, and removalPosted keeps onRemove to a single
    // call. For a job cancelled inside onRun, the first visit finds it busy and the second, after
    // onRun returns, posts.
    if (record->busy || record->removalPosted)
        return;
    record->removalPosted = true;
    record->busy = true;
    postLocked([self = shared_from_this(), record] { self->executeRemoval(record); });
}

void JobScheduler::executeRemoval(const RecordPtr& record)
{
    {
        // The removal result is fixed once posted, so it is read without the lock.
        const CurrentJob current(record.get());
        record->job->onRemove(*record->removal);
    }
    Released released;
    std::unique_lock lock(m_mutex);
    record->busy = false;
    record->stage = JobRecord::Stage::Gone;
    finishIfDoneLocked(record, released);
}

// Forgets a job once it is removed and its last run has ended. The record goes
// into `released`, which the caller lets go after unlocking (the job's
// destructor runs no code of ours under the lock).
void JobScheduler::finishIfDoneLocked(const RecordPtr& record, Released& released)
{
    if (record->stage != JobRecord::Stage::Gone || record->runActive)
        return;
    const QString queueName = record->description.queueName();
    // A job cancelled before its first run never had a slot; releasing one for it would free a
    // slot another job is using.
    if (record->holdsSlot) {
        record->holdsSlot = false;
        queueLocked(queueName).releaseSlot();
    }
    // Comes after the release, because a queue with a slot in use does not count as idle.
    dropIdleQueueLocked(queueName);
    released.push_back(record);
    m_records.erase(record->id);
    m_allDone.notify_all();
    m_wake.notify_all();
}

bool JobScheduler::cancelLocked(const RecordPtr& record)
{
    if (record->stage == JobRecord::Stage::Ending || record->stage == JobRecord::Stage::Gone)
        return false;
    record->job->m_cancelled = true;
    // Taken off the waiting list at once, or takeReady() could still start it.
    if (record->stage == JobRecord::Stage::Waiting) {
        const QString queueName = record->description.queueName();
        queueLocked(queueName).remove(record.get());
        dropIdleQueueLocked(queueName);
    }
    // Discards a result that came in while onRun was still executing, so the job ends as cancelled
    // even if that run succeeded.
    record->reported.reset();
    endLocked(record, JobResult::failure(JobError::canceled()));
    return true;
}

int JobScheduler::pendingCountLocked() const
{
    int count = int(m_records.size());
    if (t_currentJob) {
        const auto found = m_records.find(t_currentJob->id);
        // The pointer is compared as well as the id, since this thread may be executing a job of
        // another manager that has the same id.
        if (found != m_records.end() && found->second.get() == t_currentJob)
            --count;
    }
    return count;
}

void JobScheduler::postLocked(std::function<void()> work)
{
    if (m_pool)
        m_pool->start(std::move(work));
}
