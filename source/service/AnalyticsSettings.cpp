/*
 * Supplies the keys and base addresses for analytics and reports from the user defaults, with
 * built-in values behind them. An address comes from its stored setting, else from the production
 * constant in a production build, else from the service address plus a local path. Each of these
 * goes through baseAddress, which answers an empty URL for unusable text.
 */
#include "service/AnalyticsSettings.h"

#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"
#include "service/VSKAPIv5.h"

namespace {
QUrl configuredAddress(const QString& key, const QString& production, const QString& localPath)
{
    const QString stored = UserDefaults::standard().stringForKey(key);
    // A stored address that proves unusable gives an empty URL; it doesn't fall through to the
    // choices below.
    if (!stored.isEmpty())
        return AnalyticsSettings::baseAddress(stored);
    if (BuildInfo::environment() == QLatin1String("production"))
        return AnalyticsSettings::baseAddress(production);
    QString service = UserDefaults::standard().stringForKey(QStringLiteral("baseurl"));
    if (service.isEmpty())
        service = VSKAPIv5::DefaultServiceAddress;
    // The local path starts with a slash, so "host/" would otherwise become "host//analytics/v1/".
    while (service.endsWith(QLatin1Char('/')))
        service.chop(1);
    return AnalyticsSettings::baseAddress(service + localPath);
}
} // namespace

void AnalyticsSettings::registerDefaults()
{
    UserDefaults::standard().registerDefaults({
        {WriteKeyKey, DefaultWriteKey},
        {ReportAppSecretKey, DefaultReportAppSecret},
        {AnalyticsAddressKey, QString()},
        {ReportAddressKey, QString()},
    });
}

// Names the same four keys that registerDefaults registers; a new setting belongs in both.
bool AnalyticsSettings::isOwnKey(const QString& key)
{
    return key == WriteKeyKey || key == ReportAppSecretKey || key == AnalyticsAddressKey ||
           key == ReportAddressKey;
}

QString AnalyticsSettings::writeKey()
{
    const QString key = UserDefaults::standard().stringForKey(WriteKeyKey);
    // Only a null string brings in the default, so a key stored as empty text stays empty.
    return key.isNull() ? DefaultWriteKey : key;
}

QString AnalyticsSettings::reportAppSecret()
{
    const QString secret = UserDefaults::standard().stringForKey(ReportAppSecretKey);
    return secret.isNull() ? DefaultReportAppSecret : secret;
}

QUrl AnalyticsSettings::analyticsBaseAddress()
{
    return configuredAddress(AnalyticsAddressKey, ProductionAnalyticsAddress,
                             QStringLiteral("/analytics/v1/"));
}

QUrl AnalyticsSettings::reportBaseAddress()
{
    return configuredAddress(ReportAddressKey, ProductionReportAddress, QStringLiteral("/reports/v1/"));
}

QUrl AnalyticsSettings::baseAddress(const QString& text)
{
    QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    // The closing slash matters when a relative path is resolved against the URL: without it,
    // "/reports/v1" would lose its "v1".
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}
