/*
 * Fills the controller with the main window view, which is created as its child and takes the
 * whole area without margins or spacing.
 */
#include "mainwindow/VSKMainWindowViewController.h"

#include "mainwindow/VSKMainWindowView.h"

#include <QVBoxLayout>

VSKMainWindowViewController::VSKMainWindowViewController(QWidget* parent)
    : VeskViewController(parent), m_view(new VSKMainWindowView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
}

VSKMainWindowViewController::~VSKMainWindowViewController() = default;
