/*
 * Builds the settings window as a toolbar above a stack of panes and keeps the two in step. The
 * order of paneIdentifiers() ties them together: an identifier's position is also its pane's index
 * in m_panes and in the stack, while buttons are found by object name. Selections go through
 * selectPane(), which switches the stack, checks the matching button, emits the signal and hands
 * the account pane on to the browser. Screen positions are logged from zero-delay timers, after
 * pending layout work.
 */
#include "shell/KivraPreferencesWindow.h"

#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/windows/PreferencesToolbarItemFactory.h"
#include "platform/Log.h"
#include "service/ui/VeskMASLimitsViewController.h"
#include "service/ui/VeskUpgradeWindow.h"
#include "settings/KivraScreenShotsPreferencesViewController.h"
#include "settings/VeskGeneralPreferencesViewController.h"
#include "settings/VeskKeyboardShortcutsPreferencesViewController.h"
#include "settings/VeskPermissionsViewController.h"
#include "settings/VeskProAccountPreferencesViewController.h"
#include "settings/VeskVideoPreferencesViewController.h"

#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <QVBoxLayout>
#include <optional>

#include <algorithm>

const QStringList& KivraPreferencesWindow::paneIdentifiers()
{
    static const QStringList identifiers{QStringLiteral("general"),     QStringLiteral("keyboard"),
                                         QStringLiteral("permissions"), QStringLiteral("video_preferences"),
                                         QStringLiteral("screenshots"), QStringLiteral("pro")};
    return identifiers;
}

KivraPreferencesWindow::KivraPreferencesWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(tr("Settings"));
    setObjectName(QStringLiteral("KivraPreferencesWindow"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setMovable(false);
    layout->addWidget(m_toolbar);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack, 1);

    m_generalPane = new VeskGeneralPreferencesViewController(m_stack);
    m_accountPane = new VeskProAccountPreferencesViewController(m_stack);
    // This order has to match paneIdentifiers(). A pane inserted in one list but not at the same
    // place in the other would make an identifier show its neighbour.
    m_panes = {m_generalPane,
               new VeskKeyboardShortcutsPreferencesViewController(m_stack),
               new VeskPermissionsViewController(m_stack),
               new VeskVideoPreferencesViewController(m_stack),
               new KivraScreenShotsPreferencesViewController(m_stack),
               m_accountPane};

    // Collected for all panes before the first item is made, because the factory takes the
    // complete list, in identifier order, with each call.
    QList<PreferencesPaneToolbarInfo> toolbarInfo;
    for (const VeskPreferencesPane* pane : m_panes)
        toolbarInfo.append(
            {pane->toolbarItemImage(), pane->toolbarItemImageSelected(), pane->toolbarItemLabel()});
    for (VeskPreferencesPane* pane : m_panes) {
        const auto item = PreferencesToolbarItemFactory::itemForIdentifier(
            pane->viewIdentifier(), paneIdentifiers(), toolbarInfo, this);
        // An item without a view gets no button, but its pane still joins the stack, so the later
        // indexes stay aligned with the identifiers.
        if (item.view) {
            m_toolbar->addWidget(item.view);
            m_buttons.append(item.view);
        }
        m_stack->addWidget(pane);
    }
    // Comes after the loop because it needs the filled stack and the buttons to check.
    selectPane(GeneralPane);
    // Wide enough for every pane's toolbar item: none goes behind the overflow button.
    resize(std::max(600, m_toolbar->sizeHint().width() + 16), 560);
}

KivraPreferencesWindow::~KivraPreferencesWindow() = default;

QString KivraPreferencesWindow::selectedPane() const
{
    const int index = m_stack->currentIndex();
    return index >= 0 ? paneIdentifiers().value(index) : QString();
}

VeskPreferencesPane* KivraPreferencesWindow::pane(const QString& identifier) const
{
    const qsizetype index = paneIdentifiers().indexOf(identifier);
    // An unknown identifier gives -1 and so nullptr; callers have to test the result.
    return index >= 0 ? m_panes.value(index) : nullptr;
}

VeskButton* KivraPreferencesWindow::toolbarButton(const QString& identifier) const
{
    for (VeskButton* button : m_buttons)
        if (button->objectName() == identifier)
            return button;
    return nullptr;
}

void KivraPreferencesWindow::refresh()
{
    m_generalPane->refresh();
    for (VeskPreferencesPane* pane : m_panes)
        pane->update();
    // Only an upgrade window whose parent is this window is put away; one opened from elsewhere
    // stays.
    if (VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded();
        upgrade && upgrade->parent() == this)
        upgrade->orderOut();
    // The pane on screen reads its settings again.
    if (VeskPreferencesPane* current = pane(selectedPane()); current && isVisible())
        current->viewWillAppear();
}

// Selecting "pro" runs this twice: the stack goes to index 5 and the signal carries "pro", then
// shouldOpenAccountsURL() selects "general", which goes to index 0 and signals again. Listeners
// therefore see both identifiers, in that order.
void KivraPreferencesWindow::selectPane(const QString& identifier)
{
    const qsizetype index = paneIdentifiers().indexOf(identifier);
    if (index < 0)
        return;
    m_stack->setCurrentIndex(int(index));
    for (VeskButton* button : m_buttons)
        button->setChecked(button->objectName() == identifier);
    emit selectedPaneChanged(identifier);
    // Where the pane's first field shows, once laid out (the tests click it).
    QTimer::singleShot(0, this, [this, identifier] {
        const VeskPreferencesPane* current = pane(identifier);
        // The selection may have changed or the window may be hidden by the time the timer fires.
        // After the account pane's jump back to general, the callback queued for "pro" stops here.
        if (!current || !isVisible() || selectedPane() != identifier)
            return;
        std::optional<QRect> first;
        for (const QWidget* child : current->findChildren<QWidget*>()) {
            if (!child->isVisible() || !(child->focusPolicy() & Qt::ClickFocus) || !child->isEnabled())
                continue;
            const QRect area(child->mapToGlobal(QPoint(0, 0)), child->size());
            // Topmost wins, then leftmost: among fields at (300,120), (40,120) and (10,200) the
            // one at (40,120) is kept.
            if (!first || area.y() < first->y() || (area.y() == first->y() && area.x() < first->x()))
                first = area;
        }
        if (first)
            Log::info(QStringLiteral("[preferences] pane %1 first field@%2,%3,%4,%5")
                          .arg(identifier)
                          .arg(first->x())
                          .arg(first->y())
                          .arg(first->width())
                          .arg(first->height()));
    });
    shouldOpenAccountsURL(identifier);
}

void KivraPreferencesWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the layout placed the items.
    QTimer::singleShot(0, this, &KivraPreferencesWindow::logToolbarPlaces);
}

void KivraPreferencesWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager that places windows itself moves it after it shows.
    if (isVisible())
        QTimer::singleShot(0, this, &KivraPreferencesWindow::logToolbarPlaces);
}

// Positions are global screen coordinates as x,y,width,height, so an entry reads like
// "general@100,50,64,48". They go stale when the window moves, which is why moveEvent() logs them
// again.
void KivraPreferencesWindow::logToolbarPlaces() const
{
    QStringList places;
    for (const VeskButton* button : m_buttons) {
        const QRect area(button->mapToGlobal(QPoint(0, 0)), button->size());
        places << QStringLiteral("%1@%2,%3,%4,%5")
                      .arg(button->objectName())
                      .arg(area.x())
                      .arg(area.y())
                      .arg(area.width())
                      .arg(area.height());
    }
    Log::info(QStringLiteral("[preferences] shown: %1").arg(places.join(QLatin1String("; "))));
}

void KivraPreferencesWindow::toolbarItemDidClick(QObject* sender)
{
    // The sender's object name has to be a pane identifier; selectPane() drops other names.
    if (sender)
        selectPane(sender->objectName());
}

void KivraPreferencesWindow::shouldOpenAccountsURL(const QString& identifier)
{
    if (identifier != AccountPane)
        return;
    // The account pane is a way to the plans page in the browser; the window
    // itself stays on the general pane. The address carries no token.
    Log::info(QStringLiteral("[preferences] account pane chosen: opening the plans page"));
    m_accountPane->limitsViewController()->manageAccountClicked();
    // This re-enters selectPane(), and through it this method, but the general identifier returns
    // at the first test, so the recursion ends there.
    selectPane(GeneralPane);
}
