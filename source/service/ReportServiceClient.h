#pragma once

#include "foundation/AnalyticsReporter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

// The client of the usage and crash report service: named events with text
// properties, and handled errors with properties and text attachments. Each call
// is one JSON POST to the service ("events", "errors" under
// AnalyticsSettings::reportBaseAddress()) carrying the app secret in the
// "X-App-Secret" header, sent on the network thread with a time limit. Delivery
// is best effort: a failure is logged and never reported again, so a broken
// report service cannot feed reports about itself. Safe on any thread.
class ReportServiceClient
{
public:
    struct Attachment
    {
        QString name;
        QString contentType;
        QString text;
    };

    static ReportServiceClient& shared();

    void trackEvent(const QString& name, const QMap<QString, QString>& properties);
    // Property values that hold secrets are replaced by "[redacted]".
    void trackError(const AnalyticsReporter::ErrorReport& error, const QVariantMap& properties,
                    const QList<Attachment>& attachments);

private:
    ReportServiceClient() = default;
    void post(const QString& path, const QVariantMap& body, int timeoutMs);
};
