/*
 * Shows one list of entries in two ways: as a panel of row widgets inside a host, or as a QMenu. A
 * row runs its entry's action itself and then calls menuViewDidSelectItem, while a QMenu choice
 * goes through choose(), which does the same; from there both paths tell the delegate and hide.
 * Closing the QMenu without a choice reaches hide() through a delayed check. That check depends on
 * m_hidden and the showing counter, so both must be set before a menu pops up.
 */
#include "foundation/ui/controls/VSKMenuView.h"

#include "foundation/ui/controls/VSKMenuItemView.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {
// The desktop's standard space above and below the rows.
constexpr int kStandardEdgeSpace = 20;
} // namespace

VSKMenuView::VSKMenuView(QList<VSKMenuItemRef> items, VSKMenuViewDelegate* delegate, QObject* parent)
    : QObject(parent), m_items(std::move(items)), m_delegate(delegate)
{
}

VSKMenuView::~VSKMenuView()
{
    // The panel goes with the menu, shown over a host or not.
    delete m_panel.data();
}

void VSKMenuView::setItems(QList<VSKMenuItemRef> items)
{
    m_items = std::move(items);
    // Without a panel there is nothing to rebuild, since panel() reads the entries when it makes
    // one. A QMenu already open keeps its old entries.
    if (m_panel)
        buildRows();
}

QColor VSKMenuView::panelColor()
{
    return QColor::fromRgbF(0.09f, 0.14f, 0.18f, 1.0f);
}

QWidget* VSKMenuView::panel()
{
    // The pointer clears itself if a host is destroyed with the panel still inside it; the next
    // call then makes a new panel.
    if (!m_panel) {
        auto* panel = new QWidget;
        panel->setObjectName(QStringLiteral("VSKMenuViewPanel"));
        m_stackView = new QVBoxLayout(panel);
        m_stackView->setContentsMargins(0, kStandardEdgeSpace, 0, kStandardEdgeSpace);
        m_stackView->setSpacing(0);
        m_stackView->setSizeConstraint(QLayout::SetFixedSize);
        panel->installEventFilter(this);
        // Set before buildRows(), which uses m_panel as the parent of the rows.
        m_panel = panel;
        buildRows();
    }
    return m_panel;
}

void VSKMenuView::buildRows()
{
    // takeAt() only detaches the layout item, so the row widget and the item are each deleted
    // here.
    while (QLayoutItem* const old = m_stackView->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    for (const VSKMenuItemRef& item : m_items) {
        auto* row = new VSKMenuItemView(item, m_panel);
        row->setDelegate(this);
        m_stackView->addWidget(row);
    }
}

void VSKMenuView::showAt(const QPoint& point, QWidget* host)
{
    Q_ASSERT(host);
    QWidget* const view = panel();
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, panelColor());
    view->setPalette(palette);
    // Changing the parent hides a widget, which is why show() is called again at the end.
    view->setParent(host);
    // The size must be settled before the mask is cut from rect(), or the rounded shape would not
    // match the panel.
    view->adjustSize();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(view->rect()), kPanelCornerRadius, kPanelCornerRadius);
    view->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    view->move(point);
    // Above everything else in the host.
    view->raise();
    m_hidden = false;
    view->show();
}

bool VSKMenuView::eventFilter(QObject* watched, QEvent* event)
{
    // Every drawing of the panel tells the delegate it shows.
    if (watched == m_panel && event->type() == QEvent::Paint && m_delegate)
        m_delegate->menuViewDidShow();
    // The base class returns false, so the panel still receives its paint event.
    return QObject::eventFilter(watched, event);
}

void VSKMenuView::fillMenu(QMenu* menu, const QList<VSKMenuItemRef>& items,
                           const std::function<void(const VSKMenuItemRef&)>& chosen)
{
    for (const VSKMenuItemRef& item : items) {
        if (!item)
            continue;
        switch (item->menuType()) {
        case VSKMenuItem::VSKMenuItemTypeItem: {
            QAction* action = menu->addAction(item->menuTitle());
            // The mark is decided when the menu is built.
            action->setCheckable(item->isSelected());
            action->setChecked(item->isSelected());
            // The menu is the connection's context, so the connection ends with it; the captured
            // copy keeps the entry alive until then.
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

void VSKMenuView::popUpMenuAt(const QPoint& point, QWidget* host)
{
    // Closing the earlier menu queues a check that carries its own number. If that was showing 1,
    // the counter is 2 when the check runs, so it leaves the new menu alone.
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
    // Without a host the point is taken as a screen position.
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
    // Set first, because hiding the QMenu below leads to menuDidClose(), whose delayed check must
    // find the menu already hidden and not tell the delegate twice.
    m_hidden = true;
    if (m_menu && m_menu->isVisible())
        m_menu->hide();
    if (m_panel && m_panel->parentWidget()) {
        m_panel->hide();
        // Out of the host's ownership, the panel and its rows survive the host and can be shown
        // again elsewhere.
        m_panel->setParent(nullptr);
    }
    if (m_delegate)
        m_delegate->menuViewDidHide();
}

void VSKMenuView::menuDidClose()
{
    // The platform menu closes before a chosen entry's action arrives, so a
    // dismissal is known only once the events of that closing are handled.
    const quint64 showing = m_showing;
    QTimer::singleShot(0, this, [this, showing] {
        // After a choice, hide() has already run and m_hidden is true, so nothing happens. After a
        // dismissal it is still false, and hide() tells the delegate.
        if (!m_hidden && showing == m_showing)
            hide();
    });
}
