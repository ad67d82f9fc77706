#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The main window's web panel as the sign-in module makes it: a page of the
// service across the whole window under two header lines and a back arrow.
// The module carries the web engine; the window that hosts the panel reaches
// it only through this interface. Main thread only.
class WebPanelScreen
{
public:
    // What the panel asks of the window that hosts it. A missing entry is
    // skipped (hideWindow and openInBrowser have defaults, see each).
    struct Actions
    {
        // The window's onboarding-progress toggle; closes this panel.
        std::function<void()> togglePanel;
        // Hides the main window (default: ApplicationServices::hideMainWindow).
        std::function<void()> hideWindow;
        // Opens an http or https address in the browser (default:
        // QDesktopServices); answers whether it opened.
        std::function<bool(const QUrl&)> openInBrowser;
        // The service's web application, shown when the service address is
        // no address to put the dashboard on.
        std::function<QUrl()> webAppAddress;
    };

    virtual ~WebPanelScreen() = default;

    // The panel's widget; owned by its parent, or by whoever takes it.
    virtual QWidget* view() = 0;
    // The address of the page to load; setting it makes the next navigation
    // decision the page's own load again. Empty: the service's dashboard.
    virtual QString url() const = 0;
    virtual void setUrl(const QString& url) = 0;
    // Whether an ordinary link hides the main window (true at first).
    virtual bool shouldHideAppOnNavigation() const = 0;
    virtual void setShouldHideAppOnNavigation(bool hide) = 0;
    virtual void setHeaderText(const QString& text) = 0;
    virtual void setSubheaderText(const QString& text) = 0;
};
