#include "foundation/ui/images/VectorPictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QImageReader>

QImage VectorPictures::image(const QString& path, const QSize& size, qreal ratio)
{
    QImageReader reader(path);
    QSize pixels = reader.size();
    if (pixels.isNull())
        return {};
    // As QIcon: drawn at the asked size times the ratio, or at the asked size
    // and marked 1 at a ratio of 1 or below; one side always fills the size,
    // so the pixmap's ratio is the one asked for.
    const bool scaled = ratio > 1;
    pixels.scale(scaled ? size * ratio : size, Qt::KeepAspectRatio);
    if (pixels.isEmpty())
        return {};
    reader.setScaledSize(pixels);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(scaled ? ratio : 1);
    return image;
}

QPixmap VectorPictures::pixmap(const QString& path, const QSize& size, qreal devicePixelRatio)
{
    if (devicePixelRatio < 0)
        devicePixelRatio = qApp->devicePixelRatio();
    static QHash<QString, QPixmap> pictures;
    const QString key =
        QStringLiteral("%1 %2x%3@%4").arg(path).arg(size.width()).arg(size.height()).arg(devicePixelRatio);
    auto found = pictures.constFind(key);
    if (found == pictures.cend())
        found = pictures.insert(key, QPixmap::fromImage(image(path, size, devicePixelRatio)));
    return *found;
}
