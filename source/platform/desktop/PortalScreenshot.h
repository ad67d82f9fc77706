#pragma once

#include "platform/desktop/PortalRequest.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

// The whole desktop as the compositor shows it, through the desktop portal's
// Screenshot interface: on a Wayland session the X server (XWayland) sees
// only X11 windows, so this is how Kivra reads the screen there. The portal
// writes a picture file and names it in its answer; it is read and removed
// at once.
class PortalScreenshot
{
public:
    static constexpr const char* interface = "org.freedesktop.portal.Screenshot";
    // The desktop may ask the user the first time, so the wait is long.
    static constexpr int timeoutMs = 60000;

    PortalScreenshot() = delete;

    // Non-interactive: the whole desktop at once. Interactive: the desktop's
    // own dialog, where the user picks a window or an area. Waits for the
    // answer in a local event loop. A null image, with the reason in `error`
    // ("Kivra cannot read the screen: the request was refused on the desktop
    // (portal response 1)", or the bus error when there is no portal), when
    // there is no picture; `declined` tells the portal's response 1 (the user
    // refused, or cancelled the desktop's picker) from every other failure.
    static QImage grab(bool interactive, QString* error, int limitMs = timeoutMs, bool* declined = nullptr);

    // The Screenshot call's options.
    static QVariantMap options(bool interactive);

    // The picture file a Screenshot answer names, as the PNG bytes the portal
    // wrote (read once, not decoded), and the file removed; its size from the
    // PNG header in `size`. Empty, with the reason in `error` ("Kivra cannot
    // read the screen: ..."), for a failed answer, a missing or oversized
    // file, or one that is no PNG of a plausible size.
    static QByteArray takePicture(const PortalRequest::Answer& answer, QSize* size, QString* error);

    // Whether the session's portal offers screenshots; the reason when not.
    static bool isAvailable(QString* reason = nullptr);
};
