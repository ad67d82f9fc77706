#pragma once

#include <QWebEnginePage>

// The page of the sign-in view. It keeps the sign-in page and its assets in
// the view, lets "orvane" addresses through to the scheme handler, and cancels
// every other navigation of the main frame, announcing it with
// linkLeavingPage so the sign-in screen can open it in the browser. Links that
// ask for a new window are treated the same way.
class AuthWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit AuthWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The rule itself: the address, without its scheme, contains "downloads"
    // (the download host of the sign-in page and its assets).
    static bool staysInView(const QUrl& url);

Q_SIGNALS:
    void linkLeavingPage(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    // A page made for a link that asked for a new window: it only passes on
    // the address of its first navigation, then goes away.
    bool m_catchesNewWindow = false;
};
