#pragma once

#include <QColor>
#include <QWidget>

// A thin rounded progress bar: a one-point outline of the whole view and,
// inside it, a filled bar that is never narrower than a circle, so even
// progress 0 shows a round end.
class VeskProgressBarView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskProgressBarView(QWidget* parent = nullptr);

    float progress() const { return m_progress; }
    // Clamped to 0 ... 1; a value that is not a number counts as 0.
    void setProgress(float progress);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_progress = 0;
    QColor m_color;
};
