#pragma once

#include <QSlider>

#include <memory>

class VeskSliderCell;

// A horizontal slider whose bar is drawn by a VeskSliderCell: a flat white
// track with the played part in blue. The knob is the style's own.
class VeskSlider : public QSlider
{
    Q_OBJECT

public:
    explicit VeskSlider(QWidget* parent = nullptr);
    ~VeskSlider() override;

    // The rectangle the bar is drawn in: the groove the style gives.
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<VeskSliderCell> m_cell;
};
