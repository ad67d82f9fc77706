/*
 * Paints the document's picture, magnified, and repaints when the picture or its scale changes.
 * Geometry is kept in document points with y up; only paintEvent turns it into widget coordinates.
 */
#include "annotate/canvas/AnnotateImageView.h"

#include "annotate/graphics/Image.h"

#include <QPainter>

AnnotateImageView::AnnotateImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AnnotateImageView::setImage(Image* image)
{
    // Without this the former picture would go on causing repaints, and setting the same one twice
    // would connect it twice.
    if (m_image)
        disconnect(m_image, nullptr, this, nullptr);
    m_image = image;
    if (image) {
        connect(image, &Image::imageChanged, this, qOverload<>(&QWidget::update));
        connect(image, &Image::scaleChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void AnnotateImageView::setPointGeometry(const QSizeF& frameSize, double magnification)
{
    m_frameSize = frameSize;
    m_magnification = magnification;
    update();
}

QSizeF AnnotateImageView::imageSize() const
{
    return m_image ? m_image->size() : QSizeF();
}

QRectF AnnotateImageView::imageRect() const
{
    const QSizeF image = imageSize();
    const auto start = [](double view, double picture) {
        // A picture 200 wide in a view of 300 starts at 50; one 400 wide starts at 0.
        return picture <= view ? (view - picture) / 2 : 0.0;
    };
    return QRectF(
        QPointF(start(m_frameSize.width(), image.width()), start(m_frameSize.height(), image.height())),
        image);
}

void AnnotateImageView::paintEvent(QPaintEvent*)
{
    if (!m_image || m_image->image().isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_magnification < 1.0);
    painter.scale(m_magnification, m_magnification);
    // y up, once: the picture's rectangle is flipped into the widget here.
    const QRectF rect = imageRect();
    // In a frame 300 high, a picture 400 high gets top 300 - 400 = -100, so its upper part is cut
    // off and its bottom stays on the frame's.
    const QRectF target(rect.x(), m_frameSize.height() - rect.bottom(), rect.width(), rect.height());
    painter.drawImage(target, m_image->image());
}
