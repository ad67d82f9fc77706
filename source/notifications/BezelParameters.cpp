/*
 * Supplies the values behind a bezel notice: display time in seconds, panel sizes, default fonts
 * and colours, and the ready-made notice for a paused recording with its drawn icon.
 */
#include "notifications/BezelParameters.h"

#include <QFontDatabase>
#include <QPainter>

#include <limits>

double BezelTimeToLive::seconds() const
{
    switch (kind) {
    case Kind::exactly:
        return exactSeconds;
    case Kind::shortTime:
        return 2.0;
    case Kind::longTime:
        return 6.0;
    case Kind::forEver:
        break;
    }
    // Infinity has no integer form, so a caller must test for it before turning the result into a
    // timer interval.
    return std::numeric_limits<double>::infinity();
}

QSizeF BezelParameters::sizeOf(BezelSize size)
{
    return size == BezelSize::normal ? QSizeF(200, 200) : QSizeF(380, 140);
}

QFont BezelParameters::defaultMessageFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(24);
    font.setWeight(QFont::Medium);
    return font;
}

QFont BezelParameters::defaultSubtitleFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(14);
    font.setWeight(QFont::Normal);
    return font;
}

QColor BezelParameters::defaultTextColor()
{
    // Alpha is given in 0 to 255 here: 0.8 * 255 = 204.
    return QColor(13, 15, 26, qRound(0.8 * 255));
}

QColor BezelParameters::colorFromInteger(quint32 rgb)
{
    // Bits above the lowest 24 are ignored: 0xFF8000 gives red 255, green 128, blue 0.
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

BezelParameters BezelParameters::recordingPaused(bool darkMode)
{
    BezelParameters parameters;
    parameters.messageText = QStringLiteral("Recording paused");
    parameters.messageSubtitle = QStringLiteral("");
    parameters.icon = recordingPausedImage(darkMode);
    parameters.location = BezelLocation::center;
    parameters.size = BezelSize::rectangle;
    parameters.timeToLive = BezelTimeToLive::exactly(3.0);
    parameters.messageLabelColor = darkMode ? Qt::white : Qt::black;
    parameters.messageSubtitleColor = parameters.messageLabelColor;
    return parameters;
}

QImage BezelParameters::recordingPausedImage(bool darkMode)
{
    // 100 points square: the rectangle notice fits it into its height (70
    // points), left of the message.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes below use a 64-unit grid, enlarged by 1.5625. The ring's 4-unit pen is centred on
    // its edge, so it covers 2 to 62 and is not clipped.
    painter.scale(100.0 / 64, 100.0 / 64);
    const QColor ink = darkMode ? Qt::white : Qt::black;
    painter.setPen(QPen(ink, 4));
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The bars span 22 to 29 and 35 to 42, which mirror each other about the centre at 32.
    painter.drawRoundedRect(QRectF(22, 19, 7, 26), 2, 2);
    painter.drawRoundedRect(QRectF(35, 19, 7, 26), 2, 2);
    return image;
}
