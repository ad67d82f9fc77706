/*
 * Takes a snapshot of what an X display offers for capture: its monitors, its on-screen windows
 * and the applications that own them. Monitors are read over a short-lived connection of its own,
 * and windows through the window list, which is given the same display name. The rest renders a
 * capture filter as one line of text.
 */
#include "recordings/ShareableContent.h"

#include "platform/desktop/DisplayIdentity.h"
#include "platform/desktop/WindowList.h"

#include <QSet>
#include <QStringList>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>

std::optional<ShareableContent> ShareableContent::current(const QByteArray& xDisplay, QString* error)
{
    // A name passed in wins over the environment.
    const QByteArray name = xDisplay.isEmpty() ? qgetenv("DISPLAY") : xDisplay;
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("No X display is set");
        return std::nullopt;
    }
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    // xcb_connect never returns null; a failed connection is still an object that has to be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        if (error)
            *error = QStringLiteral("Cannot connect to the X display %1").arg(QString::fromLocal8Bit(name));
        return std::nullopt;
    }
    ShareableContent content;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The 1 asks for active monitors only. A null reply, as when RandR is missing, leaves the list
    // empty and leads to the fallback below.
    auto* monitors = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr);
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* info = it.data;
            QString monitorName;
            auto* atomName =
                xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, info->name), nullptr);
            if (atomName) {
                monitorName = QString::fromUtf8(xcb_get_atom_name_name(atomName),
                                                xcb_get_atom_name_name_length(atomName));
                std::free(atomName);
            }
            ShareableDisplay display;
            display.name = monitorName;
            display.frame = QRect(info->x, info->y, info->width, info->height);
            display.xDisplay = name;
            quint32 id = DisplayIdentity::randrOutput(connection, screen->root, monitorName);
            // An output id of 0 means none was found, so the id is derived from the monitor's name
            // instead.
            display.displayID = id ? id : DisplayIdentity::idFromName(monitorName);
            content.displays.append(display);
        }
        std::free(monitors);
    }
    // With no monitor reported, the whole root window stands as a single display at 0,0, named
    // after the X display, so a successful result always holds at least one display.
    if (content.displays.isEmpty()) {
        ShareableDisplay display;
        display.name = QString::fromLocal8Bit(name);
        display.frame = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        display.xDisplay = name;
        display.displayID = DisplayIdentity::idFromName(display.name);
        content.displays.append(display);
    }
    // The screen pointer lies in the connection's own memory and must not be used after this.
    xcb_disconnect(connection);

    const WindowList list(name);
    QSet<qint64> seen;
    for (const WindowList::Window& window : list.onScreenWindows()) {
        content.windows.append(ShareableWindow{window.id, window.name, window.hasName, window.pid,
                                               window.ownerName, window.bounds});
        // Windows sharing a process give one application, in order of first appearance. Windows
        // with pids 10, 10 and 0 make three windows but one application, as a pid of 0 names no
        // process.
        if (window.pid && !seen.contains(window.pid)) {
            seen.insert(window.pid);
            content.applications.append(ShareableApplication{window.pid, window.ownerName});
        }
    }
    return content;
}

// For example: display DP-1 1920x1080+0+0, excluded apps [Editor(42)], exception windows [7
// "Notes"]. Empty lists show as [].
QString ContentFilter::description() const
{
    QStringList apps;
    for (const ShareableApplication& app : excludedApplications)
        apps.append(QStringLiteral("%1(%2)").arg(app.name).arg(app.pid));
    QStringList windows;
    for (const ShareableWindow& window : exceptingWindows)
        windows.append(QStringLiteral("%1 \"%2\"").arg(window.windowID).arg(window.title));
    return QStringLiteral("display %1 %2x%3+%4+%5, excluded apps [%6], exception windows [%7]")
        .arg(display.name)
        .arg(display.frame.width())
        .arg(display.frame.height())
        .arg(display.frame.x())
        .arg(display.frame.y())
        .arg(apps.join(QStringLiteral(", ")), windows.join(QStringLiteral(", ")));
}
