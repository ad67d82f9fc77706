/*
 * Puts an editor window on screen, hides or closes it, and turns Qt's window events into signals
 * for its owner. Focus depends on two things, a running screenshot and whether the window was sent
 * behind. Closing passes through closeEvent, which may refuse at first and close later, once the
 * document has answered.
 */
#include "annotate/editor/VeskAnnotateWindow.h"

#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/Document.h"
#include "capture/VeskScreenshotController.h"

#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QResizeEvent>

#include <memory>
#include <optional>

VeskAnnotateWindow::VeskAnnotateWindow(QWidget* parent) : QMainWindow(parent)
{
    // An accepted close deletes the object, so whoever keeps the window beyond that needs a
    // guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
}

VeskAnnotateWindow::~VeskAnnotateWindow() = default;

bool VeskAnnotateWindow::canBecomeKeyWindow() const
{
    return !VeskScreenshotController::shared().isTakingScreenshot() && !m_isOrderedBack;
}

void VeskAnnotateWindow::makeKeyAndOrderFront()
{
    // Must come before canBecomeKeyWindow is asked, or a window once sent behind would go on
    // refusing focus.
    m_isOrderedBack = false;
    // A screenshot in progress keeps the keyboard: the window shows without
    // taking focus and the manager tries again once the screenshot ends.
    setAttribute(Qt::WA_ShowWithoutActivating, !canBecomeKeyWindow());
    show();
    raise();
    // Its sheets stay in front of it (without a window manager nothing else
    // keeps them there).
    for (QDialog* sheet : findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        if (sheet->isVisible())
            sheet->raise();
    if (canBecomeKeyWindow())
        activateWindow();
}

void VeskAnnotateWindow::orderBack()
{
    m_isOrderedBack = true;
    lower();
}

void VeskAnnotateWindow::orderOut()
{
    hide();
}

void VeskAnnotateWindow::closeWithoutAsking()
{
    // Set before close(), because closeEvent reads it to skip the document's question.
    m_closeConfirmed = true;
    close();
}

bool VeskAnnotateWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        emit windowDidBecomeKey();
        break;
    case QEvent::WindowDeactivate:
        emit windowDidResignKey();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void VeskAnnotateWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    emit windowDidResize();
}

void VeskAnnotateWindow::closeEvent(QCloseEvent* event)
{
    // While the question is open, further close requests are dropped, so it is not asked twice; a
    // confirmed close still passes.
    if (m_closing && !m_closeConfirmed) {
        event->ignore();
        return;
    }
    const AnnotateWindowCore* core = AnnotateWindowCore::forWindow(this);
    Document* document = core ? core->document() : nullptr;
    if (!m_closeConfirmed && document) {
        // The document decides: a clean one answers at once, an edited one
        // asks and answers later, from its own alert.
        struct Answer
        {
            bool pending = true;
            std::optional<bool> immediate;
        };
        // Shared, because a late answer arrives after this function has returned. A clean document
        // answers during the call: pending is still true, immediate becomes true and the close
        // goes on below. An edited one leaves immediate empty, so this event is ignored and a
        // later yes starts a second, confirmed close.
        auto answer = std::make_shared<Answer>();
        QPointer<VeskAnnotateWindow> self(this);
        m_closing = true;
        document->canCloseDocument(this, [self, answer](bool canClose) {
            if (answer->pending) {
                answer->immediate = canClose;
                return;
            }
            if (!self)
                return;
            self->m_closing = false;
            // Queued, so that the document's callback returns before the window closes and is
            // deleted.
            if (canClose)
                QMetaObject::invokeMethod(self, &VeskAnnotateWindow::closeWithoutAsking,
                                          Qt::QueuedConnection);
        });
        answer->pending = false;
        if (!answer->immediate) {
            event->ignore();
            return;
        }
        m_closing = false;
        if (!*answer->immediate) {
            event->ignore();
            return;
        }
    }
    m_closeConfirmed = false;
    emit windowWillClose();
    event->accept();
}
