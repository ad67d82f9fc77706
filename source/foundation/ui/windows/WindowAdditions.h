#pragma once

#include <QRect>
#include <QSize>

class QLineEdit;
class QWidget;

// Window sizing shared by the windows that show content of a given size.
class WindowAdditions
{
public:
    // Sizes the window for content of the size, within the available area of
    // the primary screen (an empty area without a screen):
    // - chrome C = frame height - window height + 40;
    // - height: with h = content height + 26, the available height when h + C
    //   does not fit, else the minimum height when that is larger than h + C,
    //   else h + 2C;
    // - width: with w = content width + 26, the available width when w does not
    //   fit, else the larger of w and the minimum width.
    // Sizes, minimum ones included, are the frame's (the window with its
    // decorations); the frame's top-left corner stays where it is.
    static void resizeForContentSize(QWidget* window, const QSize& contentSize);
    // The same with the available area given.
    static void resizeForContentSize(QWidget* window, const QSize& contentSize, const QRect& available);

    // The text field of the window's title bar: the window manager draws the
    // title bar on Linux, so there is none to answer.
    static QLineEdit* titleTextField(const QWidget* window);
};
