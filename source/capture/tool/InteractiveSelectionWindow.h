#pragma once

#include "platform/desktop/WindowList.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QPainter;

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
    // What window mode tells the user, in a box over the dimmed screen under
    // the pointer: what it captures, then how to choose or leave.
    static inline const QString WindowHint = QStringLiteral("Capture the selected window.");
    static inline const QString WindowHintKeys =
        QStringLiteral("Click a window to capture it. Space selects an area instead; Escape cancels.");
    // The hint's box in this window's coordinates (empty outside window mode).
    QRect hintRect() const;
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
    void paintHint(QPainter& painter) const;

    QImage m_desktop;
    QRect m_geometry;
    QList<WindowList::Window> m_windows;
    bool m_windowMode = false;
    std::optional<QPoint> m_anchor;
    QRect m_selection; // global
    std::optional<QRect> m_hovered;
};
