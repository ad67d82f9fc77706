#pragma once

#include <QEasingCurve>

#include <functional>

class QWidget;

// Fades of a top-level window through its opacity. Without a compositor the
// opacity has no visible effect, but the timing and the completions are the
// same. Main thread only.
class WindowFade
{
public:
    enum class PresentationFunction
    {
        makeKey,
        makeKeyAndOrderFront,
        orderFront,
        orderFrontRegardless
    };
    enum class CloseFunction
    {
        orderOut,
        close,
        performClose
    };

    // Opacity 0, shown and activated, then to 1.0 over 0.25 s.
    static void fadeIn(QWidget* window);
    // To 0 over 0.25 s, then hidden and the opacity put back.
    static void fadeOut(QWidget* window);

    // Sets the start opacity, presents the window, animates to the target and
    // then runs the completion (at once for a duration of 0).
    static void fadeIn(QWidget* window, double startAlpha, PresentationFunction presentation, double duration,
                       double targetAlpha, std::function<void()> completion = {});
    // Animates from the current opacity to the target; when it ends and the
    // window still exists, applies the close function, puts the opacity back
    // when asked, then runs the completion (which runs also when the window has
    // gone meanwhile).
    static void fadeOut(QWidget* window, double duration, double targetAlpha, CloseFunction close,
                        bool restoreAlpha, std::function<void()> completion = {});

    // The default timing of every fade.
    static QEasingCurve defaultTimingFunction() { return QEasingCurve(QEasingCurve::InOutQuad); }
};
