#pragma once

#include "foundation/ui/controls/VeskViewController.h"

class VSKMainWindowView;

// The drops screen of the main window: its view is a VSKMainWindowView, made
// with the controller. The window controller pushes it when the lists load.
class VSKMainWindowViewController : public VeskViewController
{
    Q_OBJECT

public:
    explicit VSKMainWindowViewController(QWidget* parent = nullptr);
    ~VSKMainWindowViewController() override;

    VSKMainWindowView* mainWindowView() const { return m_view; }

private:
    VSKMainWindowView* m_view = nullptr;
};
