/*
 * Lays out and paints a notice from a fixed set of parameters. The constructor works out the panel
 * size once, and the message, subtitle and icon rectangles are computed from it at each paint. The
 * subtitle and, outside the rectangle layout, the icon are placed relative to messageRect, so a
 * change there moves them too. Measuring and drawing must use the same fonts and alignment flags,
 * or the texts no longer match their boxes.
 */
#include "notifications/TQBezelContentView.h"

#include "foundation/ui/style/AssetColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

TQBezelContentView::TQBezelContentView(const BezelParameters& parameters, QWidget* parent)
    : QWidget(parent), m_parameters(parameters), m_panel(panelSizeFor(parameters))
{
    // Clicks pass through to whatever lies behind this widget.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(m_panel.toSize());
}

QSizeF TQBezelContentView::measured(const QFont& font, const QString& text)
{
    // The default QSizeF has a width and height of -1, so in panelSizeFor the other text decides
    // the widest width.
    if (text.isEmpty())
        return {};
    const QFontMetricsF metrics(font);
    // The box is far larger than a notice, so the text is not wrapped; only line breaks it
    // contains start new lines.
    return metrics.boundingRect(QRectF(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text).size();
}

QSizeF TQBezelContentView::panelSizeFor(const BezelParameters& parameters)
{
    const QSizeF standard = parameters.panelSize();
    const QSizeF message = measured(parameters.messageLabelFont, parameters.messageText);
    const QSizeF subtitle = measured(parameters.messageSubtitleFont, parameters.messageSubtitle);
    const double widest = std::max(message.width(), subtitle.width());
    double width = standard.width();
    double height = standard.height();
    // For a standard width of 300 and a widest text of 250, the width becomes 150 - 50 + 250 + 20
    // = 370. With a subtitle, a message 30 high in a 20 point font gives a half of max(30, 25) =
    // 30 and so a height of at least 2 * (30 + 20) = 100.
    if (parameters.size == BezelSize::rectangle) {
        // The texts start 50 left of the standard panel's middle; a grown
        // panel grows to the right of them.
        width = std::max(width, standard.width() / 2 - 50 + widest + TextMargin);
        // Alone, the message is centred; with a subtitle its bottom is at the
        // middle and the subtitle's bottom the font's size plus 5 below.
        const double half = parameters.messageSubtitle.isEmpty()
                                ? message.height() / 2
                                : std::max(message.height(), parameters.messageLabelFont.pointSizeF() + 5);
        height = std::max(height, 2 * (half + TextMargin));
    } else {
        // Centred, its bottom at the baseline offset.
        width = std::max(width, widest + 2 * TextMargin);
        height = std::max(height, parameters.messageLabelBaselineOffsetFromBottomOfBezel + message.height() +
                                      TextMargin);
    }
    // Rounded up to whole points, so the later toSize() calls cannot take a fraction off the space
    // the texts need.
    return QSizeF(std::ceil(width), std::ceil(height));
}

QRectF TQBezelContentView::messageRect() const
{
    // Worked out with the origin at the bottom left, then turned over.
    const QSizeF panel = m_panel;
    const QSizeF text = measured(m_parameters.messageLabelFont, m_parameters.messageText);
    double x = 0;
    double y = 0;
    if (m_parameters.size == BezelSize::rectangle) {
        // Uses the standard width, not the grown one, so the left edge of the texts stays put when
        // the panel widens.
        x = m_parameters.panelSize().width() / 2 - 50;
        y = m_parameters.messageSubtitle.isEmpty() ? panel.height() / 2 - text.height() / 2
                                                   : panel.height() / 2;
    } else {
        x = panel.width() / 2 - text.width() / 2;
        y = m_parameters.messageLabelBaselineOffsetFromBottomOfBezel;
    }
    // On a panel 200 high, a baseline offset of 20 and a text 24 high give a top of 200 - 20 - 24
    // = 156, which leaves the text's bottom 20 above the panel's edge.
    return QRectF(x, panel.height() - y - text.height(), text.width(), text.height());
}

QRectF TQBezelContentView::subtitleRect() const
{
    const QRectF message = messageRect();
    const QSizeF text = measured(m_parameters.messageSubtitleFont, m_parameters.messageSubtitle);
    // A message ending at 100 in a 20 point font puts the subtitle's bottom at 125; a subtitle 18
    // high then starts at 107.
    const double bottom = message.bottom() + m_parameters.messageLabelFont.pointSizeF() + 5;
    return QRectF(message.left(), bottom - text.height(), text.width(), text.height());
}

QRectF TQBezelContentView::iconRect(const QSizeF& imageSize) const
{
    const QSizeF panel = m_panel;
    // Also keeps the divisions below from dividing by a zero width or height.
    if (imageSize.isEmpty())
        return {};
    const double widthOverflow = std::max(0.0, imageSize.width() - panel.width() / 2);
    const double heightOverflow = std::max(0.0, imageSize.height() - panel.height() / 2);
    QSizeF drawn;
    // The other side follows in proportion. On a 200 by 200 panel a 300 by 150 icon overflows by
    // 200 and 50, so it is drawn 100 by 50. Equal overflows, including none at all, take the width
    // branch: a 32 by 32 icon becomes 100 by 100.
    if (widthOverflow < heightOverflow)
        drawn = QSizeF(imageSize.width() * (panel.height() / 2) / imageSize.height(), panel.height() / 2);
    else
        drawn = QSizeF(panel.width() / 2, imageSize.height() * (panel.width() / 2) / imageSize.width());
    if (m_parameters.size == BezelSize::rectangle)
        return QRectF(QPointF(33, panel.height() / 2 - drawn.height() / 2), drawn);
    // Above the message: centred between the message's top and the panel's top.
    const QRectF message = messageRect();
    // With a panel 200 high, a message top at 156 and an icon drawn 100 high, this is 44, y is 122
    // - 50 = 72, and the icon's top lands at 28, midway in the space above the message.
    const double messageTopFromBottom = panel.height() - message.top();
    const double y = (messageTopFromBottom + panel.height()) / 2 - drawn.height() / 2;
    return QRectF(QPointF(panel.width() / 2 - drawn.width() / 2, panel.height() - y - drawn.height()), drawn);
}

QColor TQBezelContentView::backgroundColor()
{
    return AssetColors::colorNamed(QStringLiteral("PellmarDark"));
}

void TQBezelContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor background = backgroundColor();
    // If the named colour is not valid, the fill is left out and the rest is still drawn.
    if (background.isValid()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_parameters.cornerRadius, m_parameters.cornerRadius);
        painter.fillPath(shape, background);
    }
    if (!m_parameters.icon.isNull()) {
        // Laid out in points, so a 128 pixel image with a device pixel ratio of 2 counts as 64.
        const QSizeF points = m_parameters.icon.deviceIndependentSize();
        painter.drawImage(iconRect(points), m_parameters.icon);
    }
    const QRectF message = messageRect();
    painter.setFont(m_parameters.messageLabelFont);
    painter.setPen(m_parameters.messageLabelColor);
    painter.drawText(message, Qt::AlignLeft | Qt::AlignTop, m_parameters.messageText);
    if (!m_parameters.messageSubtitle.isEmpty()) {
        painter.setFont(m_parameters.messageSubtitleFont);
        painter.setPen(m_parameters.messageSubtitleColor);
        painter.drawText(subtitleRect(), Qt::AlignLeft | Qt::AlignTop, m_parameters.messageSubtitle);
    }
}
