/*
 * Holds the picture being annotated together with its size in points, scale and shadow flag, and
 * turns it into crops, flattened bitmaps and archives. Changes of picture or size go through
 * replacePicture(), which discards what was derived from the old one. Pixels are stored top-down
 * while rectangles and drawing steps use points with y up, so the cropping and drawing methods
 * flip between the two. PNG bytes that produced the picture are kept beside it and written back
 * unchanged for as long as the picture's cache key matches.
 */
#include "annotate/graphics/Image.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "foundation/ui/images/ImageFilters.h"
#include "foundation/ui/images/ImageOperations.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

Image::Image(QObject* parent) : QObject(parent) {}

Image::Image(const QImage& image, QObject* parent) : QObject(parent)
{
    m_image = image;
    m_size = image.deviceIndependentSize();
    // Needs m_size to be set already. An image 200 pixels wide with a device pixel ratio of 2 is
    // 100 points wide and gives 200 * 72 / 100 = 144.
    m_ppi = pointsPerInchForImage(image, m_size);
    Log::info(QStringLiteral("[annotate > image] PPI: %1").arg(m_ppi));
}

std::unique_ptr<Image> Image::initWithData(const QByteArray& data)
{
    return decode(data, QByteArray(), false);
}

std::unique_ptr<Image> Image::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // The reader of a file takes its name's suffix as the first guess of its format.
    return decode(file.readAll(), QFileInfo(path).suffix().toLatin1(), true);
}

std::unique_ptr<Image> Image::decode(const QByteArray& data, const QByteArray& format, bool autoTransform)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // The format is only a hint; which format was really read is asked from the reader after
    // decoding.
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(autoTransform);
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return nullptr;
    auto result = std::make_unique<Image>(image);
    // Only bytes that decode to this very picture stand in for it.
    if (reader.format() == "png" && reader.transformation() == QImageIOHandler::TransformationNone)
        result->keepPng(data);
    return result;
}

void Image::keepPng(const QByteArray& png)
{
    m_png = png;
    // Ties the bytes to the picture held now, so this has to run after m_image is set. The key
    // changes once the image is modified or replaced by another, which marks the bytes as stale.
    m_pngKey = m_image.cacheKey();
}

double Image::pointsPerInchForImage(const QImage& image, const QSizeF& pointSize)
{
    const double pixelsWide = image.isNull() ? 0 : image.width();
    if (pointSize.width() <= 0 || pixelsWide <= 0)
        return 72.0;
    return pixelsWide * 72.0 / pointSize.width();
}

void Image::setImage(const QImage& image)
{
    replacePicture(image, image.deviceIndependentSize(), true);
}

void Image::setImage(const QImage& image, const QSizeF& pointSize)
{
    replacePicture(image, pointSize, true);
}

void Image::replacePicture(const QImage& image, const QSizeF& size, bool announce)
{
    // Shared copies, so that listeners of imageChanged still get the former picture and size after
    // the members are overwritten.
    const QImage oldImage = m_image;
    const QSizeF oldSize = m_size;
    m_image = image;
    m_size = size;
    // Cleared even when only the size changes, because the pixelation strength is derived from
    // m_size.
    m_pixelated = QImage();
    if (m_pngKey != image.cacheKey())
        m_png.clear();
    // Keys identify image data and not its content: another image with equal pixels is still
    // announced.
    if (announce && (oldImage.cacheKey() != image.cacheKey() || oldSize != size))
        emit imageChanged(oldImage, oldSize);
}

void Image::setHasShadow(bool hasShadow)
{
    m_hasShadow = hasShadow;
}

void Image::setScale(int scale)
{
    const int old = m_scale;
    // The divisions by 100 are single precision, so 100 → 50 → 100 lands on the
    // first size again.
    const float oldFactor = static_cast<float>(old) / 100.0f;
    const float newFactor = static_cast<float>(scale) / 100.0f;
    const QSizeF size((m_size.width() / oldFactor) * newFactor, (m_size.height() / oldFactor) * newFactor);
    // Not announced as a new picture: listeners learn of a different scale through scaleChanged.
    // The pixels stay as they are and only the size in points changes, from 200 wide at 100 to 100
    // wide at 50.
    replacePicture(m_image, size, false);
    m_scale = scale;
    if (old != scale)
        emit scaleChanged(old);
    NotificationCenter::defaultCenter().post(ScaleChangedNotification, QVariant::fromValue<QObject*>(this));
}

QImage Image::pixelatedImage()
{
    if (m_pixelated.isNull() && !m_image.isNull()) {
        // The strength follows the longer side, so a picture of 1500 by 900 points gets a
        // multiplier of 2.
        const double multiplier = std::max(m_size.width(), m_size.height()) / 750.0;
        QImage source = m_image;
        source.setDevicePixelRatio(m_size.width() > 0 ? m_image.width() / m_size.width() : 1.0);
        m_pixelated = ImageOperations::pixelateImage(source, multiplier);
    }
    return m_pixelated;
}

QImage Image::newPicture(const QSizeF& pointSize) const
{
    const double a = pixelsPerPoint();
    // Rounded to whole pixels and kept to at least one, so that a sliver of a rectangle still
    // gives a usable image.
    QImage picture(std::max(1, int(std::lround(pointSize.width() * a))),
                   std::max(1, int(std::lround(pointSize.height() * a))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    return picture;
}

void Image::afterCrop()
{
    m_hasShadow = false;
    const int old = m_scale;
    // The size in points that the crop has just set becomes the new 100 percent. Were the old
    // scale kept, the next setScale() would divide the new size by a factor it was never
    // multiplied with.
    m_scale = 100;
    if (old != 100)
        emit scaleChanged(old);
    NotificationCenter::defaultCenter().post(ScaleChangedNotification, QVariant::fromValue<QObject*>(this));
}

QImage Image::cropToRect(const QRectF& rect)
{
    if (m_image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return {};
    const double ax = m_image.width() / m_size.width();
    const double ay = m_image.height() / m_size.height();
    QImage picture = newPicture(rect.size());
    {
        QPainter painter(&picture);
        // Source copies alpha as it is instead of blending with the transparent background.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The rectangle is y-up; the pixels are top-down.
        const QRectF source(rect.x() * ax, (m_size.height() - rect.bottom()) * ay, rect.width() * ax,
                            rect.height() * ay);
        // bottom() is the larger y, thus the upper edge here. For 200 by 100 pixels at 100 by 50
        // points, the rectangle (10, 5, 40, 20) reads from x 20 and y (50 - 25) * 2 = 50, taking
        // 80 by 40 pixels.
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size())), m_image, source);
    }
    setImage(picture, rect.size());
    afterCrop();
    return picture;
}

QImage Image::cropToRectResizing(const QRectF& rect, const QPointF& point)
{
    if (m_image.isNull() || rect.width() <= 0 || rect.height() <= 0)
        return {};
    const double a = pixelsPerPoint();
    QImage picture = newPicture(rect.size());
    {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QPointF origin = point - rect.topLeft();
        // `point` is where the old picture's lower left corner goes, in the coordinates of `rect`.
        // With a picture of 100 by 50 points, the rectangle (-10, -10, 120, 70), a point of (0, 0)
        // and 2 pixels per point, the picture lands at (20, 20) in a 240 by 140 canvas; what it
        // doesn't cover stays transparent.
        const QRectF target(origin.x() * a, (rect.height() - origin.y() - m_size.height()) * a,
                            m_size.width() * a, m_size.height() * a);
        painter.drawImage(target, m_image);
    }
    setImage(picture, rect.size());
    afterCrop();
    return picture;
}

QImage Image::autoScaledBitmapRepWithBlock(const DrawingStep& step) const
{
    if (m_image.isNull() || m_size.isEmpty())
        return {};
    const double a = pixelsPerPoint();
    // Room for the shadow on every side: at 2 pixels per point a picture of 100 by 50 points gets
    // 8 pixels all round, hence a bitmap of 216 by 116.
    const double m = m_hasShadow ? 4.0 * a : 0.0;
    const double w = m_size.width();
    const double h = m_size.height();
    const int pixelsWide = static_cast<int>(2 * m + a * w);
    const int pixelsHigh = static_cast<int>(2 * m + a * h);
    if (pixelsWide <= 0 || pixelsHigh <= 0)
        return {};
    QImage bitmap(pixelsWide, pixelsHigh, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::transparent);
    const QRectF pictureRect(m, m, a * w, a * h);
    if (m_hasShadow) {
        // A black silhouette at 70 % blurred by 4 points all round, under the picture.
        QImage silhouette(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
        silhouette.fill(Qt::transparent);
        {
            QPainter painter(&silhouette);
            painter.drawImage(pictureRect, m_image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(silhouette.rect(), QColor::fromRgbF(0, 0, 0, 0.7));
        }
        // The silhouette's painter has ended by now, so the blur reads finished pixels. The
        // deviation is 2 points, half of the margin.
        silhouette = ImageFilters::gaussianBlurred(silhouette, 2.0 * a);
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, silhouette);
    }
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(pictureRect, m_image);
        if (step) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Puts the origin at the picture's lower left corner, inside the shadow margin, with y
            // up and one unit per point, so the step draws in the same coordinates with or without
            // a shadow.
            painter.translate(m, m + a * h);
            painter.scale(a, -a);
            step(painter);
        }
    }
    // Pictures that name another colour space are converted to sRGB; those that
    // name none are taken to be sRGB already.
    if (m_image.colorSpace().isValid() && m_image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        // Setting the space only labels the pixels; the conversion after it changes their values.
        bitmap.setColorSpace(m_image.colorSpace());
        bitmap.convertToColorSpace(QColorSpace::SRgb);
    }
    bitmap.setDevicePixelRatio(a);
    return bitmap;
}

void Image::drawOnFrame(QImage& frame, const DrawingStep& step) const
{
    if (!step || m_size.isEmpty())
        return;
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each axis has its own factor, so the drawing spans the whole frame even when its proportions
    // differ slightly from the picture's, as rounding to whole pixels can cause.
    const double ax = frame.width() / m_size.width();
    const double ay = frame.height() / m_size.height();
    painter.translate(0, frame.height());
    painter.scale(ax, -ay);
    step(painter);
}

void Image::encodeWithArchiver(KeyedArchiver& archiver) const
{
    // The picture's own PNG bytes when it is still the picture they hold.
    QByteArray png;
    // Reusing the bytes avoids encoding again. Sizes that are not finite or fall below one point
    // take the rasterizing path instead.
    if (!m_png.isEmpty() && m_image.cacheKey() == m_pngKey && std::isfinite(m_size.width()) &&
        std::isfinite(m_size.height()) && m_size.width() >= 1 && m_size.height() >= 1)
        png = m_png;
    if (png.isEmpty()) {
        QImage raster = m_image;
        if (!raster.isNull() && m_size.width() > 0)
            raster.setDevicePixelRatio(m_image.width() / m_size.width());
        raster = ImageOperations::rasterizedBitmapRep(raster);
        if (!raster.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            raster.save(&buffer, "PNG");
        }
    }
    // Without any picture data the image keys are left out, while the remaining settings are still
    // written.
    if (!png.isEmpty()) {
        archiver.encodeData(QStringLiteral("imageData"), png);
        archiver.encodeSize(QStringLiteral("imageSize"), m_size);
    }
    archiver.encodeBool(QStringLiteral("hasShadow"), m_hasShadow);
    archiver.encodeInteger(QStringLiteral("scale"), m_scale);
    archiver.encodeFloat(QStringLiteral("PPI"), static_cast<float>(m_ppi));
}

std::unique_ptr<Image> Image::fromUnarchiver(const KeyedUnarchiver& unarchiver)
{
    auto image = std::make_unique<Image>();
    // A picture whose header claims more pixels than the bounds fails the
    // archive before its pixels are allocated; one that does not decode falls
    // back to the older "image" key. A PNG that decodes is kept as its own
    // bytes until the picture changes.
    QImage picture = unarchiver.decodeImageIfReadable(QStringLiteral("imageData")).value_or(QImage());
    QByteArray storedPng;
    if (!picture.isNull())
        storedPng = unarchiver.decodeData(QStringLiteral("imageData")).value_or(QByteArray());
    QSizeF size = picture.deviceIndependentSize();
    if (!picture.isNull()) {
        const auto stored = unarchiver.decodeSize(QStringLiteral("imageSize"));
        // A missing or empty stored size leaves the one that follows from the picture's own pixel
        // ratio.
        if (stored && stored->width() > 0 && stored->height() > 0)
            size = *stored;
    } else if (const auto fallback = unarchiver.decodeImage(QStringLiteral("image"))) {
        picture = *fallback;
        size = picture.deviceIndependentSize();
    }
    // Comes before keepPng(), which records the key of the picture set here.
    image->replacePicture(picture, picture.isNull() ? QSizeF() : size, false);
    if (!storedPng.isEmpty())
        image->keepPng(storedPng);
    image->m_hasShadow = unarchiver.decodeBool(QStringLiteral("hasShadow")).value_or(false);
    const auto scale = unarchiver.decodeNumber(QStringLiteral("scale"));
    // Assigned directly and not through setScale(), because the stored size already includes the
    // scale and would be scaled twice. A missing value, or one outside the accepted range, becomes
    // 100.
    image->m_scale = scale && *scale > 0 && *scale <= 100000 ? int(std::lround(*scale)) : 100;
    const auto ppi = unarchiver.decodeNumber(QStringLiteral("PPI"));
    image->m_ppi = ppi && *ppi > 0 ? *ppi : 72.0;
    // Asked after the last read, so that a failure in any of them discards the whole image.
    if (unarchiver.failed())
        return nullptr;
    return image;
}
