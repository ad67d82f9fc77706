/*
 * Builds the address of the plans page from the configured host, the feature's medium, the account
 * token and the organisation. The one-argument forFeature fetches the current token and
 * organisation and passes them to the other overload, which does the building. An unusable host
 * setting ends in an empty QUrl, so callers must check validity.
 */
#include "service/ui/PlansAddress.h"

#include "foundation/URLs.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/BrowserTokenRule.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAPIv5.h"
#include "service/ui/ProFeature.h"

namespace {
QString hostSetting(const QString& key, const QString& fallbackAddress)
{
    const QString stored = UserDefaults::standard().stringForKey(key).trimmed();
    // A setting of only spaces counts as unset. A stored value is returned whole, including a
    // port, while the fallback yields the bare host without one.
    return stored.isEmpty() ? QUrl(fallbackAddress).host() : stored;
}
} // namespace

QString PlansAddress::shareHost()
{
    if (URLs::envName() == QLatin1String("staging"))
        return hostSetting(StagingShareHostKey, ServiceAddresses::stagingServiceAddress());
    return hostSetting(ShareHostKey, ServiceAddresses::defaultAddress());
}

QUrl PlansAddress::forFeature(int feature)
{
    return forFeature(feature, VSKAPIv5::shared().token(), VeskPreferences::currentOrganizationId());
}

QUrl PlansAddress::forFeature(int feature, const QString& token, const QString& organizationId)
{
    // The host comes from a free-text setting; strict parsing rejects one with a space in it, for
    // example, instead of repairing it.
    QUrl address(QStringLiteral("https://") + shareHost() + QStringLiteral("/plans"), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty()) {
        Log::error(QStringLiteral("[upgrade] the share host setting makes no plans address"));
        return {};
    }
    QStringList items{BrowserTokenRule::queryItem(QStringLiteral("utm_source"), QStringLiteral("mac")),
                      BrowserTokenRule::queryItem(QStringLiteral("utm_campaign"), QStringLiteral("upgrade")),
                      BrowserTokenRule::queryItem(QStringLiteral("utm_medium"),
                                                  ProFeatureDetails::forFeature(feature).medium)};
    if (!token.isEmpty()) {
        // A refused token only drops that item; the page still opens, just not signed in through
        // the address.
        if (BrowserTokenRule::mayCarryToken(address))
            items << BrowserTokenRule::queryItem(QStringLiteral("token"), token);
        else
            Log::warning(
                QStringLiteral("[upgrade] opening the plans page on %1 without the account token: it is "
                               "not the service's address")
                    .arg(address.host()));
    }
    if (!organizationId.isEmpty())
        items << BrowserTokenRule::queryItem(QStringLiteral("organization_id"), organizationId);
    // The items are joined as they are and strict mode repairs nothing, so each must already be
    // encoded when it gets here.
    address.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return address;
}
