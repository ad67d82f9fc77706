#pragma once

#include "foundation/ui/controls/VeskViewController.h"

class CollectionsTabContentView;

// The view controller of the main window's collections list; its view is
// the collections tab.
class CollectionsViewController : public VeskViewController
{
    Q_OBJECT

public:
    explicit CollectionsViewController(QWidget* parent = nullptr);
    ~CollectionsViewController() override;

    CollectionsTabContentView* contentView() const { return m_contentView; }

private:
    CollectionsTabContentView* m_contentView = nullptr;
};
