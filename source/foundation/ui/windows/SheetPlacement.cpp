#include "foundation/ui/windows/SheetPlacement.h"

#include <QScreen>
#include <QWidget>

QRect SheetPlacement::frameFor(const QRect& sheetFrame, const QRect& parentFrame, const QRect& available)
{
    QRect frame(QPoint(), sheetFrame.size());
    frame.moveTopLeft(
        QPoint(parentFrame.left() + (parentFrame.width() - frame.width()) / 2, parentFrame.top()));
    if (available.isEmpty())
        return frame;
    if (frame.right() > available.right())
        frame.moveRight(available.right());
    if (frame.left() < available.left())
        frame.moveLeft(available.left());
    if (frame.bottom() > available.bottom())
        frame.moveBottom(available.bottom());
    if (frame.top() < available.top())
        frame.moveTop(available.top());
    return frame;
}

void SheetPlacement::place(QWidget* sheet, const QWidget* parent)
{
    if (!sheet || !parent || !parent->isVisible())
        return;
    const QWidget* window = parent->window();
    sheet->ensurePolished();
    if (!sheet->testAttribute(Qt::WA_Resized))
        sheet->adjustSize();
    // Before it is shown a sheet has no frame yet: its decorations are taken as
    // those of its parent.
    const QRect parentFrame = window->frameGeometry();
    const QMargins decoration(
        window->geometry().left() - parentFrame.left(), window->geometry().top() - parentFrame.top(),
        parentFrame.right() - window->geometry().right(), parentFrame.bottom() - window->geometry().bottom());
    const QRect sheetFrame =
        sheet->isVisible() ? sheet->frameGeometry() : sheet->geometry().marginsAdded(decoration);
    const QScreen* screen = window->screen();
    const QRect frame = frameFor(sheetFrame, parentFrame, screen ? screen->availableGeometry() : QRect());
    // move() places the frame's top-left corner.
    sheet->move(frame.topLeft());
}
