#pragma once

#include "video/VeskVideoJobQueue.h"

// Base of the managers that schedule video jobs. Each instance has a job queue
// of its own: its jobs run one at a time, independently of other managers'.
class VeskVideoConversionManager
{
public:
    VeskVideoConversionManager();
    virtual ~VeskVideoConversionManager();
    VeskVideoConversionManager(const VeskVideoConversionManager&) = delete;
    VeskVideoConversionManager& operator=(const VeskVideoConversionManager&) = delete;

    JobManager& manager() const { return m_queue.manager(); }

protected:
    quint64 schedule(const QString& type, const QVariantMap& params)
    {
        return m_queue.schedule(type, params);
    }

private:
    VeskVideoJobQueue m_queue;
};
