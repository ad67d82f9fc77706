#pragma once

#include "BezelParameters.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

// What a bezel notice draws: its background, icon, message and subtitle. The
// layout is worked out in panel points; Qt's y axis runs downwards.
class TQBezelContentView : public QWidget
{
    Q_OBJECT

public:
    explicit TQBezelContentView(const BezelParameters& parameters, QWidget* parent = nullptr);

    const BezelParameters& parameters() const { return m_parameters; }

    // The rectangle the message is drawn in (its measured size at its origin).
    QRectF messageRect() const;
    // The subtitle's box: at the message's left edge, its bottom the message
    // font's point size plus 5 below the message's bottom.
    QRectF subtitleRect() const;
    // Where an icon of that size is drawn: fitted into half the panel along the
    // axis that overflows more (an icon that fits grows to half the width).
    QRectF iconRect(const QSizeF& imageSize) const;
    // The panel's background: the named colour "PellmarDark".
    static QColor backgroundColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF measuredMessage() const;

    const BezelParameters m_parameters;
};
