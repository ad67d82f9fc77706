#pragma once

#include <QPointF>
#include <QString>
#include <QtGlobal>

class QScreen;

// Screen coordinates and display identity.
class ScreenAdditions
{
public:
    // Between a point relative to the screen's top-left corner and the same
    // point on the virtual desktop.
    static QPointF convertLocalScreenPointToGlobal(const QScreen* screen, const QPointF& point);
    static QPointF convertGlobalScreenPointToLocal(const QScreen* screen, const QPointF& point);

    // The display's number (see DisplayIdentity); 0 for no screen.
    static quint32 displayID(const QScreen* screen);
    // The attached screen with that number, null when none has it.
    static QScreen* screenWithDisplayID(quint32 displayID);
    // The model name the display reports, "Unknown" when it reports none.
    static QString displayProductName(const QScreen* screen);
};
