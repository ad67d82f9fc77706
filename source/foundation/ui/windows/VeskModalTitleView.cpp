/*
 * Builds two stacked labels, styles them once in the constructor, and afterwards only changes
 * their texts, so layout and styling last across calls.
 */
#include "foundation/ui/windows/VeskModalTitleView.h"

#include "foundation/ui/style/TextFieldStyle.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QLabel>
#include <QVBoxLayout>

VeskModalTitleView::VeskModalTitleView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Both labels are children of this view, which deletes them; the QPointer members only watch.
    m_titleLabel = new QLabel(this);
    m_dropNameLabel = new QLabel(this);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_dropNameLabel);
    TextFieldStyle::setLabelAttributes(m_dropNameLabel, Zovodazarize::lightLabelAttributes());
    TextFieldStyle::setLabelAttributes(m_titleLabel, Zovodazarize::titleLabelAttributes());
}

VeskModalTitleView* VeskModalTitleView::loadFromNibFile(QWidget* parent)
{
    return new VeskModalTitleView(parent);
}

void VeskModalTitleView::customizeViewWithTitle(const QString& title, const QString& dropName)
{
    m_dropNameLabel->setText(dropName);
    // Assistive tools get this fixed name instead of the drop's own; as objectName it also lets
    // findChild locate the label.
    m_dropNameLabel->setAccessibleName(DropNameAccessibilityLabel);
    m_dropNameLabel->setObjectName(DropNameAccessibilityLabel);
    m_titleLabel->setText(title);
}
