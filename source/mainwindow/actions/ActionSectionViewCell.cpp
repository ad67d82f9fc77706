/*
 * Builds a section header from one bold label, owned by the cell, in a layout that keeps it 16
 * pixels from the left and right edges.
 */
#include "mainwindow/actions/ActionSectionViewCell.h"

#include <QHBoxLayout>
#include <QLabel>

ActionSectionViewCell::ActionSectionViewCell(const QString& text, QWidget* parent)
    : QWidget(parent), m_titleName(new QLabel(text, this))
{
    m_titleName->setObjectName(QStringLiteral("titleName"));
    QFont font = m_titleName->font();
    font.setBold(true);
    m_titleName->setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(m_titleName);
}
