/*
 * Draws small icons with vector strokes on a transparent square, choosing the drawing by name, and
 * stamps the name into the image as text. Small helpers draw shapes that several icons share, such
 * as a camera with a slash or a badge on top. Recolouring copies the stamp to its result, so a
 * name can be read back from either kind of image. The button factory builds on the same lookup.
 */
#include "recordings/panels/RecordingPanelImages.h"

#include "foundation/ui/controls/VeskHoverButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Pixels per point: 16 points give an image of 32 by 32 pixels.
constexpr int Scale = 2;
const QString NameKey = QStringLiteral("name");

void drawCamera(QPainter& p)
{
    p.drawRoundedRect(QRectF(1.5, 4.5, 9.5, 7), 1.5, 1.5);
    QPainterPath lens;
    lens.moveTo(11, 7);
    lens.lineTo(14.5, 5);
    lens.lineTo(14.5, 11);
    lens.lineTo(11, 9);
    lens.closeSubpath();
    p.drawPath(lens);
}

void drawMicrophone(QPainter& p)
{
    p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
    QPainterPath stand;
    stand.moveTo(3.5, 7.5);
    stand.cubicTo(3.5, 12.5, 12.5, 12.5, 12.5, 7.5);
    p.drawPath(stand);
    p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
}

void drawSlash(QPainter& p)
{
    p.drawLine(QPointF(2, 14), QPointF(14, 2));
}

// Sets its own pen and brush between save and restore, so the painter leaves with the settings it
// came with. It is drawn after the main shape because its filled disc has to cover the lines
// beneath.
void drawBadge(QPainter& p)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEC, 0x96, 0x00));
    p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(12.5, 10.8), QPointF(12.5, 13));
    p.drawPoint(QPointF(12.5, 14.3));
    p.restore();
}

void drawLevel(QPainter& p, int level)
{
    drawMicrophone(p);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2F, 0xA5, 0x80));
    // The filled part grows upwards from the bottom of the microphone body at y 9.5, whose height
    // is 8. Level 1 gives a height of 1.6 from y 7.9, level 3 gives 4.8 from y 4.7, and level 5
    // fills the body from y 1.5.
    const qreal fill = 8.0 * level / 5.0;
    p.drawRoundedRect(QRectF(5.5, 9.5 - fill, 5, fill), 2, 2);
    p.restore();
}

} // namespace

QImage RecordingPanelImages::image(const QString& name)
{
    QImage image(PointSize * Scale, PointSize * Scale, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is opened: it makes the painter work in points, so the shapes
    // below use coordinates from 0 to 16 while 32 pixels are filled.
    image.setDevicePixelRatio(Scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x1F, 0x2A, 0x3A);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);

    if (name == QLatin1String("pellmar_record")) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(3, 3, 10, 10));
    } else if (name == QLatin1String("pellmar_stop")) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 4, 8, 8), 1.5, 1.5);
    } else if (name == QLatin1String("Permission Granted")) {
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3.5, 8.5), QPointF(6.5, 11.5), QPointF(12.5, 4.5)}));
    } else if (name == QLatin1String("pellmar_cam")) {
        drawCamera(p);
    } else if (name == QLatin1String("pellmar_cam_disabled")) {
        drawCamera(p);
        drawSlash(p);
    } else if (name == QLatin1String("pellmar_cam_permission")) {
        drawCamera(p);
        drawBadge(p);
    } else if (name == QLatin1String("pellmar_mic")) {
        drawMicrophone(p);
    } else if (name == QLatin1String("pellmar_mic_disabled")) {
        drawMicrophone(p);
        drawSlash(p);
    } else if (name == QLatin1String("pellmar_mic_permission")) {
        drawMicrophone(p);
        drawBadge(p);
    } else if (name.startsWith(QLatin1String("mic_audio_")) && name.endsWith(QLatin1String("_level")) &&
               name.size() == 17 && name.at(10) >= QLatin1Char('1') && name.at(10) <= QLatin1Char('5')) {
        // The length of 17 is 10 characters of prefix, one digit and 6 of suffix, so the digit
        // sits at index 10. "mic_audio_3_level" gives 3, while a level of 0, 6 or 10 fails the
        // test and ends as an unknown name.
        drawLevel(p, name.at(10).digitValue());
    } else if (name == QLatin1String("pellmar_annotate")) {
        QPainterPath pen;
        pen.moveTo(3, 13);
        pen.lineTo(4, 10);
        pen.lineTo(11, 3);
        pen.lineTo(13, 5);
        pen.lineTo(6, 12);
        pen.closeSubpath();
        p.drawPath(pen);
    } else if (name == QLatin1String("pellmar_notes")) {
        p.drawRoundedRect(QRectF(3, 2, 10, 12), 1.5, 1.5);
        for (qreal y : {5.5, 8.0, 10.5})
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    } else if (name == QLatin1String("pellmar_pause")) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(4, 3, 3, 10), 1, 1);
        p.drawRoundedRect(QRectF(9, 3, 3, 10), 1, 1);
    } else if (name == QLatin1String("pellmar_restart")) {
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
        // starts at the top and runs 270 degrees to the right-hand side, leaving the upper right
        // quarter open; the polyline bends at (8, 3), where the arc starts.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.drawPolyline(QPolygonF({QPointF(8, 1.5), QPointF(8, 3), QPointF(10, 3.5)}));
    } else if (name == QLatin1String("pellmar_close")) {
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    } else if (name == QLatin1String("device_settings")) {
        // Three sliders, each with its knob: a device's settings.
        const QList<QPair<qreal, qreal>> sliders = {{4.0, 10.5}, {8.0, 5.5}, {12.0, 9.0}};
        for (const auto& [y, knob] : sliders) {
            p.drawLine(QPointF(2.5, y), QPointF(13.5, y));
            // The white fill hides the slider's line behind its knob, so the line has to be drawn
            // first.
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(knob, y), 1.6, 1.6);
        }
    } else if (name == QLatin1String("pellmar_handle")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8C, 0x9A, 0xAE));
        for (qreal x : {6.0, 10.0})
            for (qreal y : {4.0, 8.0, 12.0})
                p.drawEllipse(QPointF(x, y), 1.1, 1.1);
    } else {
        return {};
    }
    // Painting ends before the image is stamped and handed out.
    p.end();
    image.setText(NameKey, name);
    return image;
}

QString RecordingPanelImages::nameOf(const QImage& image)
{
    return image.isNull() ? QString() : image.text(NameKey);
}

QImage RecordingPanelImages::tinted(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&result);
    // SourceIn replaces the colour of each pixel and scales the new colour by the alpha already
    // there, so transparent areas stay transparent. Details drawn in several colours merge into
    // one. The caller's image is not changed, since painting detaches the copy.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), result.deviceIndependentSize()), colour);
    p.end();
    result.setText(NameKey, nameOf(image));
    return result;
}

VeskHoverButton* RecordingPanelImages::barButton(QWidget* parent, const QString& name, const QString& image,
                                                 const QString& tip)
{
    // The button belongs to the given parent once setParent has run. An empty or unknown image
    // name yields a null image, which is how a button without a picture of its own is made. The
    // parameter named image hides the function of that name, hence the qualified call.
    auto* button = new VeskHoverButton;
    button->setObjectName(name);
    button->setImage(RecordingPanelImages::image(image));
    button->setToolTip(tip);
    button->setFixedSize(30, 30);
    button->setCornerRadius(8);
    button->setBackHoverColor(QColor(0x80, 0x80, 0x80, 60));
    button->setFocusPolicy(Qt::NoFocus);
    button->setParent(parent);
    return button;
}
