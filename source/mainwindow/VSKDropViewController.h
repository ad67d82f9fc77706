#pragma once

#include "foundation/ui/controls/VeskViewController.h"

class VSKDropsView;

// The drops page inside the drops screen: its view is a VSKDropsView of the
// drops list (type 0).
class VSKDropViewController : public VeskViewController
{
    Q_OBJECT

public:
    explicit VSKDropViewController(QWidget* parent = nullptr);
    ~VSKDropViewController() override;

    VSKDropsView* dropsView() const { return m_view; }

private:
    VSKDropsView* m_view = nullptr;
};
