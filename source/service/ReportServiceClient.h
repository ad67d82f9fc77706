#pragma once

#include "foundation/AnalyticsReporter.h"

#include <QList>
#include <QMap>
#include <QMutex>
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

    // The user id every report carries from now on (the account's e-mail once
    // it is identified); until one is set, the current account's id.
    void setUserId(const QString& userId);
    QString userId() const;

    void trackEvent(const QString& name, const QMap<QString, QString>& properties);
    // Property values that hold secrets are replaced by "[redacted]".
    void trackError(const AnalyticsReporter::ErrorReport& error, const QVariantMap& properties,
                    const QList<Attachment>& attachments);

private:
    ReportServiceClient() = default;

    mutable QMutex m_mutex;
    QString m_userId;
    void post(const QString& path, const QVariantMap& body, int timeoutMs);
};
