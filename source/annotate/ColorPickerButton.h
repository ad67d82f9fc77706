#pragma once

#include "ColorPickerButtonCell.h"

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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorPickerButtonCell m_cell;
};
