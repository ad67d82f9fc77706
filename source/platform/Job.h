#pragma once

#include "platform/JobCallback.h"
#include "platform/JobResult.h"
#include "platform/RetryAnswer.h"

#include <atomic>

// One unit of work run by a JobManager. A job type derives from Job, is built by
// the manager's JobCreator from a type name and a parameter map, and is driven
// through three calls, made on the manager's worker threads and never at the
// same time for one job:
//  - onRun: one run; reports success or failure through the callback, possibly
//    later and from another thread (the job keeps a copy of the callback);
//  - onRetry: after a failed run while the retry limit allows another run;
//  - onRemove: exactly once, when the job leaves its manager: after success,
//    after its last failure, after a declined retry or when it was cancelled.
class Job
{
public:
    Job() = default;
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    virtual void onRun(JobCallback callback) = 0;
    // Default: run again at once.
    virtual RetryAnswer onRetry(const JobError& error);
    // Default: nothing.
    virtual void onRemove(const JobResult& result);

    // True once the manager cancelled the job; a long run may stop early. A run
    // that is under way when the job is cancelled still reports its result, and
    // holds its queue until it does.
    bool isCancelled() const { return m_cancelled.load(); }

private:
    friend class JobScheduler;
    std::atomic_bool m_cancelled{false};
};
