/*
 * Shows the current expiry of an item with a button to change it, or a menu for choosing a new
 * one. setDrop() rebuilds everything from the item; later choices are held only in
 * m_dropExpiration and the selected menu item, and the item itself is not modified here. A menu
 * pick also tells the delegate to unfold or fold the advanced form. On an account that is not Pro,
 * picks fall back to "Never" and lead to the upgrade window.
 */
#include "dropsui/security/VeskExpirationBasicViewController.h"

#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"
#include "dropsui/security/VeskMenuManager.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int UpgradeFeatureSecurity = 3;

// An expiry with no amount and no time limit, tagged Never. It is a real object, unlike the empty
// m_dropExpiration that setupViews() leaves behind.
VeskDropExpirationRef neverChoice()
{
    return VeskDropExpiration::initWithName(QString(), std::nullopt, VeskDropExpiration::NoTimeLimit,
                                            VeskDropExpiration::Never);
}
} // namespace

VeskExpirationBasicViewController::VeskExpirationBasicViewController(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_containerView = new QWidget(this);
    auto* container = new QVBoxLayout(m_containerView);
    container->setContentsMargins(0, 0, 0, 0);

    m_setExpirationView = new QWidget(m_containerView);
    auto* choose = new QHBoxLayout(m_setExpirationView);
    choose->setContentsMargins(0, 0, 0, 0);
    m_expirationButton = new QPushButton(m_setExpirationView);
    m_expirationButton->setAccessibleName(QStringLiteral("Expiration"));
    m_menu = new QMenu(m_expirationButton);
    m_expirationButton->setMenu(m_menu);
    choose->addWidget(m_expirationButton, 1);
    m_proBadge = new QPushButton(QStringLiteral("PRO"), m_setExpirationView);
    m_proBadge->setFlat(true);
    choose->addWidget(m_proBadge);

    // This view and m_setExpirationView share the container and take turns: setupViews() and
    // removeExpiration() show one and hide the other.
    m_showExpirationView = new QWidget(m_containerView);
    auto* show = new QHBoxLayout(m_showExpirationView);
    show->setContentsMargins(0, 0, 0, 0);
    m_relativeExpireDateLabel = new QLabel(m_showExpirationView);
    const TextAttributes bold = Zovodazarize::defaultColorBoldFontWithSize(13);
    if (bold.font)
        m_relativeExpireDateLabel->setFont(*bold.font);
    m_changeButton = VeskButtonStyleHelper::defaultCellButton(QStringLiteral("Change"), m_showExpirationView);
    VeskButtonStyleHelper::setVeskSecondaryStyle(m_changeButton);
    show->addWidget(m_relativeExpireDateLabel, 1);
    show->addWidget(m_changeButton);

    container->addWidget(m_setExpirationView);
    container->addWidget(m_showExpirationView);
    column->addWidget(m_containerView);

    m_proUpgradeLabel = new QLabel(QStringLiteral("Upgrade to set when links expire."), this);
    m_proUpgradeLabel->setWordWrap(true);
    m_proUpgradeButton = VeskButtonStyleHelper::defaultCellButton(QStringLiteral("Upgrade"), this);
    VeskButtonStyleHelper::setVeskPrimaryStyle(m_proUpgradeButton);
    column->addWidget(m_proUpgradeLabel);
    column->addWidget(m_proUpgradeButton);
    column->addStretch(1);

    connect(m_changeButton, &QPushButton::clicked, this, [this] { removeExpiration(); });
    connect(m_proBadge, &QPushButton::clicked, this, [this] { tapRecognized(); });
    connect(m_proUpgradeButton, &QPushButton::clicked, this, [this] { tapRecognized(); });
    // Does nothing until setDrop() has supplied an item, so the menu and label are still empty
    // after construction.
    setupViews();
}

void VeskExpirationBasicViewController::setDrop(const VSKDropRef& drop)
{
    m_drop = drop;
    setupViews();
}

// Gives -1 while no menu item is selected.
int VeskExpirationBasicViewController::selectedTag() const
{
    return m_selectedItem ? m_selectedItem->data().toInt() : -1;
}

// Resets the view to the state of m_drop, discarding a choice made since the last call. It can be
// run again for another item, as the controls themselves are made once in the constructor.
void VeskExpirationBasicViewController::setupViews()
{
    if (!m_drop)
        return;
    const bool hasExpiry = m_drop->hasExpirationSet();
    m_showExpirationView->setVisible(hasExpiry);
    m_setExpirationView->setVisible(!hasExpiry);
    VeskMenuManager::sharedManager().setupDropExpirationMenu(
        m_menu, [this](QAction* item) { setExpiration(item); }, m_drop);
    // The selection is taken after the menu has been set up, so it points at an action of the
    // current menu. The first entry is the default, and an empty menu gives no selection and a
    // blank button.
    const QList<QAction*> items = m_menu->actions();
    m_selectedItem = items.isEmpty() ? nullptr : items.first();
    m_expirationButton->setText(m_selectedItem ? m_selectedItem->text() : QString());
    // Clears the pending choice so that one made for an earlier item cannot carry over to this
    // one.
    m_dropExpiration.reset();
    setupLables();
    m_expirationButton->setEnabled(true);
    const bool pro = VeskAccountController::isProAccount();
    m_proUpgradeLabel->setVisible(!pro);
    m_proUpgradeButton->setVisible(!pro);
    m_proBadge->setVisible(!pro);
    // Measured last because a hidden view does not count in the container's size hint; the
    // visibility set above decides the height. Without Pro, a fixed height leaves space for the
    // upgrade label and button.
    setBoxHeight(pro ? m_containerView->sizeHint().height() : FreePlanHeight);
}

void VeskExpirationBasicViewController::setupLables()
{
    if (!m_drop)
        return;
    // The item's own wording is the default text. With a valid date, the exact local date and time
    // go in the tooltip, and once that moment has passed they replace the label text too.
    m_relativeExpireDateLabel->setText(m_drop->getExpirationDateString());
    m_relativeExpireDateLabel->setToolTip(QString());
    const QDateTime date = m_drop->expiresAt();
    if (date.isValid()) {
        const QString text = QLocale().toString(date.toLocalTime().date(), QLocale::LongFormat) +
                             QLatin1Char(' ') +
                             QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
        m_relativeExpireDateLabel->setToolTip(text);
        if (date < QDateTime::currentDateTime())
            m_relativeExpireDateLabel->setText(text);
    }
}

void VeskExpirationBasicViewController::setExpiration(QAction* item)
{
    if (!item)
        return;
    // Without Pro the pick is not kept: the pending choice becomes Never, the upgrade window is
    // prepared, and the button text is set to match. m_selectedItem stays as it was, so
    // selectedTag() does not report the refused entry.
    if (!VeskAccountController::isProAccount()) {
        removeExpiration();
        wantsExpiration(item);
        m_expirationButton->setText(QStringLiteral("Never"));
        return;
    }
    m_selectedItem = item;
    const int tag = item->data().toInt();
    VeskDropExpirationRef found;
    // The menu item carries only a tag, so the option is looked up again by that tag. Separators
    // are skipped even if their tag matches, and with equal tags the last option wins.
    for (const VeskDropExpirationRef& option : VSKDrop::expirationOptions())
        if (option->tag() == tag && !option->isSeparator())
            found = option;
    if (!found)
        return;
    m_expirationButton->setText(item->text());
    // Returns before m_dropExpiration is touched, since the values are still to be typed in the
    // advanced form. selectedTag() is what shows that this entry is chosen.
    if (tag == VeskDropExpiration::AdvancedSettings) {
        if (m_delegate)
            m_delegate->showAdvancedExpirationView();
        return;
    }
    // Never is replaced by a fresh neverChoice(), so it has no amount or time limit whatever the
    // listed option holds. A plain choice also folds the advanced form, which may be open from an
    // earlier pick.
    m_dropExpiration = tag == VeskDropExpiration::Never ? neverChoice() : found;
    if (m_delegate)
        m_delegate->hideAdvancedExpirationView();
}

// Only this view changes: Never becomes the pending choice and the menu takes the place of the
// date. Calling setDrop() again with the same item brings its expiry back.
void VeskExpirationBasicViewController::removeExpiration()
{
    m_dropExpiration = neverChoice();
    m_showExpirationView->hide();
    m_setExpirationView->show();
}

void VeskExpirationBasicViewController::wantsExpiration(QAction* item)
{
    Q_UNUSED(item);
    if (VeskAccountController::isProAccount())
        return;
    openUpgradeWindow(QStringLiteral("Item expiration"));
}

// Serves both the PRO badge and the upgrade button. The account is checked again at the click, so
// nothing opens if it has become Pro since the view was set up.
void VeskExpirationBasicViewController::tapRecognized()
{
    if (VeskAccountController::isProAccount())
        return;
    openUpgradeWindow(QStringLiteral("When does this link expire"));
}

void VeskExpirationBasicViewController::openUpgradeWindow(const QString& title)
{
    // The upgrade window is shared, so title, feature and parent are set on each call to replace
    // those of an earlier opener. The title must be set before the event is tracked, because the
    // event reads it back from the window.
    VeskUpgradeWindow& upgrade = VeskUpgradeWindow::sharedController();
    upgrade.setWindowTitle(title);
    upgrade.setFeature(UpgradeFeatureSecurity);
    upgrade.setParent(window());
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackUpgradeClicked,
                                           QVariantMap{{QStringLiteral("feature"), upgrade.windowTitle()}},
                                           KivraConstants::TrackCampaignMediumPreferences);
}

void VeskExpirationBasicViewController::setBoxHeight(int height)
{
    m_boxHeight = height;
    setFixedHeight(height);
}
