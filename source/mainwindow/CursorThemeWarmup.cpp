#include "mainwindow/CursorThemeWarmup.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

void CursorThemeWarmup::scheduleAtIdle()
{
    static bool scheduled = false;
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &CursorThemeWarmup::run);
}

void CursorThemeWarmup::run()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // A native window that is never mapped: setting a shape on it makes the
    // platform load and keep that shape.
    QWindow window;
    window.create();
    for (const Qt::CursorShape shape : {Qt::ArrowCursor, Qt::PointingHandCursor, Qt::IBeamCursor})
        window.setCursor(QCursor(shape));
}
