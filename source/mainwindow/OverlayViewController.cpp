/*
 * Runs the life of one notice: show, wait, fade out, remove. A show first clears what the previous
 * notice left behind (fade, timer, press monitor), puts the panel into the window, arms the new
 * triggers and fills the panel. The timer, a press and the end of a drag all lead to hideOverlay,
 * which starts the fade; the end of the fade takes the panel out of its window. The panel is
 * reused between notices, and having a parent is what counts as shown.
 */
#include "mainwindow/OverlayViewController.h"

#include "annotate/canvas/AnnotateContentDraggingView.h"

#include "mainwindow/OverlayView.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {

// Hides the notice on the first press of any mouse button or key anywhere in
// the application; the event goes on to its target unchanged.
class DismissMonitor : public QObject
{
public:
    DismissMonitor(std::function<void()> handler, QObject* parent)
        : QObject(parent), m_handler(std::move(handler))
    {
        qApp->installEventFilter(this);
    }
    ~DismissMonitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A press reaches the window first and then its widget; one hide is enough.
        const QEvent::Type type = event->type();
        // Qt delivers a press to the window object as well, which is not a widget and is passed
        // over here.
        if (!m_fired && (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) &&
            watched->isWidgetType()) {
            m_fired = true;
            // Queued because the handler, hideOverlay, deletes this monitor, which must not happen
            // inside its own filter call. The handler is copied so that it outlives the monitor,
            // and a monitor deleted earlier drops the call.
            QMetaObject::invokeMethod(
                this, [handler = m_handler] { handler(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_handler;
    bool m_fired = false;
};

} // namespace

OverlayViewController::OverlayViewController(QObject* parent) : QObject(parent) {}

OverlayViewController::~OverlayViewController()
{
    removeEventMonitor();
    if (m_fade)
        m_fade->stop();
    // A panel out of a window has no parent to delete it; one already destroyed with its window
    // reads as null here.
    delete m_view.data();
}

OverlayView* OverlayViewController::view()
{
    // A window destroyed with the panel in it takes the panel along, so this can run more than
    // once. The effect and the fade belong to the panel and go with it.
    if (!m_view) {
        m_view = new OverlayView();
        m_view->setAttribute(Qt::WA_DeleteOnClose, false);
        m_view->setLayerCornerRadius(CornerRadius);
        m_opacityEffect = new QGraphicsOpacityEffect(m_view);
        m_opacityEffect->setOpacity(1.0);
        m_view->setGraphicsEffect(m_opacityEffect);
        m_fade = new QPropertyAnimation(m_opacityEffect, "opacity", m_view);
        m_fade->setDuration(FadeMs);
        connect(m_fade, &QPropertyAnimation::finished, this, [this] { animationDidStop(true); });
        m_removeViewOnAnimationCompletion = true;
    }
    return m_view;
}

bool OverlayViewController::isShown() const
{
    // Stays true during the fade, since the parent is dropped only at its end.
    return m_view && m_view->parentWidget();
}

double OverlayViewController::opacity() const
{
    return m_opacityEffect ? m_opacityEffect->opacity() : 0.0;
}

void OverlayViewController::prepareForShowingOnWindow(QWidget* window)
{
    // Ensures that the panel, effect and fade used below exist.
    view();
    if (m_isAnimating) {
        // The ending fade must not remove the panel shown again.
        m_removeViewOnAnimationCompletion = false;
        m_fade->stop();
        // Stopping a fade before its end does not emit finished, so the end is handled by hand.
        // With the flag cleared above, this keeps the panel in place and sets the flag again for
        // the next hide.
        animationDidStop(false);
    }
    m_opacityEffect->setOpacity(1.0);
    invalidateDismissTimer();
    removeEventMonitor();
    if (m_view->parentWidget())
        m_view->setParent(nullptr);
    if (window) {
        m_view->setParent(window);
        // Changing the parent hides a widget, so it has to be shown again.
        m_view->show();
        m_view->raise();
    }
}

void OverlayViewController::showOverlayWithMessage(const QString& message, const QString& subMessage,
                                                   const QUrl& subLink, int icon, QWidget* window,
                                                   double delay, bool isDismissable)
{
    if (!Dispatch::isMainThread()) {
        QPointer<OverlayViewController> self(this);
        QPointer<QWidget> target(window);
        // If the window is destroyed before this runs, the notice is dropped.
        Dispatch::asyncMain([self, target, message, subMessage, subLink, icon, delay, isDismissable] {
            if (self && target)
                self->showOverlayWithMessage(message, subMessage, subLink, icon, target, delay,
                                             isDismissable);
        });
        return;
    }
    // Comes before the new monitor and timer, because it removes those of the previous notice.
    prepareForShowingOnWindow(window);
    if (isDismissable)
        m_eventMonitor = new DismissMonitor([this] { hideOverlay(); }, this);
    // The delay is in seconds: 5.0 becomes 5000 ms. Zero or less sets no timer, and the notice
    // stays until something else hides it.
    if (delay > 0) {
        m_dismissTimer = new QTimer(this);
        m_dismissTimer->setSingleShot(true);
        connect(m_dismissTimer, &QTimer::timeout, this, &OverlayViewController::hideOverlay);
        m_dismissTimer->start(int(delay * 1000));
    }
    m_view->setMessage(message, icon, subMessage, subLink, false);
}

void OverlayViewController::showDragOverlay(QWidget* window, AnnotateContentDraggingViewDelegate* delegate)
{
    prepareForShowingOnWindow(window);
    m_view->setDraggingDelegate(delegate);
    m_view->setMessage(DragMessage, OverlayView::IconDrag, QString(), QUrl(), true);
    // The handle comes with the fill; a drag from it ends the notice.
    QPointer<OverlayViewController> self(this);
    // Connecting must follow the fill, which makes a new handle each time.
    Dispatch::onMainThread([self] {
        if (!self || !self->m_view)
            return;
        if (AnnotateContentDraggingView* handle = self->m_view->draggingView())
            connect(handle, &AnnotateContentDraggingView::dragEnded, self,
                    &OverlayViewController::hideOverlay, Qt::UniqueConnection);
    });
}

QString OverlayViewController::messageForError(const std::optional<PlatformError>& error)
{
    const qint64 code = error ? error->code : 0;
    const QString serviceName =
        error ? error->userInfo.value(QStringLiteral("serviceName")).toString() : QString();
    switch (code) {
    case 1:
        return QStringLiteral("%1 authentication failed").arg(serviceName);
    case 2:
        return QStringLiteral("No Internet connection");
    case 3:
        return QStringLiteral("There seems to be a problem on %1's end").arg(serviceName);
    default:
        return QStringLiteral("There seems to be a problem");
    }
}

void OverlayViewController::showOverlayForError(const std::optional<PlatformError>& error, QWidget* window)
{
    showOverlayWithMessage(messageForError(error), ErrorSubMessage, QUrl(), OverlayView::IconFailed, window,
                           ErrorDelay, true);
}

void OverlayViewController::hideOverlay()
{
    if (!isShown())
        return;
    removeEventMonitor();
    invalidateDismissTimer();
    m_fade->stop();
    // A hide during a fade goes on from the current opacity, say 0.4, without jumping back to 1.
    m_fade->setStartValue(m_opacityEffect->opacity());
    m_fade->setEndValue(0.0);
    m_isAnimating = true;
    m_fade->start();
}

void OverlayViewController::animationDidStop(bool finished)
{
    Q_UNUSED(finished);
    m_isAnimating = false;
    if (m_removeViewOnAnimationCompletion) {
        m_opacityEffect->setOpacity(0.0);
        if (m_view && m_view->parentWidget()) {
            m_view->hide();
            m_view->setParent(nullptr);
        }
    } else {
        // The panel was shown again, so it stays; the skip counts for one ending only.
        m_removeViewOnAnimationCompletion = true;
    }
}

void OverlayViewController::removeEventMonitor()
{
    delete m_eventMonitor.data();
    m_eventMonitor = nullptr;
}

void OverlayViewController::invalidateDismissTimer()
{
    if (m_dismissTimer) {
        m_dismissTimer->stop();
        // Deferred, because hideOverlay can be running from this timer's own timeout signal.
        m_dismissTimer->deleteLater();
    }
    m_dismissTimer = nullptr;
}
