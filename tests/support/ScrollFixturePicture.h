#pragma once

// The tall numbered picture of the scrolling-capture fixtures: every row has
// a colour of its own (it encodes the row), with a number every 100 rows.

#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>

inline QImage scrollFixturePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb colour = qRgb(y & 0xff, (y >> 8) & 0xff, 128 + (y % 7) * 16);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + width, colour);
    }
    QPainter painter(&image);
    painter.setPen(Qt::white);
    for (int y = 0; y < height; y += 100)
        painter.drawText(QRect(8, y, 120, 24), Qt::AlignLeft | Qt::AlignVCenter, QString::number(y / 100));
    return image;
}
