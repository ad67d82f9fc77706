#pragma once

#include "platform/JobResult.h"

#include <functional>
#include <memory>

// The result channel of one run of a job. The run reports exactly one result
// through it, at once or later, from any thread; further reports are ignored.
// Copies share one channel. When the last copy goes away without a report, the
// run counts as failed with JobError::noResult(), so a forgotten callback never
// holds its queue for good.
class JobCallback
{
public:
    // A channel that hands the result to `receiver` (the manager's, or a test's).
    explicit JobCallback(std::function<void(const JobResult&)> receiver);

    void done(const JobResult& result) const;
    void succeed() const { done(JobResult::success()); }
    void fail(JobError error) const { done(JobResult::failure(std::move(error))); }

    // Whether a result was reported on this channel.
    bool isDone() const;

private:
    class Channel;
    std::shared_ptr<Channel> m_channel;
};
