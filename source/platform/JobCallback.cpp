/*
 * Passes a run's result to the receiver at most once. Copies of a callback share one Channel, and
 * its destructor reports a no-result failure if nothing was reported before the last copy went
 * away.
 */
#include "platform/JobCallback.h"

#include <atomic>

class JobCallback::Channel
{
public:
    explicit Channel(std::function<void(const JobResult&)> receiver) : m_receiver(std::move(receiver)) {}
    ~Channel() { deliver(JobResult::failure(JobError::noResult())); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void deliver(const JobResult& result)
    {
        // The exchange lets one caller through even when reports race on several threads; after a
        // normal report it also stops the destructor's.
        if (m_done.exchange(true))
            return;
        if (m_receiver)
            m_receiver(result);
    }
    bool isDone() const { return m_done.load(); }

private:
    std::function<void(const JobResult&)> m_receiver;
    std::atomic_bool m_done{false};
};

JobCallback::JobCallback(std::function<void(const JobResult&)> receiver)
    : m_channel(std::make_shared<Channel>(std::move(receiver)))
{
}

void JobCallback::done(const JobResult& result) const
{
    m_channel->deliver(result);
}

bool JobCallback::isDone() const
{
    return m_channel->isDone();
}
