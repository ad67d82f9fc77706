#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"
#include "platform/desktop/CaptureDevice.h"

#include <QMenu>

#include <functional>
#include <optional>

// Builds a device menu from VSKAvailableCaptureDevicesMenu's entries: section
// titles as disabled entries (10-point semibold, grey), device entries
// indented with the item as the action's data (a VSKMenuItemRef), the given
// slot and the item's selection as check mark; optionally the camera mode
// entries "Mirrored" and "Natural" (identifiers "CameraMirrored" and
// "CameraNatural"), the current mode checked. For the camera list only the
// titles "Camera" and "Microphone" stay, entries without an id are left out
// and separators go between sections. Main thread.
class VeskDeviceSelectionMenu
{
public:
    struct Options
    {
        CaptureDevice::Medium mediaType = CaptureDevice::Medium::Audio;
        bool cameraList = false;
        std::optional<CaptureDevice> currentDevice;
        bool isCameraRecording = false;
        bool includeNone = false;
        bool includeCameraModes = false;
    };
    using Handler = std::function<void(QAction* chosen)>;

    // A menu owned by parent; each chosen entry goes to handler.
    static QMenu* menu(const Options& options, Handler handler, QWidget* parent);
    // The item of an entry of such a menu; null for titles and anything else.
    static VSKMenuItemRef itemOf(const QAction* action);
    static inline const QString CameraMirrored = QStringLiteral("CameraMirrored");
    static inline const QString CameraNatural = QStringLiteral("CameraNatural");
    // What the user reads for a camera mode entry of that identifier.
    static QString cameraModeTitle(const QString& identifier);
};
