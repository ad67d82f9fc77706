/*
 * Finds the picture for an asset name and puts it into a label, scaled and optionally tinted. A
 * bundled file comes first, then a drawing made here, and a name that has neither gives a null
 * image. show() calls named(), which falls back to drawnGlyph(), and that chooses between the
 * drawn bell and a text symbol from glyphFor(). Pictures are scaled to the label's current size,
 * so the label needs its final geometry before show() is called.
 */
#include "mainwindow/actions/ActionImages.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ActionImages {

namespace {
// Symbols drawn in place of the pictures the bundle does not carry.
QString glyphFor(QString name)
{
    // Names with this suffix share the symbol of the plain name: "record_mm" is looked up as
    // "record".
    if (name.endsWith(QLatin1String("_mm")))
        name.chop(3);
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("record"), QStringLiteral("\u25C9")},
        {QStringLiteral("screenshot"), QStringLiteral("\u2B1A")},
        {QStringLiteral("gif"), QStringLiteral("GIF")},
        {QStringLiteral("annotate"), QStringLiteral("\u270E")},
        {QStringLiteral("scrollingss"), QStringLiteral("\u21F5")},
        {QStringLiteral("upload"), QStringLiteral("\u21EA")},
        {QStringLiteral("fullscreenshot"), QStringLiteral("\u26F6")},
        {QStringLiteral("delayed"), QStringLiteral("\u23F1")},
        {QStringLiteral("cameraonly"), QStringLiteral("\u25A3")},
        {QStringLiteral("uploadclipboard"), QStringLiteral("\u2398")},
        {QStringLiteral("capturewindow"), QStringLiteral("\u2750")},
        {QStringLiteral("previousarea"), QStringLiteral("\u27F2")},
        {QStringLiteral("requestVideo"), QStringLiteral("\u2709")},
        {QStringLiteral("pellmar_more"), QStringLiteral("\u22EF")},
        {QStringLiteral("more_settings"), QStringLiteral("\u2699")},
        {QStringLiteral("pellmar_bell"), QStringLiteral("\u237E")},
        {QStringLiteral("pellmar_bell_active"), QStringLiteral("\u237E")},
        {QStringLiteral("AchievementProgressCup"), QStringLiteral("\u2606")},
        {QStringLiteral("webApp"), QStringLiteral("\u2197")},
        {QStringLiteral("moreOptions"), QStringLiteral("\u2630")},
        {QStringLiteral("favorites"), QStringLiteral("\u2605")},
        {QStringLiteral("collections"), QStringLiteral("\u25A4")},
    };
    // The prefix has 19 characters, so a size of 20 means exactly one more: "AchievementProgress3"
    // gives "3/6". "AchievementProgressCup" is longer and goes on to the table.
    if (name.startsWith(QLatin1String("AchievementProgress")) && name.size() == 20)
        return name.right(1) + QStringLiteral("/6");
    // An unknown name gives an empty string, which drawnGlyph() turns into a null image.
    return glyphs.value(name);
}

QImage drawnBell(bool active)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1E, 0x29, 0x3B), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath bell;
    // The outline runs along the rim from left to right, up the right side, over the dome and down
    // to its start. No brush is set yet, so it stays unfilled.
    bell.moveTo(14, 46);
    bell.lineTo(50, 46);
    bell.cubicTo(44, 40, 46, 32, 46, 26);
    bell.cubicTo(46, 10, 18, 10, 18, 26);
    bell.cubicTo(18, 32, 20, 40, 14, 46);
    painter.drawPath(bell);
    painter.drawLine(QPointF(28, 53), QPointF(36, 53));
    if (active) {
        painter.setBrush(QColor(0xE8, 0x10, 0x6A));
        // Without this the dot would get the bell's thick dark outline.
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(42, 4, 16, 16));
    }
    return image;
}

QImage drawnGlyph(const QString& name)
{
    if (name.startsWith(QLatin1String("pellmar_bell")))
        return drawnBell(name.endsWith(QLatin1String("_active")));
    const QString glyph = glyphFor(name);
    if (glyph.isEmpty())
        return {};
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = painter.font();
    // Texts of several characters, such as "GIF" or "3/6", get half the size of a single symbol so
    // that they fit the 64 pixel width; bold keeps them readable.
    font.setPixelSize(glyph.size() > 1 ? 22 : 44);
    font.setBold(glyph.size() > 1);
    painter.setFont(font);
    painter.setPen(QColor(0x1E, 0x29, 0x3B));
    painter.drawText(image.rect(), Qt::AlignCenter, glyph);
    if (name == QLatin1String("pellmar_bell_active")) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xE8, 0x10, 0x6A));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(44, 6, 14, 14));
    }
    return image;
}
} // namespace

QImage named(const QString& name)
{
    if (name.isEmpty())
        return {};
    // The order matters: with both files present the SVG wins.
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path))
            return QImage(path);
    }
    return drawnGlyph(name);
}

void show(QLabel* label, const QString& name, const QColor& tint)
{
    // Name and tint are stored before the lookup, so the label carries them even when no image is
    // found.
    label->setProperty("imageName", name);
    label->setProperty("imageTint", tint);
    QImage image = named(name);
    if (image.isNull()) {
        // Clearing removes the previous picture, which would otherwise stay under the new name.
        label->clear();
        return;
    }
    if (tint.isValid()) {
        // The painter needs a format it can draw on and that has an alpha channel; a loaded file
        // may have neither.
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // SourceIn keeps the alpha of the image and replaces its colour, so the picture becomes a
        // silhouette in the tint: transparent pixels stay transparent and soft edges stay soft.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    label->setPixmap(
        QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace ActionImages
