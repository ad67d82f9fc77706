#include "foundation/ui/windows/SheetPlacement.h"

#include <QBasicTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

namespace {
// Places its sheet a turn of the event loop after each show, once the window
// manager has mapped it.
class ShownSheetPlacer : public QObject
{
public:
    ShownSheetPlacer(QWidget* sheet, const QWidget* parent) : QObject(sheet), m_parent(parent)
    {
        setObjectName(QStringLiteral("sheetPlacer"));
        sheet->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            m_sheet = static_cast<QWidget*>(watched);
            m_tries = 0;
            m_timer.start(FrameCheckMs, this);
        }
        return false;
    }

protected:
    // The window manager tells its decorations a moment after mapping; until
    // then the frame is taken to be the window. Placed once they are known,
    // or after FrameWaitMs without them.
    void timerEvent(QTimerEvent*) override
    {
        if (!m_sheet || !m_sheet->isVisible()) {
            m_timer.stop();
            return;
        }
        const bool framed = m_sheet->frameGeometry() != m_sheet->geometry();
        if (!framed && ++m_tries * FrameCheckMs < FrameWaitMs)
            return;
        m_timer.stop();
        SheetPlacement::place(m_sheet, m_parent);
    }

private:
    static constexpr int FrameCheckMs = 20;
    static constexpr int FrameWaitMs = 1000;
    QPointer<const QWidget> m_parent;
    QPointer<QWidget> m_sheet;
    QBasicTimer m_timer;
    int m_tries = 0;
};
} // namespace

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
    if (!sheet || !parent)
        return;
    const QWidget* window = parent->window();
    // A parent that hid meanwhile (the main window steps aside when the focus
    // leaves it) still tells where it was; one never placed tells nothing.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Moved))
        return;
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

void SheetPlacement::placeWhenShown(QWidget* sheet, const QWidget* parent)
{
    if (!sheet)
        return;
    delete sheet->findChild<QObject*>(QStringLiteral("sheetPlacer"), Qt::FindDirectChildrenOnly);
    new ShownSheetPlacer(sheet, parent);
    place(sheet, parent);
}
