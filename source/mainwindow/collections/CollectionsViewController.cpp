/*
 * Fills the controller with a single collections tab in a layout without margins, so the tab
 * follows the controller's size and is deleted with it as its child.
 */
#include "mainwindow/collections/CollectionsViewController.h"

#include "mainwindow/collections/CollectionsTabContentView.h"

#include <QVBoxLayout>

CollectionsViewController::CollectionsViewController(QWidget* parent) : VeskViewController(parent)
{
    setObjectName(QStringLiteral("CollectionsViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_contentView = new CollectionsTabContentView(this);
    layout->addWidget(m_contentView);
}

CollectionsViewController::~CollectionsViewController() = default;
