#include "mainwindow/VSKMainWindowView.h"

#include "mainwindow/VSKDropViewController.h"

#include <QVBoxLayout>

VSKMainWindowView::VSKMainWindowView(QWidget* parent) : QWidget(parent)
{
    // Leading, trailing and bottom pinned; the top may only sit at or below
    // this view's top, so a shorter page hangs from the bottom edge.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(0);
    layout->addWidget(dropsViewController(), 1);
}

VSKMainWindowView::~VSKMainWindowView() = default;

VSKDropViewController* VSKMainWindowView::dropsViewController()
{
    if (!m_dropsViewController)
        m_dropsViewController = new VSKDropViewController(this);
    return m_dropsViewController;
}
