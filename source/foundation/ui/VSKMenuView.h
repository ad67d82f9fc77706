#pragma once

#include "VSKMenuItem.h"
#include "VSKMenuViewDelegate.h"

#include <QList>
#include <QObject>
#include <QPoint>

#include <memory>

class QAction;
class QMenu;
class QWidget;

// A menu of the application's own entries, shown as a platform menu: items
// are choosable rows (a check mark on the selected one), headings are section
// titles, separators are dividers. Choosing an item runs its action, tells the
// delegate and hides the menu, in that order; the delegate then hears that the
// menu hid. The entries are read when the menu is built, at each showing.
//
// Main thread only.
class VSKMenuView : public QObject
{
    Q_OBJECT
public:
    // The delegate is not owned; it must outlive the menu or be taken away.
    VSKMenuView(QList<VSKMenuItemRef> items, VSKMenuViewDelegate* delegate, QObject* parent = nullptr);
    ~VSKMenuView() override;

    const QList<VSKMenuItemRef>& items() const { return m_items; }
    void setItems(QList<VSKMenuItemRef> items) { m_items = std::move(items); }
    VSKMenuViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VSKMenuViewDelegate* delegate) { m_delegate = delegate; }

    // Shows the menu at the point of the host view (in its coordinates).
    void showAt(const QPoint& point, QWidget* host);
    // Takes the menu away, then tells the delegate.
    void hide();
    // A row's entry was chosen: the delegate hears of it, then the menu hides.
    void menuViewDidSelectItem(const VSKMenuItemRef& item);

    // The platform menu of the last showing (built anew each time), or null.
    QMenu* menu() const { return m_menu.get(); }
    // Fills a platform menu with the entries; choosing one calls `chosen`.
    static void fillMenu(QMenu* menu, const QList<VSKMenuItemRef>& items,
                         const std::function<void(const VSKMenuItemRef&)>& chosen);

private:
    void choose(const VSKMenuItemRef& item);
    void menuDidClose();

    QList<VSKMenuItemRef> m_items;
    VSKMenuViewDelegate* m_delegate = nullptr;
    std::unique_ptr<QMenu> m_menu;
    bool m_hidden = true;
    quint64 m_showing = 0;
};
