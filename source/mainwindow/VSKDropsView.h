#pragma once

#include "dropsui/client/VeskDropsListType.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class VeskDropsController;

// A drops list of one type embedded in a view: drops (0) and favourites (1)
// get a VeskDropsController pinned to the view's edges, its height at most
// the default window height; collections (2) get no list. Whenever the view
// is moved into a window it hands that window's controller to its list: the
// main window's controller, or none for any other window.
class VSKDropsView : public QWidget
{
    Q_OBJECT

public:
    explicit VSKDropsView(VeskListType type, QWidget* parent = nullptr);
    ~VSKDropsView() override;

    std::optional<VeskListType> type() const { return m_type; }
    VeskDropsController* veskDropsController() const { return m_veskDropsController; }

    // Hands the controller of the window the view is in to the list; nothing
    // without a window, a window controller or a list.
    void viewDidMoveToWindow();

protected:
    bool event(QEvent* event) override;

private:
    void embedList(VeskDropsController* list);

    std::optional<VeskListType> m_type;
    VeskDropsController* m_veskDropsController = nullptr; // a child of this view
    QPointer<QWidget> m_lastWindow;
};
