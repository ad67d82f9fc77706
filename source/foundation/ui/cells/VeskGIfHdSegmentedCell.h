#pragma once

#include <QImage>
#include <QMutex>
#include <QRectF>
#include <QStringList>

#include <functional>

class QPainter;

// The two-segment HD and GIF switch of the recording controls, drawn from
// pictures: segment 0 is HD, segment 1 GIF, each with an off and an on
// picture. A segment is drawn into its frame grown by one point left and
// right, seven above and eight below, filled with the opaque controls grey,
// with its picture centred at its own size. Pictures come from the bundle by
// name unless another source is given.
class VeskGIfHdSegmentedCell
{
public:
    using ImageSource = std::function<QImage(const QString& name)>;

    VeskGIfHdSegmentedCell();

    QStringList segmentImages() const;
    void setSegmentImages(const QStringList& names);
    QStringList selectedSegmentImages() const;
    void setSelectedSegmentImages(const QStringList& names);
    void setImageSource(ImageSource source) { m_imageSource = std::move(source); }

    static QRectF drawingFrame(const QRectF& frame);
    // The name of the picture a segment shows; empty past the lists.
    QString imageNameForSegment(int segment, int selectedSegment) const;
    void drawSegment(QPainter& painter, int segment, const QRectF& frame, int selectedSegment) const;

private:
    mutable QMutex m_lock;
    QStringList m_segmentImages;
    QStringList m_selectedSegmentImages;
    ImageSource m_imageSource;
};
