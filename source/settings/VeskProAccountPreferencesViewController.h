#pragma once

#include "settings/VeskPreferencesPane.h"

#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;
class VeskMASLimitsViewController;

// The Account pane: the signed-in account's e-mail address, its plan and the
// plan panel, and the request to delete the account, which shows the outside
// deletion form in a modal window. It follows the account controller: every
// account change refills it (emptied on sign-out).
class VeskProAccountPreferencesViewController : public VeskPreferencesPane
{
    Q_OBJECT
public:
    static inline const QString FormAddressKey = QStringLiteral("accountDeletionFormAddress");
    static inline const QString FormPath = QStringLiteral("/forms/account-deletion");
    static inline const QString FormTitle = QStringLiteral("Account deletion");

    // Registers the deletion form's address under "accountDeletionFormAddress":
    // the service's own page at "/forms/account-deletion".
    static void registerDefaults(const QString& serviceAddress);
    // The form's address with "utm_source" and a fragment of the e-mail
    // (unchanged) and the plan (percent-encoded).
    static QUrl deletionFormURL(const QString& formAddress, const QString& email, const QString& planName);

    struct Hooks
    {
        // Shows the address in a modal window titled with the title, over the
        // parent; by default the web form module, loaded on first use.
        std::function<void(const QUrl& address, const QString& title, QWidget* parent)> presentForm;
    };
    static Hooks& hooks();

    explicit VeskProAccountPreferencesViewController(QWidget* parent = nullptr);

    QString viewIdentifier() const override { return QStringLiteral("pro"); }
    QString toolbarItemLabel() const override { return tr("Account"); }
    QString toolbarItemImageName() const override { return QStringLiteral("preferences-account"); }
    void viewWillAppear() override { updateInterface(); }

    QLabel* email() const { return m_email; }
    QLabel* accountStatus() const { return m_accountStatus; }
    VeskMASLimitsViewController* limitsViewController() const { return m_limits; }
    QPushButton* deleteButton() const { return m_deleteButton; }

    // Refills the texts on the next turn of the main event loop.
    void updateInterface();
    void deleteAllUserData();

private:
    QLabel* m_email;
    QLabel* m_accountStatus;
    VeskMASLimitsViewController* m_limits;
    QPushButton* m_deleteButton;
};
