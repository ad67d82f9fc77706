#pragma once

#include <QPointer>
#include <QPushButton>

class AnnotateScrollView;

// A button whose scroll wheel zooms the canvas: each step up adds 0.1 to the
// magnification, each step down takes 0.1 off, within the scroll view's limits.
class ZoomToggle : public QPushButton
{
    Q_OBJECT
public:
    explicit ZoomToggle(QWidget* parent = nullptr);

    AnnotateScrollView* scrollViewCanvas() const { return m_scrollViewCanvas; }
    void setScrollViewCanvas(AnnotateScrollView* scrollView) { m_scrollViewCanvas = scrollView; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<AnnotateScrollView> m_scrollViewCanvas;
};
