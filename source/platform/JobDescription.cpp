/*
 * Fills in a description through setters that return the object, so calls chain, and that replace
 * unusable input with a default or a limit.
 */
#include "platform/JobDescription.h"

#include <algorithm>

JobDescription::JobDescription(QString type, QVariantMap params)
    : m_type(std::move(type)), m_params(std::move(params))
{
}

JobDescription& JobDescription::setQueueName(const QString& name)
{
    m_queueName = name.isEmpty() ? DefaultQueue : name;
    return *this;
}

JobDescription& JobDescription::setPriority(int priority)
{
    m_priority = priority;
    return *this;
}

JobDescription& JobDescription::addTag(const QString& tag)
{
    m_tags.append(tag);
    return *this;
}

JobDescription& JobDescription::setDelay(std::chrono::milliseconds delay)
{
    // A negative delay becomes zero, so earliestStart() never lies before createdAt().
    m_delay = std::max(delay, std::chrono::milliseconds::zero());
    return *this;
}

JobDescription& JobDescription::setRetryLimit(int retries)
{
    // Zero is the floor: -3 means no retry, as 0 does.
    m_retryLimit = std::max(retries, 0);
    return *this;
}
