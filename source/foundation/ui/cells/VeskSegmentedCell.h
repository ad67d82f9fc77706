#pragma once

#include "foundation/ui/style/TextAttributes.h"

#include <QColor>
#include <QMutex>
#include <QRectF>
#include <QString>

class QPainter;

// Flat fill colours for the segments of a segmented switch: the selected
// segment is filled with selectedColor and shows the cell's text in the small
// blue light font; the others are filled with defaultColor. An unset colour
// leaves its segments to the switch's own drawing. The colours are read and
// written under a lock.
class VeskSegmentedCell
{
public:
    QColor defaultColor() const;
    void setDefaultColor(const QColor& colour);
    QColor selectedColor() const;
    void setSelectedColor(const QColor& colour);

    QString stringValue() const { return m_stringValue; }
    // The text, kept with the white medium label attributes.
    void setStringValue(const QString& value);
    TextAttributes stringAttributes() const { return m_stringAttributes; }

    void drawSegment(QPainter& painter, int segment, const QRectF& frame, int selectedSegment) const;

private:
    mutable QMutex m_lock;
    QColor m_defaultColor;
    QColor m_selectedColor;
    QString m_stringValue;
    TextAttributes m_stringAttributes;
};
