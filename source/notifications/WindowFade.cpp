/*
 * Fades a window by animating its opacity. The short forms fill in values and call the full ones,
 * and both directions end in animate(), which sets the opacity at once or runs an animation owned
 * by the window, then calls a finishing function once. Hiding or closing after a fade-out happens
 * in that function, so code that depends on it belongs in the completion, not after the call.
 */
#include "notifications/WindowFade.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <cmath>

namespace {
void present(QWidget* window, WindowFade::PresentationFunction presentation)
{
    using P = WindowFade::PresentationFunction;
    // Activates only: a hidden window stays hidden with this choice.
    if (presentation == P::makeKey) {
        window->activateWindow();
        return;
    }
    if (window->isHidden())
        window->show();
    window->raise();
    // The two remaining choices, orderFront and orderFrontRegardless, behave alike: shown and
    // raised, but not activated.
    if (presentation == P::makeKeyAndOrderFront)
        window->activateWindow();
}

void animate(QWidget* window, double duration, double target, std::function<void()> finished)
{
    if (duration <= 0) {
        window->setWindowOpacity(target);
        finished();
        return;
    }
    auto* animation = new QPropertyAnimation(window, "windowOpacity", window);
    // Seconds become whole milliseconds, so 0.25 gives 250.
    animation->setDuration(int(std::lround(duration * 1000)));
    animation->setEasingCurve(WindowFade::defaultTimingFunction());
    animation->setStartValue(window->windowOpacity());
    animation->setEndValue(target);
    // Shared by both connections below. A normal end emits finished, and the deletion that follows
    // emits destroyed; without the flag the completion would run twice.
    auto done = std::make_shared<bool>(false);
    auto finishOnce = [done, finished] {
        if (!*done) {
            *done = true;
            finished();
        }
    };
    QObject::connect(animation, &QPropertyAnimation::finished, animation, finishOnce);
    // A window deleted while fading still ends its fade.
    QObject::connect(animation, &QObject::destroyed, [finishOnce] { finishOnce(); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
} // namespace

void WindowFade::fadeIn(QWidget* window)
{
    fadeIn(window, 0.0, PresentationFunction::makeKeyAndOrderFront, 0.25, 1.0);
}

void WindowFade::fadeOut(QWidget* window)
{
    fadeOut(window, 0.25, 0.0, CloseFunction::orderOut, true);
}

void WindowFade::fadeIn(QWidget* window, double startAlpha, PresentationFunction presentation,
                        double duration, double targetAlpha, std::function<void()> completion)
{
    window->setWindowOpacity(startAlpha);
    present(window, presentation);
    animate(window, duration, targetAlpha, [completion] {
        if (completion)
            completion();
    });
}

void WindowFade::fadeOut(QWidget* window, double duration, double targetAlpha, CloseFunction close,
                         bool restoreAlpha, std::function<void()> completion)
{
    // Read before the animation changes it: a window at 0.8 fades to 0, is hidden, and gets 0.8
    // back for its next showing.
    const double before = window->windowOpacity();
    QPointer<QWidget> guard(window);
    animate(window, duration, targetAlpha, [guard, close, restoreAlpha, before, completion] {
        if (guard) {
            if (close == CloseFunction::orderOut)
                guard->hide();
            else
                guard->close();
            // Comes after hiding or closing, since restoring the opacity first would make the
            // window flash up again.
            if (restoreAlpha)
                guard->setWindowOpacity(before);
        }
        if (completion)
            completion();
    });
}
