#pragma once

#include <QPointer>
#include <QWidget>

// A view whose drawn content is not clipped to its bounds. A child widget
// clips to its parent, so what may reach past the view lives in an overlay: a
// sibling above the view that covers the whole parent and is moved along with
// the view. The overlay lets clicks through. Without a parent there is no
// overlay and the view clips as any widget does.
class NonClippingNSView : public QWidget
{
    Q_OBJECT

public:
    explicit NonClippingNSView(QWidget* parent = nullptr);
    ~NonClippingNSView() override;

    bool wantsDefaultClipping() const { return false; }

    // The overlay, made on first use; null without a parent.
    QWidget* overlay();
    // Puts the widget in the overlay at pos in this view's coordinates (which
    // may lie outside it); it follows the view when the view moves.
    void addUnclippedWidget(QWidget* widget, const QPoint& pos);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncOverlay();

    QPointer<QWidget> m_overlay;
    QList<QPair<QPointer<QWidget>, QPoint>> m_unclipped;
};
