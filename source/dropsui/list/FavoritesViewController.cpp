/*
 * Puts off building the favourites list until the view is shown or the list is asked for,
 * whichever comes first, and then keeps that one list.
 */
#include "dropsui/list/FavoritesViewController.h"

#include "dropsui/client/VeskDropsListType.h"
#include "dropsui/list/VeskDropsController.h"

#include <QVBoxLayout>

FavoritesViewController::FavoritesViewController(QWidget* parent) : VeskViewController(parent) {}

FavoritesViewController::~FavoritesViewController() = default;

VeskDropsController* FavoritesViewController::dropsController()
{
    // The layout is made in the same branch as the list, since a widget takes only one layout.
    if (!m_dropsController) {
        m_dropsController = new VeskDropsController(VeskDropsListTypeFavorites, this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_dropsController);
    }
    return m_dropsController;
}

void FavoritesViewController::showEvent(QShowEvent* event)
{
    // Built before the base class handles the show, so the list is already in place by then.
    dropsController();
    VeskViewController::showEvent(event);
}
