#pragma once

#include "annotate/controls/MouseDownButton.h"

#include <QIcon>

// A small image-only button of the editor's toolbar: momentary, flat, acting
// on press, with a 1-point black border, corner radius 5 and a white
// background in the light appearance.
class VeskAnnotateToolButtonBase : public MouseDownButton
{
    Q_OBJECT
public:
    VeskAnnotateToolButtonBase(const QRect& frame, const QIcon& image, QWidget* parent = nullptr);

    // Subclasses and the picker set the background the light or dark
    // appearance asks for.
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background; }
    void setBorder(qreal width, const QColor& color);
    qreal borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The image the button draws now.
    virtual QIcon shownIcon() const { return icon(); }

private:
    QColor m_background;
    qreal m_borderWidth = 1;
    QColor m_borderColor = Qt::black;
    qreal m_cornerRadius = 5;
};
