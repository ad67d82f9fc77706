#pragma once

#include <QPointer>
#include <QWidget>

#include <QSlider>

// The opacity item of the notes' toolbar: one slider from 0.5 to 1.0.
class KivraToolbarSliderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Steps = 100;

    explicit KivraToolbarSliderView(QWidget* parent = nullptr);

    QSlider* slider() const { return m_slider; }
    double value() const;
    void setValue(double value);

signals:
    void valueChanged(double value);

private:
    QPointer<QSlider> m_slider;
};
