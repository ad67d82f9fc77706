#pragma once

#include "platform/JobError.h"

#include <optional>

// The outcome of one run of a job, and the outcome a job is removed with:
// success, or failure with an error.
class JobResult
{
public:
    static JobResult success() { return JobResult(); }
    static JobResult failure(JobError error) { return JobResult(std::move(error)); }

    bool isSuccess() const { return !m_error.has_value(); }
    // The failure's error; an empty error for a success.
    JobError error() const { return m_error.value_or(JobError()); }

private:
    JobResult() = default;
    explicit JobResult(JobError error) : m_error(std::move(error)) {}

    std::optional<JobError> m_error;
};
