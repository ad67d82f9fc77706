/*
 * Paints in two layers: the cell draws the bar, then the style draws the knob over it.
 */
#include "foundation/ui/controls/VeskSlider.h"

#include "foundation/ui/cells/VeskSliderCell.h"

#include <QPainter>
#include <QStyleOptionSlider>

VeskSlider::VeskSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_cell(std::make_unique<VeskSliderCell>())
{
}

VeskSlider::~VeskSlider() = default;

QRect VeskSlider::barRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // Taking the style's own groove keeps the bar in line with the knob.
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

void VeskSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_cell->drawBar(painter, QRectF(barRect()), *this);

    QStyleOptionSlider option;
    initStyleOption(&option);
    // Limits the style to the knob; its groove would otherwise cover the bar just drawn.
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
