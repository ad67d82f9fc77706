/*
 * Embeds a drops list for the two list types that have one and keeps it informed of the window it
 * sits in. The event handler notices a change of parent or a first show in another window, and
 * viewDidMoveToWindow then passes that window's controller to the list.
 */
#include "mainwindow/VSKDropsView.h"

#include "dropsui/list/VeskDropsController.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "mainwindow/VeskWindowController.h"

#include <QEvent>
#include <QVBoxLayout>

VSKDropsView::VSKDropsView(VeskListType type, QWidget* parent) : QWidget(parent), m_type(type)
{
    // With another type m_veskDropsController stays null, which viewDidMoveToWindow checks for.
    if (type == VeskDropsListTypeDrops || type == VeskDropsListTypeFavorites)
        embedList(new VeskDropsController(type, this));
}

VSKDropsView::~VSKDropsView() = default;

void VSKDropsView::embedList(VeskDropsController* list)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list->setMaximumHeight(qRound(Zovodazarize::defaultWindowHeight()));
    layout->addWidget(list);
    m_veskDropsController = list;
    list->show();
}

bool VSKDropsView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Moved itself, or shown in a window it was not in before (one of its
    // ancestors moved).
    const bool moved =
        event->type() == QEvent::ParentChange || (event->type() == QEvent::Show && window() != m_lastWindow);
    if (moved) {
        m_lastWindow = window();
        viewDidMoveToWindow();
    }
    return handled;
}

void VSKDropsView::viewDidMoveToWindow()
{
    QWidget* const host = window();
    // A widget without a parent is its own window(), so host == this means the view has not been
    // placed in a window yet.
    if (!host || host == this || !m_veskDropsController)
        return;
    QObject* const controller = MainWindowAccess::controllerOfWindow(host);
    if (!controller)
        return;
    m_veskDropsController->setWindowController(qobject_cast<VeskWindowController*>(controller));
}
