/*
 * Converts points by adding or subtracting the screen's top-left corner, and looks up displays by
 * number or model name. With a screen at (1920, 0), local (10, 20) is global (1930, 20); without a
 * screen the point comes back unchanged.
 */
#include "foundation/ui/windows/ScreenAdditions.h"

#include "platform/desktop/DisplayIdentity.h"

#include <QGuiApplication>
#include <QScreen>

QPointF ScreenAdditions::convertLocalScreenPointToGlobal(const QScreen* screen, const QPointF& point)
{
    return screen ? point + QPointF(screen->geometry().topLeft()) : point;
}

QPointF ScreenAdditions::convertGlobalScreenPointToLocal(const QScreen* screen, const QPointF& point)
{
    return screen ? point - QPointF(screen->geometry().topLeft()) : point;
}

quint32 ScreenAdditions::displayID(const QScreen* screen)
{
    return DisplayIdentity::displayID(screen);
}

QScreen* ScreenAdditions::screenWithDisplayID(quint32 displayID)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        // If two screens gave the same number, the first in Qt's list would win.
        if (DisplayIdentity::displayID(screen) == displayID)
            return screen;
    }
    return nullptr;
}

QString ScreenAdditions::displayProductName(const QScreen* screen)
{
    const QString model = screen ? screen->model().trimmed() : QString();
    return model.isEmpty() ? QStringLiteral("Unknown") : model;
}
