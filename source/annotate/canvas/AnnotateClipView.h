#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

// The visible part of the canvas's scroll view. Its placement rule keeps a
// document smaller than the visible area centred on that axis.
class AnnotateClipView : public QWidget
{
    Q_OBJECT
public:
    explicit AnnotateClipView(QWidget* parent = nullptr);

    // The bounds to show (document points) for proposed bounds over a document
    // of the given size: on an axis where the bounds are at least as large as
    // the document, their origin centres the document (rounded to a whole
    // point, halves away from zero); elsewhere they stay within the document.
    static QRectF constrainBoundsRect(const QRectF& proposed, const QSizeF& documentSize);
};
