#pragma once

#include "foundation/AnalyticsReporter.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// Installs itself as the analytics client for a test and keeps the events it
// gets (name and source), in order. Puts the logging client back when it goes.
class AnalyticsRecorder
{
public:
    struct Event
    {
        QString name;
        QString source;
    };

    AnalyticsRecorder() : m_reporter(std::make_shared<Reporter>()) { AnalyticsReporter::install(m_reporter); }
    ~AnalyticsRecorder() { AnalyticsReporter::install(nullptr); }

    QList<Event> events() const { return m_reporter->events; }
    QStringList names() const
    {
        QStringList names;
        for (const Event& event : m_reporter->events)
            names.append(event.name);
        return names;
    }
    void clear() { m_reporter->events.clear(); }

private:
    struct Reporter : AnalyticsReporter
    {
        QList<Event> events;
        void trackEvent(const QString& event, const QVariantMap&, const QString& source) override
        {
            events.append({event, source});
        }
        void trackError(const ErrorReport&, const QVariantMap&) override {}
    };
    std::shared_ptr<Reporter> m_reporter;
};
