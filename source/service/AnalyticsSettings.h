#pragma once

#include <QString>
#include <QUrl>

// Where analytics events and usage and crash reports go, and the credentials
// they carry. All four are settings with registered defaults, so a build or a
// user can point them elsewhere:
// - "analyticsWriteKey": the analytics service's write key (32 letters and
//   digits), sent as the user name of HTTP Basic with an empty password.
// - "reportServiceAppSecret": the report service's app secret (a lower-case
//   GUID), sent in the "X-App-Secret" header.
// - "analyticsServiceAddress", "reportServiceAddress": the services' base
//   addresses. Empty (the default) means: in a production build the hosted
//   services; in any other build the local service's recorders under the
//   "baseurl" setting ("<baseurl>/analytics/v1/", "<baseurl>/reports/v1/").
class AnalyticsSettings
{
public:
    AnalyticsSettings() = delete;

    static inline const QString WriteKeyKey = QStringLiteral("analyticsWriteKey");
    static inline const QString ReportAppSecretKey = QStringLiteral("reportServiceAppSecret");
    static inline const QString AnalyticsAddressKey = QStringLiteral("analyticsServiceAddress");
    static inline const QString ReportAddressKey = QStringLiteral("reportServiceAddress");

    static inline const QString DefaultWriteKey = QStringLiteral("kV7rQ2mX9pL4tN8wZ3cB6yH1sD5fJ0gA");
    static inline const QString DefaultReportAppSecret =
        QStringLiteral("3f9c2a71-8d4e-4b6a-9e15-c07d2f8a4b19");
    static inline const QString ProductionAnalyticsAddress =
        QStringLiteral("https://analytics.kivra.example/v1/");
    static inline const QString ProductionReportAddress = QStringLiteral("https://reports.kivra.example/v1/");

    // Registers the four defaults; safe to call again.
    static void registerDefaults();
    // Whether a key is one of these four (they never leave in identify traits).
    static bool isOwnKey(const QString& key);

    static QString writeKey();
    static QString reportAppSecret();
    // Base addresses, always ending in "/".
    static QUrl analyticsBaseAddress();
    static QUrl reportBaseAddress();

    // An http or https address with a host, made to end in "/" so that relative
    // paths are joined below it; invalid for anything else.
    static QUrl baseAddress(const QString& text);
};
