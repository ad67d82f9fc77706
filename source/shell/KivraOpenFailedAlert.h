#pragma once

#include "platform/desktop/DesktopOpener.h"

#include <memory>

class KivraAlert;

// Tells the user when the desktop opened nothing for an address, a folder or
// an e-mail: an alert that names what could not be opened (selectable) and
// offers to copy it, so it can be opened by hand. Installed as the desktop
// opener's failure handler for the whole application.
class KivraOpenFailedAlert
{
public:
    KivraOpenFailedAlert() = delete;

    static inline const QString AddressMessage = QStringLiteral("No browser opened the address");
    static inline const QString FolderMessage = QStringLiteral("No file manager opened the folder");
    static inline const QString MailMessage = QStringLiteral("No mail program opened the e-mail");
    // Alt+C presses it too.
    static inline const QString CopyTitle = QStringLiteral("Copy");

    // The alert for a failure: "OK" first, then "Copy".
    static std::unique_ptr<KivraAlert> alertFor(const DesktopOpener::Failure& failure);
    // What "Copy" puts on the clipboard: the file when there is one, else the target.
    static QString copiedText(const DesktopOpener::Failure& failure);
    // Shows the alert without blocking other windows; "Copy" copies.
    static void show(const DesktopOpener::Failure& failure);

    static void install();
    static void uninstall();
};
