/*
 * Places a bitmap on the canvas, either a given picture or text rendered into one, as a box with
 * four corner handles. Moving and resizing work on the handles: each builds a new set and passes
 * it to setHandles, and handlesDidChange derives m_bounds from them, which drawing and hit testing
 * read. The two init methods depend on their order, since newEmojiContent asks for the natural
 * size and so needs the image, the emoji flag and the view to be in place. The y axis goes up, so
 * m_bounds.top() is the box's lower edge on screen.
 */
#include "annotate/graphics/VeskImage.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

// Shared by the four key lists below. The image is not among the keys, so replacing it is not
// reported through any of them.
const QStringList sizeAndHandles{Graphic::sizeKey, Graphic::handlesKey};

// Half-open: minimum edges inside, maximum edges outside.
bool pointInRect(const QPointF& point, const QRectF& rect)
{
    // QRectF::contains would count both edges. Here a point on an edge shared by two boxes belongs
    // to one of them, and an empty box contains nothing.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

} // namespace

VeskImage::VeskImage() = default;

void VeskImage::registerArchiveClass()
{
    static const bool registered =
        Graphic::registerArchivedClass(archiveName, [] { return std::make_unique<VeskImage>(); });
    Q_UNUSED(registered);
}

void VeskImage::initAtPointWithText(const QPointF& point, QWidget* window, const QString& text)
{
    initAtPoint(point, window);
    imageFromText(text);
    // Must be set before newEmojiContent, or the box would be sized from the rendered bitmap
    // instead of the fixed 50 × 50.
    m_isEmoji = true;
    newEmojiContent();
}

void VeskImage::initAtPointWithImage(const QPointF& point, QWidget* window, const QImage& image,
                                     QWidget* view)
{
    initAtPoint(point, window);
    m_contentView = view;
    setImage(image);
    newEmojiContent();
}

QSizeF VeskImage::getNormalSize(const QSizeF& imageSize, const QWidget* view)
{
    return getNormalSize(imageSize, view ? QSizeF(view->size()) : QSizeF());
}

QSizeF VeskImage::getNormalSize(const QSizeF& imageSize, const QSizeF& viewSize)
{
    double limit = std::min(viewSize.width(), viewSize.height());
    // Without a view the size is invalid (-1 × -1), and a limit of -1 would give negative sizes;
    // with 0, a picture that has pixels gets a size of 0 × 0.
    if (viewSize.isEmpty())
        limit = 0;
    const double w = imageSize.width();
    const double h = imageSize.height();
    // A 1000 × 500 picture on an 800 × 600 view exceeds the limit of 600, which becomes 480, and
    // gets 480 × 240. The divisor is the longer side, which is above a limit of at least 0 here,
    // so it cannot be zero.
    if (h > limit || w > limit) {
        limit *= 0.8;
        if (w > h)
            return QSizeF(limit, h * limit / w);
        return QSizeF(w * limit / h, limit);
    }
    return imageSize;
}

QSizeF VeskImage::naturalSizeForTextContainerWidth() const
{
    if (m_isEmoji)
        return QSizeF(50, 50);
    // The editor's canvas is magnified: its size in points is the window's answer.
    if (m_contentView && m_contentView == canvasView())
        return getNormalSize(m_imageSize, canvasSize());
    return getNormalSize(m_imageSize, m_contentView.data());
}

void VeskImage::newEmojiContent()
{
    const QSizeF natural = naturalSizeForTextContainerWidth();
    undoRegistrationForHandlesChangeDisabled(true);
    // Goes up by half the height because the sizing that follows keeps the top edge and grows the
    // box downwards: at a height of 50 a box starting on the point is lifted by 25 and ends up
    // reaching 25 to either side of it.
    translateWithDelta(QPointF(-5, natural.height() / 2), QPointF());
    undoRegistrationForHandlesChangeDisabled(false);
    setSizeToMatchContents();
}

void VeskImage::setSizeToMatchContents()
{
    const QSizeF natural = naturalSizeForTextContainerWidth();
    undoRegistrationForHandlesChangeDisabled(true);
    // Handle 1 is the bottom right corner, so the top left one stays put. Growing downwards is a
    // negative y: from an empty box to 50 × 50 the delta is (50, -50).
    resizeByMovingHandle(
        1, QPointF(natural.width() - m_bounds.width(), -(natural.height() - m_bounds.height())), QPointF());
    undoRegistrationForHandlesChangeDisabled(false);
}

QSizeF VeskImage::heightForText(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void VeskImage::imageFromText(const QString& text)
{
    QFont font(QStringLiteral("Helvetica"));
    // Emoji the text face lacks come from the colour emoji face before any
    // monochrome fallback.
    font.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(140);
    const QSizeF size = heightForText(text, font);
    // At least 1, so that the picture is valid. The side comes from the line's height alone; text
    // wider than that is centred all the same and cut off at both ends.
    const int side = std::max(1, int(std::ceil(size.height())));
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // The position is that of the baseline, so the ascent puts the top of the line at the
        // picture's upper edge.
        painter.drawText(QPointF((side - size.width()) / 2, metrics.ascent()), text);
    }
    setImage(picture);
}

QImage VeskImage::imageResize(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return {};
    const int w = int(std::lround(size.width()));
    const int h = int(std::lround(size.height()));
    // A side that rounds to 0 still gets one pixel, because an image without pixels would be null;
    // nothing is drawn into it then.
    QImage result(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (w > 0 && h > 0) {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(0, 0, w, h), image);
    }
    return result;
}

void VeskImage::undoRegistrationForHandlesChangeDisabled(bool disabled)
{
    const QStringList keys = keysForValuesToObserveForUndo();
    m_handlesBeingChangedToMatchContents = disabled;
    announceUndoKeysChange(keys);
}

void VeskImage::setImage(const QImage& image)
{
    m_image = image;
    // Pixels divided by the device pixel ratio: 200 × 100 pixels at a ratio of 2 count as 100 ×
    // 50. The box keeps its size until it is resized.
    m_imageSize = image.deviceIndependentSize();
}

// ---- Archive

void VeskImage::encodeWithArchiver(KeyedArchiver& archiver) const
{
    Graphic::encodeWithArchiver(archiver);
    archiver.encodeImage(imageKey, m_image);
}

bool VeskImage::decodeWithUnarchiver(const KeyedUnarchiver& unarchiver)
{
    if (!Graphic::decodeWithUnarchiver(unarchiver))
        return false;
    // When no image comes back the current one stays, and the answer rests on failed() alone.
    if (const auto image = unarchiver.decodeImage(imageKey))
        setImage(*image);
    return !unarchiver.failed();
}

// ---- Geometry

QStringList VeskImage::keyPathsForValuesAffectingDrawingContents() const
{
    return sizeAndHandles;
}

QStringList VeskImage::keyPathsForValuesAffectingDrawingBounds() const
{
    return sizeAndHandles;
}

QStringList VeskImage::keyPathsForSettableValues() const
{
    return sizeAndHandles;
}

QStringList VeskImage::keysForValuesToObserveForUndo() const
{
    return sizeAndHandles;
}

std::optional<QCursor> VeskImage::cursorForHandle(int handle) const
{
    // y goes up: handle 0 is the bottom-left corner, a "/" diagonal on screen.
    switch (handle) {
    case -1:
        return QCursor(Qt::OpenHandCursor);
    case 0:
    case 2:
        return QCursor(Qt::SizeBDiagCursor);
    case 1:
    case 3:
        return QCursor(Qt::SizeFDiagCursor);
    default:
        return std::nullopt;
    }
}

void VeskImage::handlesDidChange()
{
    const GraphicHandles& h = handles();
    // Handle 2 is not read, so whoever sets the handles must keep the four a rectangle.
    m_bounds = QRectF(h[0].x(), h[0].y(), h[1].x() - h[0].x(), h[3].y() - h[0].y());
}

int VeskImage::resizeByMovingHandle(int handle, const QPointF& delta, const QPointF&)
{
    const GraphicHandles& h = handles();
    double left = h[0].x();
    double right = h[1].x();
    double bottom = h[0].y();
    double top = h[3].y();
    if (handle == 0 || handle == 3)
        left += delta.x();
    if (handle == 1 || handle == 2)
        right += delta.x();
    if (handle == 2 || handle == 3)
        top += delta.y();
    if (handle == 0 || handle == 1)
        bottom += delta.y();
    // Dragged past the opposite edge, the edges trade places and the handle becomes its mirror
    // image: with left 10 and right 60, moving handle 1 by -80 gives -20 to 10 and handle 0. The
    // caller has to go on with the returned handle, or the next move would pull the wrong edge.
    if (left > right) {
        std::swap(left, right);
        static const int mirrored[] = {1, 0, 3, 2};
        if (handle >= 0 && handle < 4)
            handle = mirrored[handle];
    }
    if (bottom > top) {
        std::swap(bottom, top);
        static const int mirrored[] = {3, 2, 1, 0};
        if (handle >= 0 && handle < 4)
            handle = mirrored[handle];
    }
    // The width decides and the height follows from the picture's ratio: a 200 × 100 picture made
    // 80 wide becomes 40 high. The bottom is then counted down from the top, so the vertical part
    // of a lower handle's drag has no effect unless it crosses the top edge.
    const double width = right - left;
    const double height =
        m_imageSize.width() > 0 ? width * m_imageSize.height() / m_imageSize.width() : top - bottom;
    bottom = top - height;
    GraphicHandles next = h;
    next[0] = QPointF(left, bottom);
    next[1] = QPointF(right, bottom);
    next[2] = QPointF(left + width, top);
    next[3] = QPointF(left, top);
    setHandles(next);
    return handle;
}

void VeskImage::translateWithDelta(const QPointF& delta, const QPointF&)
{
    GraphicHandles next = handles();
    for (int i = 0; i < 4; ++i)
        next[i] += delta;
    setHandles(next);
}

QRectF VeskImage::drawingBounds() const
{
    QRectF bounds = m_bounds.adjusted(-7, -24, 7, 24);
    // Widens to the right only, the left edge stays: a box 50 wide has 64 with its margins and is
    // reported as 100.
    if (bounds.width() < 100)
        bounds.setWidth(100);
    return bounds;
}

void VeskImage::drawContents(QPainter& painter, QWidget*, bool, bool) const
{
    if (m_image.isNull() || m_bounds.width() <= 0 || m_bounds.height() <= 0)
        return;
    painter.save();
    // Pictures are stored top row first; the canvas's y goes up.
    painter.translate(m_bounds.left(), m_bounds.top() + m_bounds.height());
    // The origin now lies on the box's upper edge, and the flip makes the picture's rows run down
    // the screen from there.
    painter.scale(1, -1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, m_bounds.width(), m_bounds.height()), m_image);
    painter.restore();
}

void VeskImage::drawSelection(QPainter& painter, QWidget*) const
{
    painter.save();
    painter.setPen(QPen(QColor(25, 128, 239), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_bounds.translated(0.5, 0.5));
    painter.restore();
}

bool VeskImage::isContentsUnderPoint(const QPointF& point) const
{
    return pointInRect(point, m_bounds);
}

bool VeskImage::isContentsInRect(const QRectF& rect) const
{
    // An overlap is enough, the box need not lie inside; merely touching edges do not count.
    return rect.intersects(m_bounds);
}

QVariant VeskImage::valueForKey(const QString& key) const
{
    return Graphic::valueForKey(key);
}

bool VeskImage::setValueForKey(const QString& key, const QVariant& value)
{
    if (key == hasOutlineKey)
        return true; // accepted and ignored
    return Graphic::setValueForKey(key, value);
}
