#pragma once

#include <QString>
#include <QUrl>

// The application's commands as code below the shell starts them: an
// "orvane" address run as the URL command would, captures and recordings,
// the annotation editor, and the global shortcuts registered or released.
// Implemented by the shell (ApplicationServices); main thread. The defaults
// only log the request.
class CommandServices
{
public:
    virtual ~CommandServices() = default;
    virtual void handleURL(const QUrl& url) { Q_UNUSED(url); }
    // An interactive screenshot.
    virtual void takeScreenshot();
    virtual void recordScreen(bool inHD);
    virtual void recordWebcam();
    // Opens the drop with the slug in the annotation editor; an empty slug
    // takes a new screenshot for the editor instead.
    virtual void annotate(const QString& slug);
    // Opens the first loaded drop of that name in the annotation editor, or
    // tells the user that none has it.
    virtual void openDropNamed(const QString& name);
    virtual void registerHotkeys() {}
    virtual void unregisterHotkeys() {}

    static CommandServices& shared();
};
