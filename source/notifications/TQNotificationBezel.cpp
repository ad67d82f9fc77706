/*
 * Shows a notice and ends it again: show creates the panel, records it in shownSet, fades it in
 * and starts a timer for its time to live. Hiding, by the timer or by the caller through the
 * returned delegate, goes through the same hide(), which fades the panel out, drops it from the
 * set, schedules its deletion and then runs the callback. The set is shared without a lock, so all
 * of this belongs on the main thread.
 */
#include "notifications/TQNotificationBezel.h"

#include "notifications/TQBezelWindow.h"
#include "notifications/WindowFade.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {
// Every panel from its show until its fade-out has finished; the set owns them.
QList<TQBezelWindow*>& shownSet()
{
    static QList<TQBezelWindow*> windows;
    return windows;
}

class TQBezelDelegateImpl final : public BezelDelegate,
                                  public std::enable_shared_from_this<TQBezelDelegateImpl>
{
public:
    // Must be owned by a shared_ptr, as show does with make_shared, because hide() calls
    // shared_from_this().
    TQBezelDelegateImpl(TQBezelWindow* window, std::function<void()> callback)
        : m_bezelWindow(window), m_afterHideCallback(std::move(callback))
    {
    }

    void hide() override
    {
        // The timer and the caller may both ask to hide; only the first call counts. If the panel
        // has already been destroyed elsewhere, nothing fades and the callback does not run.
        if (!m_shouldFadeOut || !m_bezelWindow)
            return;
        m_shouldFadeOut = false;
        // Captured by the completion below, so the callback still has its owner when everyone else
        // has let go of the delegate during the fade.
        auto self = shared_from_this();
        TQBezelWindow* window = m_bezelWindow;
        WindowFade::fadeOut(window, m_bezelWindow->parameters().fadeOutAnimationDuration, 0.0,
                            WindowFade::CloseFunction::close, true, [self, window] {
                                // Removed before the callback runs, so shownWindows() no longer
                                // lists this panel there.
                                shownSet().removeAll(window);
                                window->deleteLater();
                                if (self->m_afterHideCallback)
                                    self->m_afterHideCallback();
                            });
    }

private:
    bool m_shouldFadeOut = true;
    QPointer<TQBezelWindow> m_bezelWindow;
    std::function<void()> m_afterHideCallback;
};
} // namespace

std::shared_ptr<BezelDelegate> TQNotificationBezel::show(const BezelParameters& parameters,
                                                         std::function<void()> afterHideCallback)
{
    Q_ASSERT(Dispatch::isMainThread());
    auto* window = new TQBezelWindow(parameters);
    shownSet().append(window);
    auto delegate = std::make_shared<TQBezelDelegateImpl>(window, std::move(afterHideCallback));
    WindowFade::fadeIn(window, 0.0, WindowFade::PresentationFunction::orderFrontRegardless,
                       parameters.fadeInAnimationDuration, 1.0);
    // Counted from the show, not from the end of the fade-in; a precise timer,
    // as a coarse one may end the notice up to 5 % early.
    const double seconds = parameters.timeToLive.seconds();
    // An infinite time to live, or one too long for an int of milliseconds (about 24.8 days), gets
    // no timer, and the notice stays until hide() is called. Otherwise 2.5 seconds become 2500 ms,
    // and a negative time counts as 0.
    if (std::isfinite(seconds) && seconds * 1000 < double(std::numeric_limits<int>::max())) {
        // The timer's copy of the delegate keeps it alive, so callers may ignore the returned
        // pointer here.
        QTimer::singleShot(std::max(0, int(std::lround(seconds * 1000))), Qt::PreciseTimer,
                           QCoreApplication::instance(), [delegate] { delegate->hide(); });
    }
    // Without a timer this is the only reference left: a caller that drops it can no longer hide
    // the panel, which stays in the set.
    return delegate;
}

std::shared_ptr<BezelDelegate>
TQNotificationBezel::show(const QString& messageText, const QString& messageSubtitle, const QImage& icon,
                          BezelLocation location, BezelSize size, BezelTimeToLive timeToLive,
                          double fadeInAnimationDuration, double fadeOutAnimationDuration,
                          double cornerRadius, const QColor& backgroundTint, const QFont& messageLabelFont,
                          const QColor& messageLabelColor, const QFont& messageSubtitleFont,
                          const QColor& messageSubtitleColor, std::function<void()> afterHideCallback)
{
    BezelParameters parameters;
    parameters.messageText = messageText;
    parameters.messageSubtitle = messageSubtitle;
    parameters.icon = icon;
    parameters.location = location;
    parameters.size = size;
    parameters.timeToLive = timeToLive;
    parameters.fadeInAnimationDuration = fadeInAnimationDuration;
    parameters.fadeOutAnimationDuration = fadeOutAnimationDuration;
    parameters.cornerRadius = cornerRadius;
    parameters.backgroundTint = backgroundTint;
    // This overload has no argument for the baseline offset and fixes it at 20.
    parameters.messageLabelBaselineOffsetFromBottomOfBezel = 20;
    parameters.messageLabelFont = messageLabelFont;
    parameters.messageLabelColor = messageLabelColor;
    parameters.messageSubtitleFont = messageSubtitleFont;
    parameters.messageSubtitleColor = messageSubtitleColor;
    return show(parameters, std::move(afterHideCallback));
}

QList<TQBezelWindow*> TQNotificationBezel::shownWindows()
{
    // Returned by value, so a panel that finishes fading does not change a list the caller is
    // going through; the pointers in it can still go stale.
    return shownSet();
}
