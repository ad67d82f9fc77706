// Small services the delegate offers other parts of the application: the status
// item's recording and error states, screens for windows, and log lines.
#include "shell/KivraDelegate.h"

#include "platform/Log.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskStatusItemView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// Without a status item the request is dropped silently, as in the other status item methods here.
void KivraDelegate::statusItemSetProcessingRecording()
{
    if (m_statusItem)
        m_statusItem->setProcessingRecording();
}

void KivraDelegate::statusItemSetProcessingDone()
{
    // The recording controller's own flag joins here.
    VeskRecordScreenController& recorder = VeskRecordScreenController::sharedController();
    // The flag is written only when it is set. A call with nothing being processed leaves the
    // recorder alone and just puts the status item back to its default state.
    if (recorder.isProcessing())
        recorder.setIsProcessing(false);
    if (m_statusItem)
        m_statusItem->setDefaultStatusItem();
}

void KivraDelegate::statusItemShowError()
{
    if (m_statusItem)
        m_statusItem->showError();
}

// Geometries are in global desktop coordinates and do not share edge pixels: a screen 1920 wide at
// x 0 holds x 0 to 1919, and x 1920 falls to its neighbour. A point in a gap between screens gives
// null.
QScreen* KivraDelegate::screenAt(const QPoint& point)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().contains(point))
            return screen;
    }
    return nullptr;
}

QScreen* KivraDelegate::screenUnderMouse()
{
    return screenAt(QCursor::pos());
}

// The first match wins: the screen of a visible main window, then the one under the pointer, then
// that of the status item's visible window, then the primary screen. Callers may pass null for the
// main window.
QScreen* KivraDelegate::screenForKivraUI(const QWidget* mainWindow) const
{
    if (mainWindow && mainWindow->isVisible() && mainWindow->screen())
        return mainWindow->screen();
    if (QScreen* underMouse = screenUnderMouse())
        return underMouse;
    if (m_statusItem && m_statusItem->view() && m_statusItem->view()->window()->isVisible())
        return m_statusItem->view()->window()->screen();
    return QGuiApplication::primaryScreen();
}

void KivraDelegate::centerWindow(QWidget* window, QScreen* screen)
{
    if (!window || !screen)
        return;
    // The available geometry leaves out panels and taskbars, and the frame size includes the title
    // bar, which is also what move() places. A 400 wide frame in an area from x 0, 1920 wide, goes
    // to 0 + 960 - 200 = 760.
    const QRect visible = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(visible.x() + visible.width() / 2 - size.width() / 2,
                 visible.y() + visible.height() / 2 - size.height() / 2);
    window->update();
}

void KivraDelegate::logError(const QString& text)
{
    Log::error(text);
    // Only errors are flushed, so the line is not left waiting if the application ends right after
    // it.
    Log::flush();
}

void KivraDelegate::logWarn(const QString& text)
{
    Log::warning(text);
}

void KivraDelegate::logInfo(const QString& text)
{
    Log::info(text);
}
