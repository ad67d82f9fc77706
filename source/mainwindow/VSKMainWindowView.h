#pragma once

#include <QWidget>

class VSKDropViewController;

// The view of the drops screen: the drops page (VSKDropViewController) filling
// its width and bottom, its top never below this view's top.
class VSKMainWindowView : public QWidget
{
    Q_OBJECT

public:
    explicit VSKMainWindowView(QWidget* parent = nullptr);
    ~VSKMainWindowView() override;

    // Made on first use and kept.
    VSKDropViewController* dropsViewController();

private:
    VSKDropViewController* m_dropsViewController = nullptr;
};
