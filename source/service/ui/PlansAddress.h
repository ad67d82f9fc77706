#pragma once

#include <QString>
#include <QUrl>

// The service's plans page as the upgrade prompt opens it:
// "https://<share host>/plans?utm_source=mac&utm_campaign=upgrade&utm_medium=<medium>
// &token=<token>&organization_id=<id>". The share host is the "shareHost"
// setting, or "stagingShareHost" when the server environment is staging; their
// defaults are the hosts of the default service address and of its staging
// form. The token goes in only where BrowserTokenRule allows it; the
// organisation only when one is stored.
class PlansAddress
{
public:
    static inline const QString ShareHostKey = QStringLiteral("shareHost");
    static inline const QString StagingShareHostKey = QStringLiteral("stagingShareHost");

    // The host (optionally with ":port") the plans page is on.
    static QString shareHost();
    // An invalid address when the share host setting makes none.
    static QUrl forFeature(int feature);
    // The same with the token and organisation given.
    static QUrl forFeature(int feature, const QString& token, const QString& organizationId);
};
