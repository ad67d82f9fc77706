/*
 * Builds the onboarding panel, with texts and a picture in one column and the permission rows and
 * continue button in the other. The list in m_permissions holds the state, which the rows and the
 * button only display. Refreshes and answers to requests both go through setItem, which updates
 * the list, the matching row and the button together. Permissions are read again at each showing
 * and on the focus notification, because they can change outside the panel. The close and continue
 * buttons share one ending, finishOnboarding.
 */
#include "settings/KivraNewOnboarding.h"

#include "foundation/ApplicationEdition.h"
#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "foundation/WindowServices.h"
#include "notifications/KivraCertificateChecks.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "settings/HostedTextStyles.h"
#include "settings/OnboardingImages.h"
#include "settings/PermissionRow.h"
#include "settings/VeskPermissionsManager.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using Style = HostedTextStyles::Style;
} // namespace

// The list is filled before the columns are built, since makeRightColumn creates the rows from it.
// The rows' grant handlers keep indices into it, so its order and length must not change
// afterwards.
KivraNewOnboarding::KivraNewOnboarding(QWidget* parent)
    : QWidget(parent), m_permissions(PermissionItem::defaultList(ApplicationEdition::isMAS()))
{
    setFixedSize(Width, Height);
    auto* panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    panel->addStretch(1);
    panel->addWidget(makeLeftColumn());
    panel->addWidget(makeRightColumn());

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setIcon(OnboardingImages::closeSymbol(CloseSymbolSide));
    m_closeButton->setIconSize(QSize(CloseSymbolSide, CloseSymbolSide));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setToolTip(QStringLiteral("Close"));
    // The button is in no layout, so it is placed by hand and raised above the columns.
    m_closeButton->move(12, 12);
    m_closeButton->raise();
    connect(m_closeButton, &QToolButton::clicked, this, &KivraNewOnboarding::finishOnboarding);

    // The callback captures this panel, so the destructor has to remove the observer before the
    // panel is gone.
    NotificationCenter::defaultCenter().addObserver(
        FocusNotification, [this](const Notification&) { refreshPermissions(); }, this);
    // This shows the list's initial values; the real permissions are first read when the panel is
    // shown or the focus notification arrives.
    showContinueState();
}

KivraNewOnboarding::~KivraNewOnboarding()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QWidget* KivraNewOnboarding::makeLeftColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    layout->addStretch(1);
    auto* logo = new QLabel(column);
    logo->setPixmap(OnboardingImages::pixmap(QStringLiteral("main_kivra_logo")));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    m_heading = HostedTextStyles::makeLabel(QString(), column, Style::Title2, false, true);
    m_heading->setObjectName(QStringLiteral("onboardingHeading"));
    layout->addWidget(m_heading);
    m_subheading = HostedTextStyles::makeLabel(QString(), column, Style::Title3, false, true);
    layout->addWidget(m_subheading);
    m_description = HostedTextStyles::makeLabel(QString(), column, Style::Body, true);
    m_description->setObjectName(QStringLiteral("onboardingDescription"));
    m_description->setContentsMargins(40, 0, 40, 0);
    layout->addWidget(m_description);
    // This writes to all three labels, so it can run only once they exist.
    showTexts();

    const QPixmap picture = OnboardingImages::pixmap(QStringLiteral("Onboarding-1"));
    int height = DefaultImageHeight;
    // The height follows the picture's proportions: one of 800 by 600 gets three quarters of
    // ImageWidth. The width check also keeps the division from having a zero divisor.
    if (!picture.isNull() && picture.width() > 0)
        height = qRound(ImageWidth * qreal(picture.height()) / picture.width());
    else
        Log::info(QStringLiteral("[permissions] no Onboarding-1 picture: the onboarding keeps %1 for it")
                      .arg(DefaultImageHeight));
    m_image = new QLabel(column);
    m_image->setObjectName(QStringLiteral("onboardingImage"));
    m_image->setFixedSize(ImageWidth, height);
    m_image->setScaledContents(true);
    m_image->setPixmap(picture);
    layout->addWidget(m_image, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return column;
}

bool KivraNewOnboarding::isFirstStart()
{
    const UserDefaults& defaults = UserDefaults::standard();
    // Both traces must be missing. A recorded permission reset counts as a return even when the
    // stored list is empty, so that user sees the texts about accepting again.
    return defaults.stringArrayForKey(VeskPreferencesKeys::ShouldShowOnboarding).isEmpty() &&
           !defaults.boolForKey(KivraCertificateChecks::DidResetPermissionsKey);
}

void KivraNewOnboarding::showTexts()
{
    // "Re-accept" would puzzle someone who has never granted anything.
    const bool first = isFirstStart();
    m_heading->setText(first ? FirstStartHeading : QStringLiteral("Attention required:"));
    m_subheading->setText(first ? FirstStartSubheading : QStringLiteral("Kivra needs new permissions"));
    m_description->setText(
        (first ? FirstStartExplanation
               : QStringLiteral("In order to keep providing reliable recordings, you need to re-accept "
                                "Kivra\u2019s permissions ")) +
        QStringLiteral("\n\nKivra lets you capture, edit, and share AI-powered screen recordings, "
                       "screenshots and GIFs to elevate collaboration"));
}

QWidget* KivraNewOnboarding::makeRightColumn()
{
    auto* column = new QWidget(this);
    column->setFixedWidth(400);
    column->setMinimumHeight(420);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addStretch(1);
    // The first pass adds the required permissions and the second the ones that can wait, so
    // m_rows follows the display order and not the list. If only the middle one of three items can
    // wait, the rows stand for indices 0, 2 and 1. That is why the handler captures the list index
    // and setItem finds rows by id.
    for (const bool later : {false, true}) {
        auto* headline =
            new QLabel(later ? QStringLiteral("Can be granted later") : QStringLiteral("Required"), column);
        headline->setContentsMargins(0, 8, 0, 0);
        HostedTextStyles::apply(headline, Style::Headline);
        layout->addWidget(headline);
        for (int index = 0; index < m_permissions.size(); ++index) {
            if (m_permissions.at(index).canBeLater != later)
                continue;
            auto* row = new PermissionRow(m_permissions.at(index), column);
            connect(row, &PermissionRow::grantRequested, this, [this, index] { grantPermission(index); });
            layout->addWidget(row);
            m_rows.append(row);
        }
    }
    m_continueButton = new QPushButton(column);
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_continueButton->setFlat(true);
    m_continueButton->setStyleSheet(
        QStringLiteral("QPushButton#continueButton { background: #1e6ff1; color: white; "
                       "border: none; border-radius: 12px; padding: 8px; }"));
    m_continueButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The style sheet gives the button the same colours whether enabled or not, so the dimmed look
    // comes from this effect, which showContinueState adjusts. The button owns it.
    m_continueButton->setGraphicsEffect(new QGraphicsOpacityEffect(m_continueButton));
    connect(m_continueButton, &QPushButton::clicked, this, &KivraNewOnboarding::finishOnboarding);
    layout->addWidget(m_continueButton);
    auto* restart = HostedTextStyles::makeLabel(QStringLiteral("App may restart during the process."), column,
                                                Style::Caption, true);
    layout->addWidget(restart);
    layout->addStretch(1);
    return column;
}

QList<PermissionRow*> KivraNewOnboarding::rows(bool canBeLater) const
{
    QList<PermissionRow*> group;
    for (PermissionRow* row : m_rows)
        if (row->item().canBeLater == canBeLater)
            group.append(row);
    return group;
}

bool KivraNewOnboarding::allRequiredGranted() const
{
    // Items that can wait do not block the button, and a list without required items counts as
    // granted.
    for (const PermissionItem& item : m_permissions)
        if (!item.canBeLater && !item.isGranted)
            return false;
    return true;
}

qreal KivraNewOnboarding::continueOpacity() const
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_continueButton->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void KivraNewOnboarding::showContinueState()
{
    const bool ready = allRequiredGranted();
    m_continueButton->setText(ready ? QStringLiteral("Continue")
                                    : QStringLiteral("Grant permissions to continue"));
    m_continueButton->setEnabled(ready);
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_continueButton->graphicsEffect()))
        effect->setOpacity(ready ? 1.0 : DimmedOpacity);
}

void KivraNewOnboarding::setItem(int index, const PermissionItem& item)
{
    // The index is not checked here, so callers must pass one that lies inside the list.
    m_permissions[index] = item;
    // The row is found by id, since its position in m_rows can differ from the index in the list.
    for (PermissionRow* row : m_rows)
        if (row->item().id == item.id)
            row->setItem(item);
    showContinueState();
}

void KivraNewOnboarding::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    showTexts();
    refreshPermissions();
}

void KivraNewOnboarding::refreshPermissions()
{
    VeskPermissionsManager& manager = VeskPermissionsManager::shared();
    for (int index = 0; index < m_permissions.size(); ++index) {
        // Working on a copy keeps the id, type and canBeLater, so only the two state flags change.
        PermissionItem item = m_permissions.at(index);
        item.isGranted = manager.hasPermission(int(item.type));
        // A denial is looked up only for audio and camera. For the other types the flag becomes
        // false, so their button makes a request instead of opening the preferences.
        item.isDenied = (item.type == PermissionType::audio || item.type == PermissionType::camera) &&
                        manager.isDenied(int(item.type));
        setItem(index, item);
    }
}

void KivraNewOnboarding::grantPermission(int index)
{
    if (index < 0 || index >= m_permissions.size())
        return;
    const PermissionItem item = m_permissions.at(index);
    const int type = int(item.type);
    VeskPermissionsManager& manager = VeskPermissionsManager::shared();
    // A denied permission is sent to the system preferences instead of being requested again.
    if (item.isDenied) {
        manager.openPreferencePanel(type, true);
    } else {
        // The panel may be gone by the time the answer comes, so the callback holds a guarded
        // pointer and the item's id instead of the raw panel and index.
        QPointer<KivraNewOnboarding> self(this);
        const QUuid id = item.id;
        manager.requestPermission(type, [self, id](bool granted) {
            // The answer reaches the list on the next turn of the main thread.
            QTimer::singleShot(0, qApp, [self, id, granted] {
                if (!self)
                    return;
                for (int at = 0; at < self->m_permissions.size(); ++at) {
                    if (self->m_permissions.at(at).id != id)
                        continue;
                    PermissionItem answered = self->m_permissions.at(at);
                    // Only the granted flag changes here; isDenied keeps its value until
                    // refreshPermissions reads it again. After a refused audio request, the row
                    // therefore turns to the preferences route only once a refresh has seen the
                    // denial.
                    answered.isGranted = granted;
                    self->setItem(at, answered);
                }
            });
        });
    }
    // Polling starts on both routes, because opening the preferences gives this method no callback
    // with an answer.
    manager.pollForPermission(type, window());
}

void KivraNewOnboarding::finishOnboarding()
{
    // The close button leads here too, so required permissions may still be missing at this point.
    WindowServices::shared().showMainWindow();
    if (VeskAccountController::hasValidAccount()) {
        const auto account = VeskAccountController::sharedController().account();
        // The viewing is recorded per email address, so nothing is stored without a valid account
        // that has one.
        if (account && !account->email().isEmpty())
            VeskPreferences::setOnboardingViewedFor(account->email());
    }
    // Emitted last, after the method has finished its own work, so a receiver is free to put the
    // panel away.
    Q_EMIT dismissed();
}
