#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands addresses and files to the desktop: opens an address in its program
// (mail program for "mailto:", file manager for a folder) and reveals a file,
// selected, in the file manager. Tests replace either half with a recorder.
// Main thread only; nothing here waits.
class DesktopOpener
{
public:
    DesktopOpener() = delete;

    using OpenHandler = std::function<void(const QUrl& url)>;
    using RevealHandler = std::function<void(const QString& path)>;

    // QDesktopServices::openUrl, or the installed handler (which always
    // counts as opened). False when the desktop could not open the address.
    static bool openUrl(const QUrl& url);
    // Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
    // to show the file selected; when no file manager answers within the time
    // limit, opens the file's folder through openUrl instead. The installed
    // handler replaces all of it.
    static void revealFile(const QString& path);

    // Empty handlers restore the real behaviour.
    static void setOpenHandler(OpenHandler handler);
    static void setRevealHandler(RevealHandler handler);
};
