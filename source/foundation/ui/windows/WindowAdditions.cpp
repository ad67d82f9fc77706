/*
 * Works out a frame size from a content size and an available area, then applies it to the window.
 * The sums are in frame sizes; the decoration comes off at the end because QWidget::resize()
 * excludes it.
 */
#include "foundation/ui/windows/WindowAdditions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void WindowAdditions::resizeForContentSize(QWidget* window, const QSize& contentSize)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    resizeForContentSize(window, contentSize, screen ? screen->availableGeometry() : QRect());
}

void WindowAdditions::resizeForContentSize(QWidget* window, const QSize& contentSize, const QRect& available)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->size();
    const int chrome = decoration.height() + 40;

    const int h = contentSize.height() + 26;
    int height = 0;
    // With a decoration 30 high, chrome is 70. Content 400 high gives h = 426; if 496 fits, the
    // frame is 566 high, or 530 when the minimum height is 500.
    if (h + chrome > available.height())
        height = available.height();
    else if (window->minimumHeight() + decoration.height() > h + chrome)
        height = window->minimumHeight() + decoration.height();
    else
        height = h + 2 * chrome;

    const int w = contentSize.width() + 26;
    const int width =
        w > available.width() ? available.width() : qMax(w, window->minimumWidth() + decoration.width());

    window->resize(width - decoration.width(), height - decoration.height());
    // move() positions the frame, so the corner saved before resizing goes back unchanged.
    window->move(frame.topLeft());
}

QLineEdit* WindowAdditions::titleTextField(const QWidget* window)
{
    (void)window;
    return nullptr;
}
