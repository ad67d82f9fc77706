#pragma once

#include "foundation/PlatformError.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class AnnotateContentDraggingViewDelegate;
class OverlayView;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

// Shows one notice panel (OverlayView) over a window's content: progress
// messages, error notices, an optional auto-hide delay and, when dismissable,
// hiding on the first click or key press anywhere in the application (which
// still reaches its target). Hiding fades the panel out in 0.2 s and then
// removes it; a show during the fade cancels the fade. Main thread; a show asked
// from another thread is carried out on the main thread.
class OverlayViewController : public QObject
{
    Q_OBJECT
public:
    static constexpr int FadeMs = 200;
    // The rounded corners the panel is cut to.
    static constexpr int CornerRadius = 10;
    static constexpr double ErrorDelay = 5.0;
    static inline const QString ErrorSubMessage = QStringLiteral("Please try again");
    static inline const QString DragMessage = QStringLiteral("Drag your image from here to another app");

    explicit OverlayViewController(QObject* parent = nullptr);
    ~OverlayViewController() override;

    // The panel (made on first use; it has no parent while hidden).
    OverlayView* view();

    void showOverlayWithMessage(const QString& message, const QString& subMessage, const QUrl& subLink,
                                int icon, QWidget* window, double delay, bool isDismissable);
    // The notice for an error by its code; no error counts as code 0.
    void showOverlayForError(const std::optional<PlatformError>& error, QWidget* window);
    // The message shown for an error (code 1 and 3 name the "serviceName" of its details).
    static QString messageForError(const std::optional<PlatformError>& error);
    // The drag notice: the whole panel is a drag handle serving the delegate's
    // file; it goes once a drag from it ends.
    void showDragOverlay(QWidget* window, AnnotateContentDraggingViewDelegate* delegate);
    // Fades the panel out; nothing when it is not shown.
    void hideOverlay();
    void prepareForShowingOnWindow(QWidget* window);

    // The panel is in a window (shown or fading).
    bool isShown() const;
    bool isAnimating() const { return m_isAnimating; }
    bool removeViewOnAnimationCompletion() const { return m_removeViewOnAnimationCompletion; }
    bool hasDismissTimer() const { return m_dismissTimer && m_dismissTimer->isActive(); }
    int dismissTimerIntervalMs() const { return m_dismissTimer ? m_dismissTimer->interval() : 0; }
    bool hasEventMonitor() const { return m_eventMonitor != nullptr; }
    // The panel's opacity (1 shown, 0 after a hide started).
    double opacity() const;

private:
    void animationDidStop(bool finished);
    void removeEventMonitor();
    void invalidateDismissTimer();

    bool m_removeViewOnAnimationCompletion = true;
    QPointer<QTimer> m_dismissTimer;
    bool m_isAnimating = false;
    QPointer<QObject> m_eventMonitor;
    QPointer<OverlayView> m_view;
    QPointer<QGraphicsOpacityEffect> m_opacityEffect;
    QPointer<QPropertyAnimation> m_fade;
};
