#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

// The small window that follows the pointer during a recording and rings it in
// the colour of the pressed button: blue for the left, purple for the right,
// orange for any other; nothing while no button is down. There is no
// compositor to blend a translucent window, so the window is shaped (X Shape)
// to its visible rings. One per process, made on first use; main thread.
class MousePointerWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Size = 70;

    // The window, made and titled "Mouse Pointer" on first use.
    static MousePointerWindow* instance();
    static void setUp() { instance(); }
    // Whether the window has been made (tests).
    static bool exists();

    // Centres the window on the location and draws the rings of the event type.
    void showEvent(int eventType, QPointF location);
    int eventType() const { return m_eventType; }

    // Colour and opacity of the rings for an event type.
    static QColor ringColor(int eventType);
    static bool isButtonEvent(int eventType);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MousePointerWindow();
    void updateShape();

    int m_eventType = 0;
};
