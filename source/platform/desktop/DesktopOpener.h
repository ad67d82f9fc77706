#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands addresses, folders, files and e-mails to the desktop: opens an address
// in its program (browser, mail program for "mailto:", file manager for a
// folder) through xdg-open, composes an e-mail, with a file attached, through
// xdg-email, and reveals a file, selected, in the file manager.
//
// The desktop's programs run as children whose output goes to the log, never
// to Kivra's terminal (a query such as a sign-in token is left out). When one
// reports that nothing opened (it exits with an error or does not start), the
// installed failure handler hears of it, so that the user is told. One still
// running after a few seconds (a browser started in the foreground) counts as
// opened and is left to run.
//
// Tests replace the opening, the revealing or the programs' names. Main thread
// only; nothing here waits.
class DesktopOpener
{
public:
    DesktopOpener() = delete;

    struct Failure
    {
        enum Kind
        {
            Address, // a web or other address: no browser or program opened it
            Folder,  // a folder or file: no file manager opened it
            Mail     // an e-mail: no mail program opened it
        };
        Kind kind = Address;
        // Opened without the user asking just then (a finished upload's page):
        // the failure is logged, not shown.
        bool quiet = false;
        // What could not be opened, as the user may copy it: the address
        // without a "token" query item, the folder's path, or the e-mail's
        // recipient.
        QString target;
        // The file an e-mail was to carry (empty for none).
        QString attachment;
        // What the program wrote, at most 16 KB.
        QString output;
    };

    // An e-mail for the user's mail program to open, not sent.
    struct Email
    {
        QString recipient;
        QString subject;
        QString body;
        // A file to attach (empty for none).
        QString attachment;
    };

    using OpenHandler = std::function<void(const QUrl& url)>;
    using ComposeHandler = std::function<void(const Email& email)>;
    using RevealHandler = std::function<void(const QString& path)>;
    using FailureHandler = std::function<void(const Failure& failure)>;

    // Hands the address to QDesktopServices::openUrl, or calls the installed
    // handler (which always counts as opened). With DesktopUrlHandler
    // installed (the application does at launch) that runs runOpener.
    static bool openUrl(const QUrl& url);
    // Starts xdg-open for the address (a local file by its path), or, for a web
    // address, the browser the environment names ($BROWSER). False when
    // it could not even start; the failure handler hears of that and of a
    // later error.
    static bool runOpener(const QUrl& url);
    // Asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems)
    // to show the file selected; when no file manager answers within the time
    // limit, opens the file's folder through openUrl instead. The installed
    // handler replaces all of it.
    static void revealFile(const QString& path);
    // Starts xdg-email with the e-mail's subject, body and file (when given)
    // for its recipient, or calls the installed handler. False when it could
    // not start; the failure handler hears of that and of a later error.
    static bool composeEmail(const Email& email);

    // Empty handlers restore the real behaviour (and no failure handler).
    static void setOpenHandler(OpenHandler handler);
    static void setRevealHandler(RevealHandler handler);
    static void setComposeHandler(ComposeHandler handler);
    static void setFailureHandler(FailureHandler handler);
    // The opening and e-mail programs, "xdg-open" and "xdg-email" unless a
    // test names others; how long a running one is waited for (5 s).
    static void setProgramsForTesting(const QString& opener, const QString& mailer, int waitMs = 5000);

    // While one lives (on the main thread), what fails to open is logged, not
    // shown: for what Kivra opens by itself, such as a finished upload's page,
    // whose link is on the clipboard already.
    class QuietFailures
    {
    public:
        QuietFailures();
        ~QuietFailures();
        QuietFailures(const QuietFailures&) = delete;
        QuietFailures& operator=(const QuietFailures&) = delete;
    };

    // The address as the user may see it: no user info, no "token" query item.
    static QString shownAddress(const QUrl& url);
};
