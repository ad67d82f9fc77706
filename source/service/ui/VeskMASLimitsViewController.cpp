/*
 * Shows the current account's plan name and turns clicks into pages opened through WorkspaceLinks.
 * Account notifications and the constructor both lead to updateInterface, which reads the account
 * anew and keeps no copy of it. The upgrade click passes from upgrade2 to manageAccountClicked,
 * which asks the service for the user's organisations and opens the plans page only when the
 * stored current organisation is among them. The terms link needs neither an account nor an answer
 * from the service.
 */
#include "service/ui/VeskMASLimitsViewController.h"

#include "foundation/KivraNotificationNames.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Appearance.h"
#include "service/BrowserTokenRule.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAPIv5.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "service/WorkspaceLinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

VeskMASLimitsViewController::VeskMASLimitsViewController(QWidget* parent)
    : QWidget(parent), m_planLabel(new QLabel(this)),
      m_plan2Button(new QPushButton(QStringLiteral("Upgrade"), this)),
      m_termsButton(new QPushButton(QStringLiteral("View Terms"), this))
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    row->addWidget(m_planLabel, 1);
    row->addWidget(m_plan2Button);
    layout->addLayout(row);
    m_termsButton->setFlat(true);
    layout->addWidget(m_termsButton, 0, Qt::AlignLeft);
    connect(m_plan2Button, &QPushButton::clicked, this, &VeskMASLimitsViewController::upgrade2);
    connect(m_termsButton, &QPushButton::clicked, this, &VeskMASLimitsViewController::viewTermsClicked);

    // Without this the widget would not paint the Window colour that darkModeChanged puts in the
    // palette. The signal reports later changes only, so the present scheme is applied by hand
    // first.
    setAutoFillBackground(true);
    darkModeChanged(Zovodazarize::isDarkMode());
    connect(&Appearance::shared(), &Appearance::darkModeChanged, this,
            &VeskMASLimitsViewController::darkModeChanged);

    // The callback holds a bare this, so the registration must not outlive the panel: this is also
    // passed as the observer, the key the destructor hands to removeObserver.
    NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::AccountDidChange, [this](const Notification&) { updateInterface(); }, this,
        NotificationCenter::Delivery::Queued);
    updateInterface();
}

VeskMASLimitsViewController::~VeskMASLimitsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// One third comes out as 85 of 255 in each channel.
QColor VeskMASLimitsViewController::backgroundColor(bool dark)
{
    // The platform's dark grey: one third white.
    return dark ? QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3) : QColor(Qt::white);
}

void VeskMASLimitsViewController::darkModeChanged(bool dark)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, backgroundColor(dark));
    setPalette(palette);
}

// Without an account or a plan the answer is false, so callers that need the button hidden while
// signed out must check the account themselves, as updateInterface does.
bool VeskMASLimitsViewController::shouldHideButton()
{
    const auto account = VeskAccountController::sharedController().account();
    const auto plan = account ? account->plan() : nullptr;
    return plan && plan->isPro();
}

// No account clears the name and hides the button. An account without a plan changes nothing: the
// label and the button keep what they last showed.
void VeskMASLimitsViewController::updateInterface()
{
    const auto account = VeskAccountController::sharedController().account();
    if (!account) {
        m_planLabel->clear();
        setButtonHidden(true);
        return;
    }
    const auto plan = account->plan();
    if (!plan)
        return;
    m_planLabel->setText(plan->planName());
    // The job asks shouldHideButton when it runs, not now, so an account change in between is
    // respected. The QPointer covers a panel destroyed before then.
    const QPointer<VeskMASLimitsViewController> self(this);
    Dispatch::asyncMain([self] {
        if (self)
            self->m_plan2Button->setHidden(shouldHideButton());
    });
}

void VeskMASLimitsViewController::setButtonHidden(bool hidden)
{
    const QPointer<VeskMASLimitsViewController> self(this);
    Dispatch::onMainThread([self, hidden] {
        if (self)
            self->m_plan2Button->setHidden(hidden);
    });
}

// Ids may arrive as text or as numbers: a stored "42" matches both "42" and the number 42. Other
// types, a missing id among them, are passed over even if their text would match. An empty
// currentId is turned away first, or it would match an entry whose id is empty text.
qsizetype VeskMASLimitsViewController::matchingOrganization(const QVariantList& organizations,
                                                            const QString& currentId)
{
    if (currentId.isEmpty())
        return -1;
    for (qsizetype i = 0; i < organizations.size(); ++i) {
        const QVariant id = organizations.at(i).toMap().value(QStringLiteral("id"));
        const bool textual = id.typeId() == QMetaType::QString || id.typeId() == QMetaType::Double ||
                             id.typeId() == QMetaType::LongLong || id.typeId() == QMetaType::Int;
        if (textual && id.toString() == currentId)
            return i;
    }
    return -1;
}

QUrl VeskMASLimitsViewController::plansPageAddress(const QString& token)
{
    return BrowserTokenRule::withToken(VSKPlan::plansURL(), token);
}

void VeskMASLimitsViewController::manageAccountClicked()
{
    const auto account = VeskAccountController::sharedController().account();
    const QString token = account ? account->token() : QString();
    // The completion captures the token alone and never this, so the panel may be gone when the
    // answer comes. The token is the one from the moment of the click, while the current
    // organisation is read when the answer arrives.
    VSKAPIv5::shared().getUserOrganizationsWithCompletion([token](std::optional<QVariantList> organizations,
                                                                  std::optional<PlatformError> error) {
        if (error || !organizations) {
            Log::warning(
                QStringLiteral("[plan] not opening the plans page: the organisations could not be read"));
            return;
        }
        const QString current = VeskPreferences::currentOrganizationId();
        // The position found serves only as a yes or no; the address opened does not name the
        // organisation.
        if (matchingOrganization(*organizations, current) < 0) {
            Log::warning(QStringLiteral("[plan] not opening the plans page: none of %1 organisations is the "
                                        "current one")
                             .arg(organizations->size()));
            return;
        }
        const QUrl address = plansPageAddress(token);
        Dispatch::onMainThread([address] { WorkspaceLinks::openAddress(address); });
    });
}

void VeskMASLimitsViewController::upgrade2()
{
    manageAccountClicked();
}

void VeskMASLimitsViewController::viewTermsClicked()
{
    // A stored address wins; the service's own terms page is used only when none is stored.
    QString address = UserDefaults::standard().stringForKey(TermsAddressKey);
    if (address.isEmpty())
        address = ServiceAddresses::baseAddress() + QStringLiteral("/terms");
    WorkspaceLinks::openAddress(QUrl(address));
}
