#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// The cell of the annotation toolbar's pop-up buttons: a pull-down face
// without arrow or border that keeps the button's on/off state (0 off, 1 on)
// and shows it in its drawing. The toolbar's own artwork comes later; for now
// it draws the title on a plain face, filled while on or highlighted.
class ToolbarPopUpButtonCell
{
public:
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }

    void draw(QPainter& painter, const QRect& frame, const QString& title, const QPalette& palette,
              bool highlighted) const;

private:
    int m_state = 0;
};
