#include "foundation/ui/windows/DialogPresenter.h"

#include "foundation/ui/windows/VeskPopoverWindow.h"
#include "platform/Log.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

std::function<bool()>& captureRunning()
{
    static std::function<bool()> running;
    return running;
}

const QString WaitTimerName = QStringLiteral("dialogPresenterWait");

bool isScreenOverlay(const QWidget* window)
{
    if (!window->isWindow() || !window->isVisible())
        return false;
    if (!window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
        return false;
    const QScreen* screen = window->screen();
    if (!screen || !window->geometry().contains(screen->geometry()))
        return false;
    // A window shaped to part of the screen (a recorded area's frame) covers
    // only that part: the rest of the screen is free for other windows.
    const QRegion shape = window->mask();
    return shape.isEmpty() || QRegion(window->rect()).subtracted(shape).isEmpty();
}

// The dialog's window and the windows it belongs to.
bool isOwnWindow(const QWidget* dialog, const QWidget* window)
{
    for (const QWidget* widget = dialog; widget; widget = widget->parentWidget()) {
        if (widget->window() == window)
            return true;
    }
    return false;
}

bool belongsToOverlay(const QWidget* dialog)
{
    for (const QWidget* widget = dialog ? dialog->parentWidget() : nullptr; widget;
         widget = widget->parentWidget()) {
        if (isScreenOverlay(widget->window()))
            return true;
    }
    return false;
}

QString describe(const QWidget* dialog)
{
    if (const auto* box = qobject_cast<const QMessageBox*>(dialog)) {
        const QString text = box->text().isEmpty() ? box->informativeText() : box->text();
        if (!text.isEmpty())
            return text;
    }
    return dialog->windowTitle();
}

// A dialog of its own (no parent window) that the window manager would centre
// on the screen lands partly under the main window, which stays on top beside
// the status item: it is placed clear of it instead, to its left, or below it
// when the screen has no room there. A dialog the user or the code has placed
// already keeps its place.
void placeClearOfPopovers(QWidget* dialog)
{
    if (dialog->parentWidget() || dialog->testAttribute(Qt::WA_Moved))
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == dialog || !window->isVisible() || !qobject_cast<VeskPopoverWindow*>(window))
            continue;
        const QRect free = window->screen()->availableGeometry();
        const QSize size = dialog->size().expandedTo(dialog->minimumSizeHint());
        QRect place(QPoint(), size);
        place.moveCenter(free.center());
        const QRect popover = window->frameGeometry().adjusted(-8, -8, 8, 8);
        if (!place.intersects(popover))
            return;
        if (popover.left() - size.width() >= free.left())
            place.moveRight(popover.left() - 1);
        else if (popover.bottom() + size.height() <= free.bottom())
            place.moveTop(popover.bottom() + 1);
        else
            return;
        dialog->move(place.topLeft());
        return;
    }
}

void showNow(QWidget* dialog)
{
    placeClearOfPopovers(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace

void DialogPresenter::applyModality(QWidget* dialog)
{
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::NonModal);
}

bool DialogPresenter::screenOverlayIsUp(const QWidget* dialog)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows) {
        if (isScreenOverlay(window) && !(dialog && isOwnWindow(dialog, window)))
            return true;
    }
    return false;
}

bool DialogPresenter::mustWait(const QWidget* dialog)
{
    if (belongsToOverlay(dialog))
        return false;
    if (screenOverlayIsUp(dialog))
        return true;
    const auto& running = captureRunning();
    return running && running();
}

void DialogPresenter::setCaptureRunning(std::function<bool()> running)
{
    captureRunning() = std::move(running);
}

void DialogPresenter::present(QWidget* dialog)
{
    applyModality(dialog);
    if (dialog->findChild<QTimer*>(WaitTimerName, Qt::FindDirectChildrenOnly))
        return; // already waiting
    if (!mustWait(dialog)) {
        showNow(dialog);
        return;
    }
    Log::info(QStringLiteral("[dialog] \"%1\" waits until the capture is over").arg(describe(dialog)));
    auto* timer = new QTimer(dialog);
    timer->setObjectName(WaitTimerName);
    timer->setInterval(PollIntervalMs);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, waited] {
        const bool late = waited.elapsed() >= MaximumWaitMs;
        if (!late && mustWait(dialog))
            return;
        timer->stop();
        timer->setObjectName(QString());
        timer->deleteLater();
        if (late)
            Log::warning(QStringLiteral("[dialog] \"%1\" shown over a capture still running after %2 s")
                             .arg(describe(dialog))
                             .arg(MaximumWaitMs / 1000));
        showNow(dialog);
    });
    if (auto* asDialog = qobject_cast<QDialog*>(dialog)) {
        // Answered (or taken down from code) before it could show.
        QObject::connect(asDialog, &QDialog::finished, timer, [timer] {
            timer->stop();
            timer->setObjectName(QString());
            timer->deleteLater();
        });
    }
    timer->start();
}

int DialogPresenter::run(QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(dialog, &QDialog::finished, &loop, [&loop, &finished] {
        finished = true;
        loop.quit();
    });
    QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    dialog->setResult(QDialog::Rejected);
    present(dialog);
    if (!finished && guard)
        loop.exec(QEventLoop::DialogExec);
    return guard ? guard->result() : QDialog::Rejected;
}
