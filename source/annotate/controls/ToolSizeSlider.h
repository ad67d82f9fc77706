#pragma once

#include "annotate/controls/ToolSizeSliderCell.h"

#include <QSlider>

// The editor toolbar's slider of the three line widths (values 0 to 2). It
// never takes the focus; it is 0.3 opaque when disabled or outside the active
// window, else fully opaque.
class ToolSizeSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ToolSizeSlider(QWidget* parent = nullptr);

    QImage knobImage() const { return m_cell.knobImage(); }
    void setKnobImage(const QImage& image);
    QImage backgroundImage() const { return m_cell.backgroundImage(); }
    void setBackgroundImage(const QImage& image);
    const ToolSizeSliderCell& cell() const { return m_cell; }

    qreal currentOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateOpacity();

    ToolSizeSliderCell m_cell;
};
