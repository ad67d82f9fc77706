/*
 * Paints the status item's 22 by 22 pixel pictures with QPainter. A state is first turned into a
 * name starting with "menubar-", and imageNamed then paints the kind after that prefix from shared
 * helpers for the mark and the badge. Every call of imageNamed draws afresh and so takes the
 * palette of that moment. The progress fill and outline are also kept as copies, which setSelected
 * redraws, so it has to run again after a change of selection or palette.
 */
#include "shell/VeskStatusItemImageFactory.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {
const QString ImagePrefix = QStringLiteral("menubar-");
const QColor Accent(0x3d, 0x5a, 0xfe);
const QColor ErrorRed(0xe5, 0x39, 0x35);
const QColor SuccessGreen(0x2e, 0xa0, 0x4f);
const QColor NoticeOrange(0xff, 0x91, 0x00);
// The bar of the progress images: its outline and the inside the fill shows in.
const QRect BarOutline(2, 15, 18, 6);
// Starts at x 3 and is 17 wide, the same span the view's fill covers at full progress, so the two
// have to change together.
const QRect BarInside(3, 16, 17, 4);

bool darkPalette()
{
    // Lightness runs from 0 to 255, so 128 splits it in the middle. The palette is read on each
    // call, but a picture drawn earlier keeps its old colours.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QColor foreground()
{
    return darkPalette() ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x26, 0x26, 0x26);
}

QImage blankImage()
{
    QImage image(VeskStatusItemImageFactory::iconSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is painted over
    // it.
    image.fill(Qt::transparent);
    return image;
}

// The application's mark: a rounded square holding a "K" of three strokes.
void drawMark(QPainter& painter, const QRectF& rect, const QColor& color)
{
    // Saving and restoring keeps the pen and the antialiasing from reaching the caller; the bar
    // outline that follows the small mark is drawn without antialiasing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, rect.width() > 12 ? 1.6 : 1.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen width on each side keeps the stroke inside the rectangle. For the 16 pixel mark
    // at x 3 the pen is 1.6, so the frame runs from 3.8 to 18.2 and the upright of the "K" stands
    // at 3.8 + 14.4 * 0.35 = 8.84.
    const qreal inset = pen.widthF() / 2;
    const QRectF frame = rect.adjusted(inset, inset, -inset, -inset);
    painter.drawRoundedRect(frame, rect.width() / 5, rect.width() / 5);
    const qreal left = frame.left() + frame.width() * 0.35;
    const qreal right = frame.left() + frame.width() * 0.72;
    const qreal top = frame.top() + frame.height() * 0.25;
    const qreal bottom = frame.top() + frame.height() * 0.75;
    const qreal middle = frame.center().y();
    painter.drawLine(QPointF(left, top), QPointF(left, bottom));
    painter.drawLine(QPointF(left, middle), QPointF(right, top));
    painter.drawLine(QPointF(left + frame.width() * 0.08, middle - frame.height() * 0.04),
                     QPointF(right, bottom));
    painter.restore();
}

void drawBadge(QPainter& painter, const QColor& color)
{
    // Nothing is restored here: antialiasing stays on for the sign drawn on the badge, and the
    // caller must set a pen first because this leaves none.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(11, 11, 11, 11));
}

void drawProgressMark(QPainter& painter)
{
    drawMark(painter, QRectF(6, 1, 11, 11), foreground());
}
} // namespace

VeskStatusItemImageFactory::VeskStatusItemImageFactory()
    : m_stateImages{{VeskStatusItemStateDefault, QStringLiteral("menubar-default")},
                    {VeskStatusItemStateError, QStringLiteral("menubar-error")},
                    {VeskStatusItemStateSuccess, QStringLiteral("menubar-success")},
                    {VeskStatusItemStateUnreachable, QStringLiteral("menubar-unreachable")},
                    {VeskStatusItemStateNotification, QStringLiteral("menubar-notification")}}
{
    // Fills the two kept progress images, which would otherwise be null until the first selection
    // change.
    setSelected(false);
}

void VeskStatusItemImageFactory::setSelected(bool selected)
{
    // Must be set before the redraw, since imageNamed picks the colours from it. An equal value is
    // not skipped: the view passes the unchanged selection after a palette change just to get both
    // images redrawn.
    m_selected = selected;
    m_progressFillImage = imageNamed(QStringLiteral("menubar-progress-fill"));
    m_progressEmptyImage = imageNamed(QStringLiteral("menubar-progress-empty"));
}

QImage VeskStatusItemImageFactory::imageForState(VeskStatusItemState state) const
{
    if (state == VeskStatusItemStateProgress) {
        // The check is tested before it is called because calling an empty std::function throws.
        const bool recording = m_isRecording && m_isRecording();
        return imageNamed(recording ? QStringLiteral("menubar-default")
                                    : QStringLiteral("menubar-progress-empty"));
    }
    // This state is an animation without a single picture, so callers must branch off before
    // asking. Debug builds stop here; others get a null image.
    if (state == VeskStatusItemStateIndeterminateProgress) {
        Q_ASSERT_X(false, "VeskStatusItemImageFactory::imageForState",
                   qPrintable(QStringLiteral("Cannot return image for state: %1").arg(int(state))));
        return {};
    }
    const auto name = m_stateImages.constFind(int(state));
    return name == m_stateImages.constEnd() ? QImage() : imageNamed(*name);
}

QImage VeskStatusItemImageFactory::imageForIndeterminateProgressIdx(int index) const
{
    // Frames are numbered from 1 to 3; another index gives a null image.
    return imageNamed(QStringLiteral("menubar-progress-%1").arg(index));
}

QImage VeskStatusItemImageFactory::imageProgressMask() const
{
    return imageNamed(QStringLiteral("menubar-progress-mask"));
}

QImage VeskStatusItemImageFactory::imageNamed(const QString& name) const
{
    if (!name.startsWith(ImagePrefix))
        return {};
    const QString kind = name.mid(ImagePrefix.size());
    QImage image = blankImage();
    QPainter painter(&image);
    const QRectF markRect(3, 3, 16, 16);
    if (kind == QLatin1String("default")) {
        drawMark(painter, markRect, foreground());
    } else if (kind == QLatin1String("error")) {
        drawMark(painter, markRect, foreground());
        drawBadge(painter, ErrorRed);
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(16.5, 13.5), QPointF(16.5, 17));
        painter.drawPoint(QPointF(16.5, 19.3));
    } else if (kind == QLatin1String("success")) {
        drawMark(painter, markRect, foreground());
        drawBadge(painter, SuccessGreen);
        painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(13.8, 16.5), QPointF(15.8, 18.5), QPointF(19.2, 14.2)}));
    } else if (kind == QLatin1String("unreachable")) {
        // Only the mark is faded; opacity goes back to 1 so that the stroke across it is drawn in
        // full.
        painter.setOpacity(0.45);
        drawMark(painter, markRect, foreground());
        painter.setOpacity(1);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(foreground(), 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(2, 2), QPointF(20, 20));
    } else if (kind == QLatin1String("notification")) {
        drawMark(painter, markRect, foreground());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(NoticeOrange);
        painter.drawEllipse(QRectF(14, 0, 8, 8));
    } else if (kind == QLatin1String("progress-empty")) {
        drawProgressMark(painter);
        // Only the outline: the fill shows through the inside.
        painter.setPen(QPen(m_selected ? QColor(Qt::white) : foreground(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half pixel shift gives (2.5, 15.5, 17, 5), which runs the one pixel pen through
        // pixel centres within BarOutline.
        painter.drawRect(QRectF(BarOutline).adjusted(0.5, 0.5, -0.5, -0.5));
    } else if (kind == QLatin1String("progress-fill")) {
        // A plain square of colour is enough, because the view stretches it to the filled length
        // and cuts it to the bar with the mask.
        image.fill(m_selected ? QColor(Qt::white) : Accent);
    } else if (kind == QLatin1String("progress-mask")) {
        // Only the opacity counts: the view keeps the fill where this is opaque and drops it
        // elsewhere.
        painter.fillRect(BarInside, Qt::black);
    } else if (kind.startsWith(QLatin1String("progress-"))) {
        bool ok = false;
        // Nine is the length of "progress-". The three named progress kinds have to be compared
        // before this branch, or they would fail the number check and come out null.
        const int frame = kind.mid(9).toInt(&ok);
        if (!ok || frame < 1 || frame > 3)
            return {};
        drawProgressMark(painter);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int dot = 1; dot <= 3; ++dot) {
            QColor color = foreground();
            color.setAlphaF(dot == frame ? 1.0 : 0.3);
            painter.setBrush(color);
            // The dots start at x 3.5, 9.5 and 15.5, and the one whose number equals the frame is
            // opaque.
            painter.drawEllipse(QRectF(3.5 + (dot - 1) * 6, 15.5, 4, 4));
        }
    } else {
        return {};
    }
    return image;
}
