#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class RequestVideoViewController;
class QWidget;

// How the older controllers get a request-content form, and what the form
// asks of the application around it. The shell fills the services at launch;
// each default does what can be done from here (or only logs). Main thread.
class RequestVideoWrapper
{
public:
    struct Services
    {
        // Hides the form's sheet (the main window's hideRequestVideoController).
        std::function<void()> closeForm;
        // The application delegate's copyRequestVideoURL: a fresh form.
        std::function<void()> copyRequestVideoURL;
        // The application delegate's openWebApp: with the sender named.
        std::function<void(const QString& sender)> openWebApp;
        // Hands a complete address to the default browser.
        std::function<void(const QUrl& address)> openURL;
        // The display text of the Request action's global shortcut.
        std::function<QString()> requestShortcutText;
    };
    static Services& services();
    // Puts every service back to its default.
    static void resetServices();

    // A new controller with a new feature object and a form of fresh initial
    // values; the caller owns it.
    static RequestVideoViewController* makeController(QWidget* parent = nullptr);
};
