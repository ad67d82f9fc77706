#pragma once

#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Catches the "orvane" addresses a page opens inside a web view (the sign-in
// page finishes with "orvane://auth?token=...&refresh_token=...") and hands
// them to the application's URL command, on the main thread, while a sign-in
// is pending (SignInState). At any other time the address is ignored and a
// log line says so. The request itself is always stopped: nothing loads.
// Addresses and their query items (the tokens) are never logged.
class OrvaneSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr const char* Scheme = "orvane";

    // Makes the scheme known to the web engine. It must run before the first
    // web view or profile exists (the engine reads its schemes once, when it
    // starts); the sign-in module calls it when it is loaded. A call after
    // that is refused with a warning. Calling it again does nothing.
    static bool registerScheme();
    static bool isSchemeRegistered();

    // Installs a handler on the profile, owned by the profile; does nothing
    // when the profile has one for the scheme already.
    static void installOn(QWebEngineProfile* profile);

    explicit OrvaneSchemeHandler(QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // What the handler does with an address, on the main thread: answers
    // whether it was handed on.
    static bool dispatch(const QUrl& url);
};
