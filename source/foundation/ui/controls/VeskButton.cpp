/*
 * Lets an optional cell take over a push button's drawing and adjust its size. Each override first
 * looks for a cell and otherwise behaves as QPushButton does.
 */
#include "foundation/ui/controls/VeskButton.h"

#include "foundation/ui/cells/ButtonCell.h"
#include "foundation/ui/style/ButtonHoverFader.h"

#include <QPainter>

VeskButton::VeskButton(QWidget* parent) : VeskButton(QString(), parent) {}

VeskButton::VeskButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    ButtonHoverFader::install();
}

// Defined here because destroying the cell needs the full ButtonCell type, which the header only
// declares.
VeskButton::~VeskButton() = default;

void VeskButton::setCell(std::unique_ptr<ButtonCell> cell)
{
    // The button owns the cell: the previous one is destroyed here, and a null one brings back the
    // plain drawing.
    m_cell = std::move(cell);
    update();
}

void VeskButton::setAlternateIcon(const QIcon& icon)
{
    m_alternateIcon = icon;
    update();
}

QSize VeskButton::sizeHint() const
{
    const QSize hint = QPushButton::sizeHint();
    return m_cell ? m_cell->sizeThatFits(hint, *this) : hint;
}

QSize VeskButton::minimumSizeHint() const
{
    const QSize hint = QPushButton::minimumSizeHint();
    return m_cell ? m_cell->sizeThatFits(hint, *this) : hint;
}

void VeskButton::paintEvent(QPaintEvent* event)
{
    if (!m_cell) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_cell->draw(painter, *this);
}
