#pragma once

#include <QColor>
#include <QWidget>

// A view that fills its bounds with one colour, clear unless set.
class VeskBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskBackgroundView(QWidget* parent = nullptr);

    QColor viewBackgroundColor() const { return m_color; }
    // Redraws; an invalid colour counts as clear.
    void setViewBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::transparent;
};
