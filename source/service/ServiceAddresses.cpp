/*
 * Builds the service's addresses by appending fixed paths to a base, and rewrites addresses
 * between production and staging. The fixed addresses start from the built-in default, while
 * baseAddress() and downloadHost() let stored settings override it. The settings are read again at
 * each call, so a change shows in the next address asked for.
 */
#include "service/ServiceAddresses.h"

#include "foundation/URLs.h"
#include "platform/UserDefaults.h"
#include "service/VSKAPIv5.h"

namespace {
const QString kStagingPrefix = QStringLiteral("staging.");
const QString kStagingInfix = QStringLiteral(".staging");
const QString kStagingHostStart = QStringLiteral("://staging.");
const QString kFeedPath = QStringLiteral("/api/v4/clients/mac/current-version");

QString storedText(const QString& key)
{
    // A setting stored as anything but text counts as unset, so callers fall back to their
    // defaults.
    const QVariant stored = UserDefaults::standard().objectForKey(key);
    if (stored.typeId() != QMetaType::QString)
        return {};
    return stored.toString();
}

QString withoutTrailingSlashes(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}
} // namespace

QString ServiceAddresses::defaultAddress()
{
    return VSKAPIv5::DefaultServiceAddress;
}

QString ServiceAddresses::domainLabel()
{
    return QStringLiteral("kivra.example");
}

QString ServiceAddresses::stagingServiceAddress()
{
    return stagingForm(defaultAddress());
}

QString ServiceAddresses::stagingDownloadHost()
{
    return stagingServiceAddress() + QStringLiteral("/downloads");
}

QString ServiceAddresses::defaultLoginAddress()
{
    return defaultAddress() + QStringLiteral("/client_oauth");
}

QString ServiceAddresses::defaultFeedAddress()
{
    return defaultAddress() + kFeedPath;
}

QString ServiceAddresses::stagingAlphaFeedAddress()
{
    return stagingDownloadHost() + QStringLiteral("/mac/alpha/appcast.xml");
}

QString ServiceAddresses::stagingServiceFeedAddress()
{
    return stagingServiceAddress() + kFeedPath;
}

QString ServiceAddresses::baseAddress()
{
    const QString stored = storedText(QStringLiteral("baseurl"));
    return stored.isEmpty() ? defaultAddress() : stored;
}

QString ServiceAddresses::downloadHost()
{
    // Slashes go before the emptiness test, so a setting of nothing but slashes also falls back to
    // the base address.
    const QString stored = withoutTrailingSlashes(storedText(QStringLiteral("downloadsurl")));
    if (!stored.isEmpty())
        return stored;
    return withoutTrailingSlashes(baseAddress()) + QStringLiteral("/downloads");
}

QString ServiceAddresses::signInPageAddress()
{
    return downloadHost() + QStringLiteral("/webviews/login-kivra/index.html?version=") +
           URLs::applicationShortVersion() + URLs::env();
}

bool ServiceAddresses::isStagingAddress(const QString& address)
{
    return address.contains(kStagingInfix) || address.contains(kStagingHostStart);
}

QString ServiceAddresses::stagingForm(const QString& address)
{
    // Without this check a second call would put another "staging." before the label.
    if (isStagingAddress(address))
        return address;
    QString rewritten = address;
    return rewritten.replace(domainLabel(), kStagingPrefix + domainLabel());
}

QString ServiceAddresses::productionForm(const QString& address)
{
    QString rewritten = address;
    rewritten.remove(kStagingInfix);
    return rewritten.replace(kStagingHostStart, QStringLiteral("://"));
}
