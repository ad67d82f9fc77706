/*
 * Supplies what a job type inherits unless it overrides it: an immediate retry and a removal that
 * does nothing.
 */
#include "platform/Job.h"

Job::~Job() = default;

RetryAnswer Job::onRetry(const JobError&)
{
    return RetryAnswer::after(std::chrono::milliseconds::zero());
}

void Job::onRemove(const JobResult&) {}
