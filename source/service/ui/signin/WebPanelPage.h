#pragma once

#include <QWebEnginePage>

#include <functional>

// The page of the web panel. Every navigation of its frames goes to the
// panel's decision (the panel answers whether the view follows). Links that
// ask for a new window are decided the same way and never open one. The
// application's own schemes pass to the profile's scheme handler, which the
// panel hears from instead.
class WebPanelPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using Decision = std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)>;

    WebPanelPage(QWebEngineProfile* profile, Decision decision, QObject* parent = nullptr);

    static bool isApplicationScheme(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    Decision m_decision;
    // A page made for a link that asked for a new window: it only passes on
    // the address of its first navigation, then goes away.
    bool m_catchesNewWindow = false;
};
