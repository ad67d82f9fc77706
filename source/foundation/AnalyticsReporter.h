#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// What the settings, folders and logging code hand to the analytics client: named
// events with properties, and handled errors. The analytics client installs itself
// at launch; until then (and in a build without it) events only reach the log.
class AnalyticsReporter
{
public:
    struct ErrorReport
    {
        QString domain;
        qint64 code = 0;
        QString message;
    };

    virtual ~AnalyticsReporter() = default;
    virtual void trackEvent(const QString& event, const QVariantMap& properties, const QString& source) = 0;
    virtual void trackError(const ErrorReport& error, const QVariantMap& properties) = 0;
    // Switches the alternate analytics client to this base address when it
    // differs from the stored one.
    virtual void initAlternateAnalyticsClient(const QString& address) { Q_UNUSED(address); }

    static AnalyticsReporter& shared();
    // Replaces the reporter; nullptr puts back the one that only logs.
    static void install(std::shared_ptr<AnalyticsReporter> reporter);
};
