#pragma once

#include "platform/desktop/WindowList.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

// The tool's own selection: a still image of the desktop covering every screen,
// on which the user drags an area, or (window mode) clicks a window. Space
// switches between the two, Escape cancels.
class InteractiveSelectionWindow : public QWidget
{
    Q_OBJECT
public:
    // desktop: the still image of the area `geometry` (global); windows: the
    // windows on screen before the selection appeared, front to back.
    InteractiveSelectionWindow(const QImage& desktop, const QRect& geometry,
                               QList<WindowList::Window> windows, bool windowMode, QWidget* parent = nullptr);

    bool isWindowMode() const { return m_windowMode; }
    // Shows the window and takes the keyboard and the pointer.
    void start();

signals:
    // Global rectangle of the chosen area or window.
    void selected(const QRect& rect);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<QRect> windowAt(const QPoint& global) const;
    QRect toLocal(const QRect& global) const { return global.translated(-m_geometry.topLeft()); }

    QImage m_desktop;
    QRect m_geometry;
    QList<WindowList::Window> m_windows;
    bool m_windowMode = false;
    std::optional<QPoint> m_anchor;
    QRect m_selection; // global
    std::optional<QRect> m_hovered;
};
