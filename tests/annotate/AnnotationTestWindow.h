#pragma once

#include "annotate/canvas/AnnotationWindow.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

// An editor window as graphics see it: a canvas of a given size, a magnification,
// an image view size and a pixelated copy, all set by the test.
class AnnotationTestWindow : public QWidget, public AnnotationWindow
{
public:
    explicit AnnotationTestWindow(QSize canvasSize = QSize(800, 600)) { m_canvas.resize(canvasSize); }

    QObject* annotationDocument() const override { return nullptr; }
    QWidget* canvasView() const override { return const_cast<QWidget*>(&m_canvas); }
    double canvasMagnification() const override { return magnification; }
    bool hasContentViewController() const override { return contentShown; }
    QSizeF imageViewSize() const override { return imageView; }
    QImage pixelatedImage() const override { return pixelated; }

    double magnification = 1.0;
    bool contentShown = true;
    QSizeF imageView;
    QImage pixelated;

private:
    QWidget m_canvas;
};

// A y-up canvas over an image: the painter is flipped once, as the editor's
// canvas does, so graphics draw in their own coordinates and pixel() reads them
// back at y-up positions.
class FlippedCanvas
{
public:
    explicit FlippedCanvas(QSize size, QColor background = Qt::white)
        : image(size, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(background);
    }

    template <class Paint> void paint(Paint&& paint)
    {
        QPainter painter(&image);
        painter.translate(0, image.height());
        painter.scale(1, -1);
        paint(painter);
    }

    QRgb pixel(double x, double y) const
    {
        return image.pixel(static_cast<int>(x), image.height() - 1 - static_cast<int>(y));
    }

    QImage image;
};
