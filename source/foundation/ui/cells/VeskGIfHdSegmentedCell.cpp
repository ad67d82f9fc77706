/*
 * Draws a segment of a picture-based switch: the segment's number picks an image name from one of
 * two lists, the image source turns the name into a picture, and that is painted over a grey area.
 * The mutex covers the two name lists, which drawing reads through the same locking getters that
 * callers use.
 */
#include "foundation/ui/cells/VeskGIfHdSegmentedCell.h"

#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QPainter>

VeskGIfHdSegmentedCell::VeskGIfHdSegmentedCell()
    : m_segmentImages{QStringLiteral("webcam_hd_off"), QStringLiteral("webcam_gif_off")},
      m_selectedSegmentImages{QStringLiteral("webcam_hd_on"), QStringLiteral("webcam_gif_on")},
      m_imageSource(&VeskButtonStyleHelper::bundleImageNamed)
{
}

QStringList VeskGIfHdSegmentedCell::segmentImages() const
{
    const QMutexLocker locker(&m_lock);
    return m_segmentImages;
}

void VeskGIfHdSegmentedCell::setSegmentImages(const QStringList& names)
{
    const QMutexLocker locker(&m_lock);
    m_segmentImages = names;
}

QStringList VeskGIfHdSegmentedCell::selectedSegmentImages() const
{
    const QMutexLocker locker(&m_lock);
    return m_selectedSegmentImages;
}

void VeskGIfHdSegmentedCell::setSelectedSegmentImages(const QStringList& names)
{
    const QMutexLocker locker(&m_lock);
    m_selectedSegmentImages = names;
}

QRectF VeskGIfHdSegmentedCell::drawingFrame(const QRectF& frame)
{
    // The 15 added to the height is 7 above plus 8 below: a 40 by 20 frame at (10, 10) becomes 42
    // by 35 at (9, 3).
    return QRectF(frame.x() - 1, frame.y() - 7, frame.width() + 2, frame.height() + 15);
}

QString VeskGIfHdSegmentedCell::imageNameForSegment(int segment, int selectedSegment) const
{
    // The getter returns a copy taken under the lock, so the bounds check and the lookup below see
    // the same list even if a setter runs in between.
    const QStringList names = segment == selectedSegment ? selectedSegmentImages() : segmentImages();
    return segment >= 0 && segment < names.size() ? names.at(segment) : QString();
}

void VeskGIfHdSegmentedCell::drawSegment(QPainter& painter, int segment, const QRectF& frame,
                                         int selectedSegment) const
{
    const QRectF area = drawingFrame(frame);
    painter.fillRect(area, Zovodazarize::controlsGrayColorWithAlpha(1));
    const QString name = imageNameForSegment(segment, selectedSegment);
    // An empty name or an unset source gives a null image, which leaves the segment plain grey.
    const QImage image = name.isEmpty() || !m_imageSource ? QImage() : m_imageSource(name);
    if (image.isNull())
        return;
    // Size in points, not pixels: a picture 40 pixels wide with a pixel ratio of 2 covers 20.
    const QSizeF size = image.deviceIndependentSize();
    const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.drawImage(target, image);
}
