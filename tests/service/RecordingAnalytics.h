/*
 * Stands in for the analytics reporter in tests: errors go into a list guarded by a mutex, while
 * events are dropped.
 */
#pragma once

#include "AnalyticsReporter.h"

#include <QList>
#include <QMutex>

// Keeps every error handed to analytics.
class RecordingAnalytics final : public AnalyticsReporter
{
public:
    struct Error
    {
        ErrorReport report;
        QVariantMap properties;
    };

    void trackEvent(const QString&, const QVariantMap&, const QString&) override {}
    void trackError(const ErrorReport& error, const QVariantMap& properties) override
    {
        QMutexLocker locker(&m_lock);
        m_errors.append({error, properties});
    }
    // Returns a copy made under the lock, so a test can walk it while other threads report.
    QList<Error> errors() const
    {
        QMutexLocker locker(&m_lock);
        return m_errors;
    }

private:
    mutable QMutex m_lock;
    QList<Error> m_errors;
};
