#pragma once

#include "annotate/graphics/Image.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

// The base picture under the canvas: the document's image at its point size,
// centred in the view where the view is larger, starting at 0 where it is
// smaller; it follows the image's changes (crops, scaling, undo). Sizes are in
// document points; the widget itself is magnified by the scroll view.
class AnnotateImageView : public QWidget
{
    Q_OBJECT
public:
    explicit AnnotateImageView(QWidget* parent = nullptr);

    Image* image() const { return m_image; }
    void setImage(Image* image);
    // The view's frame size in document points and the magnification it is shown at.
    void setPointGeometry(const QSizeF& frameSize, double magnification);
    QSizeF frameSize() const { return m_frameSize; }
    // The picture's point size (empty without one).
    QSizeF imageSize() const;
    // Where the picture lies in the view, y up: centred on an axis where it is
    // smaller than the view, from 0 where it is larger.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Image> m_image;
    QSizeF m_frameSize;
    double m_magnification = 1.0;
};
