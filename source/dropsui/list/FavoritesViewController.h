#pragma once

#include "foundation/ui/controls/VeskViewController.h"

class VeskDropsController;

// The favourites list as the main window pushes it: a drops list of the
// favourites (list type 1) filling the controller's view, made when the view
// is first needed.
class FavoritesViewController : public VeskViewController
{
    Q_OBJECT

public:
    explicit FavoritesViewController(QWidget* parent = nullptr);
    ~FavoritesViewController() override;

    // Makes the list on first use.
    VeskDropsController* dropsController();

protected:
    void showEvent(QShowEvent* event) override;

private:
    VeskDropsController* m_dropsController = nullptr;
};
