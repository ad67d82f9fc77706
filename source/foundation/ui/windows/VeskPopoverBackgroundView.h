#pragma once

#include <QColor>
#include <QWidget>

// A view that fills itself with one colour (white unless told otherwise).
// Popover windows put one behind their content so the whole panel is painted.
class VeskPopoverBackgroundView : public QWidget
{
    Q_OBJECT
public:
    explicit VeskPopoverBackgroundView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor = Qt::white;
};
