/*
 * Fills the controller with a single drops list view, which is made as its child and laid out edge
 * to edge without margins.
 */
#include "mainwindow/VSKDropViewController.h"

#include "mainwindow/VSKDropsView.h"

#include <QVBoxLayout>

VSKDropViewController::VSKDropViewController(QWidget* parent)
    : VeskViewController(parent), m_view(new VSKDropsView(VeskDropsListTypeDrops, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
}

VSKDropViewController::~VSKDropViewController() = default;
