#pragma once

#include <QColor>
#include <QWidget>

// The outline of a ViewLayer: a see-through child over the whole widget,
// kept above its siblings, so the outline shows over the children too.
class ViewLayerOutline : public QWidget
{
    Q_OBJECT

public:
    explicit ViewLayerOutline(QWidget* parent);

    void setOutline(qreal width, const QColor& color, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_width = 0;
    QColor m_color;
    qreal m_cornerRadius = 0;
};
