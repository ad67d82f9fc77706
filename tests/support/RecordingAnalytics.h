/*
 * Appends what trackEvent() and trackError() receive to two lists guarded by one mutex, so reports
 * may come from other threads while a test reads. events() and errors() return copies made under
 * the lock, which later reports leave unchanged.
 */
#pragma once

#include "foundation/AnalyticsReporter.h"

#include <QList>
#include <QMutex>

// Keeps every event and error handed to analytics.
class RecordingAnalytics final : public AnalyticsReporter
{
public:
    struct Error
    {
        ErrorReport report;
        QVariantMap properties;
    };

    struct Event
    {
        QString name;
        QVariantMap properties;
        QString source;
    };

    void trackEvent(const QString& name, const QVariantMap& properties, const QString& source) override
    {
        QMutexLocker locker(&m_lock);
        m_events.append({name, properties, source});
    }
    QList<Event> events() const
    {
        QMutexLocker locker(&m_lock);
        return m_events;
    }
    void trackError(const ErrorReport& error, const QVariantMap& properties) override
    {
        QMutexLocker locker(&m_lock);
        m_errors.append({error, properties});
    }
    QList<Error> errors() const
    {
        QMutexLocker locker(&m_lock);
        return m_errors;
    }

    // Both lists empty under a single lock, so no report can land between the two steps.
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_events.clear();
        m_errors.clear();
    }

private:
    // Mutable because the const readers must lock it too.
    mutable QMutex m_lock;
    QList<Error> m_errors;
    QList<Event> m_events;
};
