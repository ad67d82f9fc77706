/*
 * Shows the signed-in account's e-mail, plan and limits, and opens the web form for deleting the
 * account. The account controller drives the display: its accountChanged signal, the constructor
 * and each showing of the pane all lead to updateInterface, which does the refill a moment later
 * from the event loop. The deletion button builds the form's address from the registered default
 * plus the current account, then hands it to the hook or to the form loader. The default therefore
 * has to be registered before the button is used.
 */
#include "settings/VeskProAccountPreferencesViewController.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskMASLimitsViewController.h"
#include "settings/AccountDeletionFormLoader.h"

#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

VeskProAccountPreferencesViewController::Hooks& VeskProAccountPreferencesViewController::hooks()
{
    static Hooks hooks;
    return hooks;
}

void VeskProAccountPreferencesViewController::registerDefaults(const QString& serviceAddress)
{
    QString base = serviceAddress;
    // Drops every trailing slash, since FormPath begins with one: "host//" becomes
    // "host/forms/account-deletion".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    UserDefaults::standard().registerDefaults({{FormAddressKey, base + FormPath}});
}

QUrl VeskProAccountPreferencesViewController::deletionFormURL(const QString& formAddress,
                                                              const QString& email, const QString& planName)
{
    QUrl url(formAddress);
    // Starting from the address's own query keeps the items it already has; utm_source is added
    // after them.
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("utm_source"), QStringLiteral("macappstore"));
    url.setQuery(query);
    // The e-mail goes in as it is; the plan name is encoded for a fragment.
    const QByteArray plan = QUrl::toPercentEncoding(planName);
    // TolerantMode keeps the percent sequences made above: the plan "Pro Plus" stays "Pro%20Plus",
    // whereas DecodedMode would take the percent sign as plain text and encode it again. An "&" in
    // a plan name arrives as "%26" and so cannot start another field.
    url.setFragment(QStringLiteral("email=") + email + QStringLiteral("&plan=") + QString::fromLatin1(plan),
                    QUrl::TolerantMode);
    return url;
}

VeskProAccountPreferencesViewController::VeskProAccountPreferencesViewController(QWidget* parent)
    : VeskPreferencesPane(parent), m_email(new QLabel(this)), m_accountStatus(new QLabel(this)),
      m_limits(new VeskMASLimitsViewController(this)),
      m_deleteButton(new QPushButton(tr("Request account deletion…"), this))
{
    setObjectName(viewIdentifier());
    m_email->setObjectName(QStringLiteral("email"));
    m_accountStatus->setObjectName(QStringLiteral("accountStatus"));
    m_deleteButton->setObjectName(QStringLiteral("deleteAllUserData"));
    auto* form = new QFormLayout;
    form->addRow(tr("E-mail"), m_email);
    form->addRow(tr("Plan"), m_accountStatus);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_limits, 1);
    layout->addWidget(m_deleteButton, 0, Qt::AlignRight);
    // The controller is shared and can outlive the pane; with the pane as context the connection
    // ends when the pane is destroyed.
    connect(&VeskAccountController::sharedController(), &VeskAccountController::accountChanged, this,
            &VeskProAccountPreferencesViewController::updateInterface);
    connect(m_deleteButton, &QPushButton::clicked, this,
            &VeskProAccountPreferencesViewController::deleteAllUserData);
    updateInterface();
}

void VeskProAccountPreferencesViewController::updateInterface()
{
    // The account is taken now and not when the timer fires. The shared pointer keeps it alive
    // until then, and if the account changes in between, accountChanged queues a further refill
    // that runs after this one.
    const std::shared_ptr<VSKAccount> account = VeskAccountController::sharedController().account();
    QPointer<VeskProAccountPreferencesViewController> self(this);
    QTimer::singleShot(0, this, [self, account] {
        if (!self)
            return;
        if (!account) {
            self->m_email->clear();
            self->m_accountStatus->clear();
            self->m_limits->updateInterface();
            return;
        }
        self->m_email->setText(account->email());
        // Without a plan the plan text and panel stay as they were.
        if (const auto plan = account->plan()) {
            self->m_accountStatus->setText(plan->planName());
            self->m_limits->updateInterface();
        } else {
            Log::info(QStringLiteral("[prefs] the account has no plan; plan text kept"));
        }
    });
}

void VeskProAccountPreferencesViewController::deleteAllUserData()
{
    // Deletes nothing itself, it just presents the form. Signed out, or without a plan, the
    // missing values go into the fragment as empty fields, and the form is still shown.
    const std::shared_ptr<VSKAccount> account = VeskAccountController::sharedController().account();
    const auto plan = account ? account->plan() : nullptr;
    const QUrl address =
        deletionFormURL(UserDefaults::standard().stringForKey(FormAddressKey),
                        account ? account->email() : QString(), plan ? plan->planName() : QString());
    Log::info(QStringLiteral("[prefs] account deletion form: %1").arg(address.toString()));
    if (hooks().presentForm)
        hooks().presentForm(address, FormTitle, this);
    else
        AccountDeletionFormLoader::presentForm(address, FormTitle, this);
    Log::info(QStringLiteral("[prefs] account deletion form shown: %1").arg(address.toString()));
}
