#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSizeF>

class AnnotateClipView;

// The canvas's scroll area. It shows one document view of a size in document
// points, magnified between 0.01 and 2.0, and places it by its clip view's rule
// (centred where it is smaller than the visible area). While it serves drawing
// on a recording it does not scroll.
class AnnotateScrollView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr double minMagnification = 0.01;
    static constexpr double maxMagnification = 2.0;

    explicit AnnotateScrollView(QWidget* parent = nullptr);

    AnnotateClipView* clipView() const;
    QWidget* documentView() const { return m_documentView; }
    // The view becomes a child of the clip view, sized to the magnified document.
    void setDocumentView(QWidget* view);
    QSizeF documentSize() const { return m_documentSize; }
    void setDocumentSize(const QSizeF& size);

    double magnification() const { return m_magnification; }
    // Kept within the limits above.
    void setMagnification(double magnification);

    bool isVideoAnnotation() const { return m_isVideoAnnotation; }
    void setIsVideoAnnotation(bool isVideoAnnotation) { m_isVideoAnnotation = isVideoAnnotation; }

    // The visible area in document points (origin at the document's top left).
    QRectF visibleBounds() const;
    // Shows the top of the document.
    void scrollToTop();

signals:
    // The document view's size or magnification changed.
    void documentLayoutChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void layoutDocument();

    QPointer<QWidget> m_documentView;
    QSizeF m_documentSize;
    double m_magnification = 1.0;
    bool m_isVideoAnnotation = false;
};
