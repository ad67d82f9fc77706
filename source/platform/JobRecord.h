#pragma once

#include "platform/Job.h"
#include "platform/JobDescription.h"
#include "platform/JobResult.h"

#include <memory>
#include <optional>

// A JobManager's bookkeeping for one scheduled job, from scheduling until the
// job has been removed and its last run has ended. Every changing field is
// guarded by the scheduler's lock.
struct JobRecord
{
    enum class Stage
    {
        Waiting,   // in its queue's waiting list
        Running,   // a run was started and has not been handled yet
        RetryWait, // failed, waiting out the retry delay; keeps its queue slot
        Ending,    // onRemove is due or under way
        Gone,      // onRemove has returned
    };

    JobRecord(quint64 id, JobDescription description, std::unique_ptr<Job> job)
        : id(id), description(std::move(description)), job(std::move(job)),
          readyAt(this->description.earliestStart())
    {
    }

    const quint64 id;
    const JobDescription description;
    const std::unique_ptr<Job> job;

    Stage stage = Stage::Waiting;
    JobDescription::Clock::time_point readyAt; // no run starts before this
    int runs = 0;
    int retriesMade = 0;
    bool busy = false;                 // one of the job's calls is executing
    bool runActive = false;            // a run was started and has not reported yet
    bool holdsSlot = false;            // counts against its queue's concurrency
    bool removalPosted = false;        // onRemove was handed to a worker
    std::optional<JobResult> reported; // the current run's result, not handled yet
    std::optional<JobResult> removal;  // what onRemove is called with
};
