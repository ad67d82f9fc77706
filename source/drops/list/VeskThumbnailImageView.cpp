/*
 * Keeps one image and one address for a thumbnail; the image setters share a single slot, and
 * setImageWithURL changes the address alone.
 */
#include "VeskThumbnailImageView.h"

VeskThumbnailImageView::VeskThumbnailImageView(QWidget* parent) : QWidget(parent) {}
VeskThumbnailImageView::~VeskThumbnailImageView() = default;
QColor VeskThumbnailImageView::borderColor()
{
    return QColor::fromRgbF(0.592f, 0.592f, 0.592f, 0.22f);
}
void VeskThumbnailImageView::setImage(const QImage& image)
{
    m_image = image;
}
void VeskThumbnailImageView::setPlaceholderImage(const QImage& image)
{
    // Uses the same slot as setImage, so the later call wins and currentImage cannot tell a
    // placeholder from a real image.
    m_image = image;
}
void VeskThumbnailImageView::hideImage()
{
    // The image is discarded, not just hidden, so showImage needs it passed again.
    m_image = QImage();
}
void VeskThumbnailImageView::showImage(const QImage& image)
{
    m_image = image;
}
QImage VeskThumbnailImageView::currentImage() const
{
    return m_image;
}
QUrl VeskThumbnailImageView::urlForSquareThumbnailFrom(const QUrl& url)
{
    return url;
}
QUrl VeskThumbnailImageView::urlForSquareThumbnailFrom(const QUrl& url, qreal)
{
    return url;
}
void VeskThumbnailImageView::setImageWithURL(const QUrl& url, const QString&)
{
    m_currentImageURL = url;
}
void VeskThumbnailImageView::paintEvent(QPaintEvent*) {}
