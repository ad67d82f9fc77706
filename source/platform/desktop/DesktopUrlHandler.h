#pragma once

#include <QObject>
#include <QUrl>

// Takes over QDesktopServices::openUrl for web addresses, e-mail addresses and
// local files, so that every caller of it opens them through DesktopOpener's
// watched xdg-open (its output in the log, a failure told to the user) rather
// than Qt's unwatched one. A handler a test installs for a scheme replaces
// this one for that scheme.
class DesktopUrlHandler : public QObject
{
    Q_OBJECT
public:
    static void install();
    static void uninstall();

public Q_SLOTS:
    void open(const QUrl& url);

private:
    DesktopUrlHandler() = default;
};
