#pragma once

// Small helpers the drops list's command files share.

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskDropMenuManager.h"

#include <QApplication>
#include <QList>
#include <QString>

namespace DropCommandSupport {

// Where a command came from, for the analytics events.
inline QString sourceOf(const QObject* sender)
{
    return VeskDropMenuManager::eventSource(sender);
}

// The drops of the list that are there at all.
inline QList<VSKDropRef> present(const QList<VSKDropRef>& drops)
{
    QList<VSKDropRef> result;
    for (const VSKDropRef& drop : drops) {
        if (drop)
            result << drop;
    }
    return result;
}

inline void beep()
{
    QApplication::beep();
}

} // namespace DropCommandSupport
