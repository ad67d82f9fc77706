#pragma once

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// The application's own schemes ("orvane" and "kivra") inside the web panel.
// A page opens them for commands ("orvane://flyout"); the handler stops the
// request (nothing loads) and announces the address on the main thread, where
// the panel decides what runs. Unlike the sign-in view's handler it hands
// nothing to the URL command by itself. Addresses are never logged here.
class WebPanelSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr const char* KivraScheme = "kivra";

    // Makes the "kivra" scheme known to the web engine, like
    // OrvaneSchemeHandler::registerScheme for "orvane": before the first web
    // view or profile exists; a later call is refused with a warning.
    static bool registerScheme();
    static bool isSchemeRegistered();

    // Installs one handler for both schemes on the profile (owned by it).
    static WebPanelSchemeHandler* installOn(QWebEngineProfile* profile);

    explicit WebPanelSchemeHandler(QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

Q_SIGNALS:
    // Queued to the main thread.
    void addressRequested(const QUrl& url);
};
