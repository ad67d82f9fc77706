/*
 * A horizontal slider for a toolbar whose whole steps of 50 to 100 are read, set and reported as
 * fractions from 0.5 to 1.0.
 */
#include "recordings/panels/KivraToolbarSliderView.h"

#include <QHBoxLayout>
#include <QSlider>

KivraToolbarSliderView::KivraToolbarSliderView(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("opacitySlider"));
    // 0.5 to 1.0 in hundredths.
    m_slider->setRange(Steps / 2, Steps);
    m_slider->setValue(Steps);
    m_slider->setFixedWidth(100);
    m_slider->setToolTip(tr("Opacity"));
    layout->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { emit valueChanged(double(v) / Steps); });
}

double KivraToolbarSliderView::value() const
{
    return double(m_slider->value()) / Steps;
}

void KivraToolbarSliderView::setValue(double value)
{
    // Signals are blocked so that a value set by code is not reported back as a change. 0.75
    // becomes step 75; 0.3 becomes 30, which the slider's range lifts to 50.
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(qRound(value * Steps));
}
