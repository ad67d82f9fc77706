#include "foundation/ui/windows/ModalWindows.h"

#include "foundation/ui/windows/VeskModalWindow.h"

#include <QApplication>
#include <QWidget>

#include <cstring>

namespace {

// Annotation windows are known by their class name through Qt's meta-object
// system, so this code needs no link to the editor: a window whose class
// derives from VeskAnnotateWindow (declared with Q_OBJECT) matches; one of
// exactly that class does not, and is treated like any other window.
bool isAnnotationWindowSubclass(const QWidget* window)
{
    return window->inherits("VeskAnnotateWindow") &&
           std::strcmp(window->metaObject()->className(), "VeskAnnotateWindow") != 0;
}

} // namespace

void ModalWindows::sendModalWindowsToBack()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (isAnnotationWindowSubclass(window) && window->isVisible() && !window->isMinimized()) {
            // Behind the others, and without the keyboard focus.
            window->lower();
            if (QWidget* focused = window->focusWidget())
                focused->clearFocus();
            continue;
        }
        if (qobject_cast<VeskModalWindow*>(window)) {
            window->hide();
            continue;
        }
        if (window->windowTitle() == QStringLiteral("Settings"))
            window->hide();
    }
}
