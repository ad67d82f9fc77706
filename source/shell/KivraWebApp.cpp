/*
 * Works out the web application's address from an account and an organisation, then opens it.
 * address() depends on the account and organisation it is given, so other code can ask for the
 * same address without opening anything; open() supplies the current ones and reports the click.
 */
#include "shell/KivraWebApp.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/WorkspaceLinks.h"

#include <QUrlQuery>

QUrl KivraWebApp::address(const std::shared_ptr<VSKAccount>& account, const QString& organizationId)
{
    // The order matters: webURL() is read only once the account has passed as valid. A valid
    // account with an empty address still falls back to the service's address.
    const bool valid = VeskAccountController::isValidAccount(account) && !account->webURL().isEmpty();
    QUrl url(valid ? account->webURL() : ServiceAddresses::baseAddress(), QUrl::TolerantMode);
    if (!organizationId.isEmpty()) {
        // A query item, so that an address without a query gets "?" and one
        // with a query keeps it.
        QUrlQuery query(url);
        // QUrlQuery expects values already percent-encoded. An id such as "a&b" goes in as
        // "a%26b"; left raw, the "&" would end the item and start another.
        query.addQueryItem(QStringLiteral("organization_id"),
                           QString::fromLatin1(QUrl::toPercentEncoding(organizationId)));
        url.setQuery(query);
    }
    return url;
}

bool KivraWebApp::open(const QString& sender)
{
    const QUrl url = address(VeskAccountController::sharedController().account(),
                             VeskPreferences::currentOrganizationId());
    const bool opened = WorkspaceLinks::openAddress(url);
    // Sent after the attempt whether or not it opened anything, so the event counts requests, not
    // successes.
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdOpenWebApp, {}, sender);
    return opened;
}
