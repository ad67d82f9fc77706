#pragma once

#include "notifications/BezelParameters.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

// What a bezel notice draws: its background, icon, message and subtitle. The
// layout is worked out in panel points (on a panel grown to fit its texts,
// panelSizeFor); Qt's y axis runs downwards.
class TQBezelContentView : public QWidget
{
    Q_OBJECT

public:
    explicit TQBezelContentView(const BezelParameters& parameters, QWidget* parent = nullptr);

    const BezelParameters& parameters() const { return m_parameters; }

    // Kept clear between the texts and the panel's edges.
    static constexpr double TextMargin = 20;
    // The panel's size: the parameters' size, grown where the message or the
    // subtitle in its font would come nearer an edge than TextMargin, so no
    // font clips them.
    static QSizeF panelSizeFor(const BezelParameters& parameters);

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
    // The text's size in that font, unwrapped.
    static QSizeF measured(const QFont& font, const QString& text);

    const BezelParameters m_parameters;
    const QSizeF m_panel;
};
