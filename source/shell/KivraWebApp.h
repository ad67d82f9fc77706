#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class VSKAccount;

// The service's web application in the browser: the account's own address
// when a valid account exists, else the service's address, with the selected
// organisation as the "organization_id" query item when one is selected.
class KivraWebApp
{
public:
    static QUrl address(const std::shared_ptr<VSKAccount>& account, const QString& organizationId);
    // Opens it for the current account and organisation and sends
    // "open_web_app_clicked" with the sender as source; false when nothing opened.
    static bool open(const QString& sender);
};
