#pragma once

#include "annotate/archive/Archivable.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>

class KeyedUnarchiver;
class QPainter;

// The base picture of an annotation document: the capture or file everything
// else is drawn on. It keeps its pixels and a point size apart (scaling changes
// the point size only), its resolution in pixels per inch at 72 points an inch,
// the user's scale in percent, a shadow switch and a cached pixelated copy. It
// crops itself and renders itself at full pixel resolution with the annotations
// drawn over it. Rectangles and points are in points, origin bottom left, y up.
class Image : public QObject, public Archivable
{
    Q_OBJECT
public:
    static inline const QString ScaleChangedNotification = QStringLiteral("ImageScaleChangedNotification");

    // Paints over the rendered picture. The painter works in points with the
    // origin at the picture's bottom-left corner and y going up.
    using DrawingStep = std::function<void(QPainter&)>;

    explicit Image(QObject* parent = nullptr);
    // The picture at its own point size (pixels over the device pixel ratio).
    explicit Image(const QImage& image, QObject* parent = nullptr);
    // Null when the data holds no picture. A PNG's bytes are kept: the archive
    // stores them as they are until the picture changes, so that opening and
    // autosaving a picture never encodes it again.
    static std::unique_ptr<Image> initWithData(const QByteArray& data);
    // The picture of an image file, turned as its orientation says; null when
    // it holds none.
    static std::unique_ptr<Image> fromFile(const QString& path);

    static double pointsPerInchForImage(const QImage& image, const QSizeF& pointSize);

    // Archive: "imageData" (PNG) with "imageSize" (points) when the picture can
    // be rasterised, then "hasShadow", "scale" and "PPI".
    static inline const QString archiveName = QStringLiteral("Image");
    QString archiveClassName() const override { return archiveName; }
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    // Null when a key has the wrong type or breaks a bound; a picture that does
    // not decode leaves the image without one.
    static std::unique_ptr<Image> fromUnarchiver(const KeyedUnarchiver& unarchiver);

    QImage image() const { return m_image; }
    QSizeF size() const { return m_size; }
    // Stores the picture at its own point size, or at the given one.
    void setImage(const QImage& image);
    void setImage(const QImage& image, const QSizeF& pointSize);

    bool hasShadow() const { return m_hasShadow; }
    void setHasShadow(bool hasShadow);
    int scale() const { return m_scale; }
    // Changes the point size to `scale` percent of the picture as it came in.
    void setScale(int scale);
    double PPI() const { return m_ppi; }
    void setPPI(double ppi) { m_ppi = ppi; }
    double pixelsPerPoint() const { return m_ppi / 72.0; }

    QImage pixelatedImage();

    QImage cropToRect(const QRectF& rect);
    QImage cropToRectResizing(const QRectF& rect, const QPointF& point);

    // The picture at full pixel resolution (with a margin of 4 points on every
    // side when it has a shadow), the step's drawing on top; its device pixel
    // ratio is the picture's pixels per point. Null for an empty picture.
    QImage autoScaledBitmapRepWithBlock(const DrawingStep& step) const;
    // Draws the picture and the step onto a frame of the picture's pixel size,
    // in place (no shadow): the per-frame rendering of animated pictures.
    void drawOnFrame(QImage& frame, const DrawingStep& step) const;

signals:
    // For the document's undo: the picture (with its point size) and the scale
    // before a change made from outside.
    void imageChanged(const QImage& oldImage, const QSizeF& oldSize);
    void scaleChanged(int oldScale);

private:
    void replacePicture(const QImage& image, const QSizeF& size, bool announce);
    QImage newPicture(const QSizeF& pointSize) const;
    void afterCrop();
    static std::unique_ptr<Image> decode(const QByteArray& data, const QByteArray& format,
                                         bool autoTransform);
    void keepPng(const QByteArray& png);

    bool m_hasShadow = false;
    QImage m_image;
    QSizeF m_size;
    QImage m_pixelated;
    int m_scale = 100;
    double m_ppi = 72.0;
    // The PNG bytes the picture was read from, while m_image (by its cache
    // key) is still the picture they decode to.
    QByteArray m_png;
    qint64 m_pngKey = 0;
};
