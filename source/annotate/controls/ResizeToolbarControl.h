#pragma once

#include "annotate/controls/MouseDownButton.h"

#include <QPointer>

class QLabel;

// The toolbar button that shows the image's scale as "%.0f%%" with a down
// arrow at its right; pressing it opens the editor's resize menu. It follows
// "ImageScaleChangedNotification" of the image of its own window's document
// only. 0.4 opaque when disabled or outside the active window.
class ResizeToolbarControl : public MouseDownButton
{
    Q_OBJECT
public:
    explicit ResizeToolbarControl(QWidget* parent = nullptr);
    ~ResizeToolbarControl() override;

    double scale() const { return m_scale; }
    void setScale(double scale);
    QLabel* downArrow() const { return m_downArrow; }
    qreal currentOpacity() const;

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void imageScaleChanged(QObject* image);
    void updateOpacity();

    double m_scale = 100;
    QLabel* m_downArrow = nullptr;
    quint64 m_observer = 0;
};
