/*
 * Looks up bundled SVG artwork by name and hands it out as an icon, a double-resolution image or
 * its declared size.
 */
#include "annotate/controls/AnnotateImages.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace {

QString pathFor(const QString& name)
{
    return QStringLiteral(":/annotate/tools/%1.svg").arg(name);
}

} // namespace

QIcon AnnotateImages::icon(const QString& name)
{
    const QString path = pathFor(name);
    // QIcon loads its file on demand, so a missing one is caught here.
    if (!QFile::exists(path))
        return {};
    return QIcon(path);
}

QImage AnnotateImages::image(const QString& name, const QSize& pointSize)
{
    const QIcon found = icon(name);
    if (found.isNull() || pointSize.isEmpty())
        return {};
    QImage image = found.pixmap(pointSize * 2).toImage();
    // For 16 by 16 points, 32 by 32 is requested; the ratio of 2 maps it back to 16.
    image.setDevicePixelRatio(2.0);
    image.setText(QStringLiteral("name"), name);
    return image;
}

QSize AnnotateImages::naturalSize(const QString& name)
{
    QImageReader reader(pathFor(name));
    return reader.canRead() ? reader.size() : QSize();
}
