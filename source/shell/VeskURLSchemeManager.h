#pragma once

#include <QString>
#include <QUrl>

// Runs the commands of "orvane" addresses, by host. Commands that arrive before
// the application is ready wait and are retried every second.
class VeskURLSchemeManager
{
public:
    enum Command
    {
        NotFound = -1,
        Flyout = 0,
        UploadFromPasteboard = 1,
        Screenshot = 2,
        ScreenRecording = 3,
        Annotate = 4,
        RecordWebcam = 5,
        Auth = 6,
        File = 7,
        Preferences = 8,
        Logout = 9,
    };

    static Command commandFor(const QUrl& url);
    static void handleUrl(const QUrl& url);
    // Signs in with a token from the browser: loads the account and hands it
    // to the account controller.
    static void handleLogin(const QString& token, const QString& refreshToken);

    // Marks the application ready for commands (waiting ones then run).
    static void setAppIsReady(bool ready);
    static bool appIsReady();
};
