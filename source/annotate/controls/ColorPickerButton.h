#pragma once

#include "annotate/controls/ColorPickerButtonCell.h"

#include <QAbstractButton>

// The rounded button that shows the current stroke colour, in the tool picker
// and in the editor's toolbar. Its object name (accessibility identifier) is
// "colorButton"; it never takes the keyboard focus.
class ColorPickerButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ColorPickerButton(QWidget* parent = nullptr);
    ColorPickerButton(const QRect& frame, QWidget* parent = nullptr);

    // Gives the cell the colour and redraws.
    void setColor(const QColor& color);
    QColor color() const { return m_cell.color(); }
    const ColorPickerButtonCell& cell() const { return m_cell; }

    // The button's own face under the cell's drawing: a background, a
    // border and their corner radius (none at creation).
    void setFace(const QColor& background, qreal cornerRadius, qreal borderWidth, const QColor& borderColor);
    QColor faceBackground() const { return m_faceBackground; }
    qreal faceCornerRadius() const { return m_faceCornerRadius; }
    qreal faceBorderWidth() const { return m_faceBorderWidth; }
    QColor faceBorderColor() const { return m_faceBorderColor; }

    QSize sizeHint() const override;

signals:
    // The colour shown changed (setColor with another colour).
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorPickerButtonCell m_cell;
    QColor m_faceBackground;
    qreal m_faceCornerRadius = 0;
    qreal m_faceBorderWidth = 0;
    QColor m_faceBorderColor;
};
