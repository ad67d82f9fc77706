#pragma once

#include "drops/VSKDrop.h"

#include <QString>
#include <QUrl>

class QWidget;

// What the notices need of the rest of the application: the recording state,
// the main drops list, the annotation editor, the upload retry and the main
// window. The shell installs one (VeskNotification::setHost); each default here
// does the least that still makes sense before those parts exist: it goes
// through ApplicationServices where that has the command, otherwise it logs.
// Every call arrives on the main thread, except isRecording and
// dropForIdentifier, which may be asked from any thread.
class VeskNotificationHost
{
public:
    virtual ~VeskNotificationHost() = default;

    // A screen recording runs.
    virtual bool isRecording() const { return false; }
    // The drop of the main list whose slug or uuid is the identifier; none when
    // there is no such drop.
    virtual VSKDropRef dropForIdentifier(const QString& identifier) const
    {
        Q_UNUSED(identifier);
        return {};
    }
    // A drop fetched from the service before it is opened: points its local
    // file at its place in the cache.
    virtual void prepareFetchedDrop(const VSKDropRef& drop) { Q_UNUSED(drop); }
    // Opens the drop in the annotation editor. The default asks the
    // application's "annotate" command with the drop's slug.
    virtual void openAnnotate(const VSKDropRef& drop);
    // Uploads again what failed.
    virtual void retryLastUpload();
    // Shows the main window.
    virtual void showMainWindow();
    // Shows the main window with its in-app notifications panel.
    virtual void showNotificationsPanel();
    // The window alert sheets go on; none makes them application-modal windows.
    virtual QWidget* mainWindow() const { return nullptr; }
    // Opens an address: "orvane" addresses run as the application's own URL
    // commands, every other goes to the user's browser.
    virtual void openURL(const QUrl& url);
};
