#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"
#include "foundation/ui/controls/VSKMenuItemViewDelegate.h"
#include "foundation/ui/controls/VSKMenuViewDelegate.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QVBoxLayout;
class QWidget;

// A menu of the application's own entries. Shown over a host view it is a
// dark, rounded panel of rows laid on top of the host's other children:
// items are choosable rows (a mark on the selected one), headings grey titles,
// separators divider lines. It can also pop up as a platform menu. Choosing
// an item runs its action, tells the delegate and hides the menu, in that
// order; the delegate then hears that the menu hid. The panel's rows are built
// on first use and kept; the platform menu is built anew at each showing.
//
// Main thread only.
class VSKMenuView : public QObject, public VSKMenuItemViewDelegate
{
    Q_OBJECT
public:
    // The delegate is not owned; it must outlive the menu or be taken away.
    VSKMenuView(QList<VSKMenuItemRef> items, VSKMenuViewDelegate* delegate, QObject* parent = nullptr);
    ~VSKMenuView() override;

    const QList<VSKMenuItemRef>& items() const { return m_items; }
    void setItems(QList<VSKMenuItemRef> items);
    VSKMenuViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VSKMenuViewDelegate* delegate) { m_delegate = delegate; }

    // Lays the panel over the host view with its top-left corner at the point
    // (in the host's coordinates), above the host's other children.
    void showAt(const QPoint& point, QWidget* host);
    // Pops the entries up as a platform menu at the point of the host view.
    void popUpMenuAt(const QPoint& point, QWidget* host);
    // Takes the menu away, then tells the delegate.
    void hide();
    // A row's entry was chosen: the delegate hears of it, then the menu hides.
    void menuViewDidSelectItem(const VSKMenuItemRef& item) override;

    // The on-screen panel (made on first use); its rows stand top to bottom
    // in item order. While hidden it has no parent.
    QWidget* panel();
    static QColor panelColor();
    static constexpr int kPanelCornerRadius = 5;

    // The platform menu of the last showing (built anew each time), or null.
    QMenu* menu() const { return m_menu.get(); }
    // Fills a platform menu with the entries; choosing one calls `chosen`.
    static void fillMenu(QMenu* menu, const QList<VSKMenuItemRef>& items,
                         const std::function<void(const VSKMenuItemRef&)>& chosen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRows();
    void choose(const VSKMenuItemRef& item);
    void menuDidClose();

    QList<VSKMenuItemRef> m_items;
    VSKMenuViewDelegate* m_delegate = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QWidget> m_panel;
    QVBoxLayout* m_stackView = nullptr;
    bool m_hidden = true;
    quint64 m_showing = 0;
};
