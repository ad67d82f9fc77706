/*
 * Shows a list of entries as a QMenu and reports its opening, choice and hiding to the delegate. A
 * chosen row goes through choose, menuViewDidSelectItem and hide, while a dismissal reaches hide
 * through menuDidClose. m_hidden and m_showing keep the two paths from reporting one hide twice or
 * closing a later menu.
 */
#include "VSKMenuView.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>

VSKMenuView::VSKMenuView(QList<VSKMenuItemRef> items, VSKMenuViewDelegate* delegate, QObject* parent)
    : QObject(parent), m_items(std::move(items)), m_delegate(delegate)
{
}

VSKMenuView::~VSKMenuView() = default;

void VSKMenuView::fillMenu(QMenu* menu, const QList<VSKMenuItemRef>& items,
                           const std::function<void(const VSKMenuItemRef&)>& chosen)
{
    for (const VSKMenuItemRef& item : items) {
        // Null entries are skipped, so a list may contain gaps.
        if (!item)
            continue;
        switch (item->menuType()) {
        case VSKMenuItem::VSKMenuItemTypeItem: {
            QAction* action = menu->addAction(item->menuTitle());
            // The mark is decided when the menu is built.
            action->setCheckable(item->isSelected());
            action->setChecked(item->isSelected());
            // The item and the callback are captured by value, so they do not depend on the
            // caller's list still existing; the menu as context ends the connection with it.
            QObject::connect(action, &QAction::triggered, menu, [item, chosen] { chosen(item); });
            break;
        }
        case VSKMenuItem::VSKMenuItemTypeTitle:
            menu->addSection(item->menuTitle());
            break;
        case VSKMenuItem::VSKMenuItemTypeSeparator:
            menu->addSeparator();
            break;
        default:
            // An unknown kind shows nothing.
            break;
        }
    }
}

void VSKMenuView::showAt(const QPoint& point, QWidget* host)
{
    // Hiding an open menu queues a check under the old showing number. The increment below makes
    // that check stale, so the delegate hears of no hide for the replaced menu.
    if (m_menu)
        m_menu->hide();
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("VSKMenuViewMenu"));
    fillMenu(m_menu.get(), m_items, [this](const VSKMenuItemRef& item) { choose(item); });
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        if (m_delegate)
            m_delegate->menuViewDidShow();
    });
    connect(m_menu.get(), &QMenu::aboutToHide, this, &VSKMenuView::menuDidClose);
    m_hidden = false;
    ++m_showing;
    // popup returns at once, so the choice or dismissal arrives later through the signals. Without
    // a host the point is taken as a screen position.
    m_menu->popup(host ? host->mapToGlobal(point) : point);
}

void VSKMenuView::choose(const VSKMenuItemRef& item)
{
    if (item->itemAction())
        item->itemAction()();
    menuViewDidSelectItem(item);
}

void VSKMenuView::menuViewDidSelectItem(const VSKMenuItemRef& item)
{
    if (m_delegate)
        m_delegate->menuViewDidSelectItem(item);
    hide();
}

void VSKMenuView::hide()
{
    // Set before the menu is hidden, because hiding emits aboutToHide and so queues a check in
    // menuDidClose; finding the flag set, that check does not call hide again.
    m_hidden = true;
    if (m_menu && m_menu->isVisible())
        m_menu->hide();
    // The delegate is told even when the menu had already closed by itself, as it has after a
    // choice.
    if (m_delegate)
        m_delegate->menuViewDidHide();
}

void VSKMenuView::menuDidClose()
{
    // The platform menu closes before a chosen entry's action arrives, so a
    // dismissal is known only once the events of that closing are handled.
    const quint64 showing = m_showing;
    QTimer::singleShot(0, this, [this, showing] {
        // If showing 3 closes and showing 4 opens before this runs, 3 no longer equals 4 and the
        // new menu stays open.
        if (!m_hidden && showing == m_showing)
            hide();
    });
}
