#pragma once

#include <QPoint>
#include <QWidget>

// The upgrade prompt's window: frameless and translucent, drawn as a panel
// with rounded corners of the appearance table's modal radius, and moved by
// dragging its background. Its content goes into contentView(). Without a
// compositing manager the window is shaped to the rounded panel instead.
class UpgradePanelWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DefaultWidth = 400;
    static constexpr int DefaultHeight = 440;

    explicit UpgradePanelWindow(QWidget* parent = nullptr);

    // The panel's content area, filling the window.
    QWidget* contentView() const { return m_content; }
    qreal cornerRadius() const;

signals:
    // The panel went off the screen (its close button, Escape, or its caller).
    void hidden();

protected:
    // Escape closes the panel, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_content;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
