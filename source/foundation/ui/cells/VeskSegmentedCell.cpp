/*
 * Fills a segment with one of two colours and, for the selected one, writes the cell's text over
 * the fill. Drawing reads the colours through the locking getters, and takes the text's font and
 * colour from Zovodazarize rather than from the attributes stored by setStringValue.
 */
#include "foundation/ui/cells/VeskSegmentedCell.h"

#include "foundation/ui/style/Zovodazarize.h"

#include <QPainter>

namespace {

constexpr qreal kSelectedTextSize = 7;

} // namespace

QColor VeskSegmentedCell::defaultColor() const
{
    const QMutexLocker locker(&m_lock);
    return m_defaultColor;
}

void VeskSegmentedCell::setDefaultColor(const QColor& colour)
{
    const QMutexLocker locker(&m_lock);
    m_defaultColor = colour;
}

QColor VeskSegmentedCell::selectedColor() const
{
    const QMutexLocker locker(&m_lock);
    return m_selectedColor;
}

void VeskSegmentedCell::setSelectedColor(const QColor& colour)
{
    const QMutexLocker locker(&m_lock);
    m_selectedColor = colour;
}

void VeskSegmentedCell::setStringValue(const QString& value)
{
    m_stringValue = value;
    m_stringAttributes = Zovodazarize::whiteMediumLabel();
}

void VeskSegmentedCell::drawSegment(QPainter& painter, int segment, const QRectF& frame,
                                    int selectedSegment) const
{
    if (segment == selectedSegment) {
        const QColor selected = selectedColor();
        // A default-constructed QColor is invalid, so an unset colour ends here and the text is
        // skipped along with the fill.
        if (!selected.isValid())
            return;
        painter.fillRect(frame, selected);
        const TextAttributes attributes = Zovodazarize::blueColorLightFontWithSize(kSelectedTextSize);
        // Save and restore keep the font and pen from leaking into whatever is drawn next with
        // this painter.
        painter.save();
        if (attributes.font)
            painter.setFont(*attributes.font);
        if (attributes.foregroundColor)
            painter.setPen(*attributes.foregroundColor);
        painter.drawText(frame, Qt::AlignCenter, m_stringValue);
        painter.restore();
        return;
    }
    const QColor normal = defaultColor();
    if (normal.isValid())
        painter.fillRect(frame, normal);
}
