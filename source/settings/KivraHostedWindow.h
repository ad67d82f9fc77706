#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

// The borderless window that hosts the permission and onboarding screens: no
// title bar, a rounded panel with a thin border drawn over a clear
// background, moved by dragging its background. It takes the keyboard focus
// like any window. Without a compositing manager the clear corners cannot
// show through, so the window is shaped to its rounded panel instead.
// Closing it only hides it; its owner keeps it.
class KivraHostedWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KivraHostedWindow(const QSize& contentSize, QWidget* parent = nullptr);

    // The screen shown in the window, filling it; the window owns it.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return m_contentView; }

    void setCornerRadius(int radius);
    int cornerRadius() const { return m_cornerRadius; }
    void setBorderWidth(int width);
    int borderWidth() const { return m_borderWidth; }
    void setBorderColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }
    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    // Clear: only the rounded panel is painted.
    void setClearBackground(bool clear);
    bool hasClearBackground() const { return m_clearBackground; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateShape();

    QPointer<QWidget> m_contentView;
    int m_cornerRadius = 0;
    int m_borderWidth = 0;
    QColor m_borderColor;
    bool m_movableByBackground = false;
    bool m_clearBackground = false;
    bool m_shaped = false;
    // Where the drag began, relative to the window; null when not dragging.
    std::optional<QPoint> m_dragOffset;
};
