/*
 * Registers a factory from which the main window gets its web panel. When called, the factory has
 * the sign-in module build a screen with the actions from panelActions(), then wraps it in a
 * HostedWebPanel. That wrapper passes addresses and header texts on to the screen and settles who
 * deletes the view.
 */
#include "shell/KivraWebPanelWiring.h"

#include "foundation/VeskPreferences.h"
#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/Log.h"
#include "service/VeskAccountController.h"
#include "service/WorkspaceLinks.h"
#include "service/ui/SignInScreenLoader.h"
#include "service/ui/WebPanelScreen.h"
#include "shell/KivraWebApp.h"

#include <QPointer>
#include <QWidget>

namespace {

// The module's panel as the main window holds it. The window owns the view
// once it shows it; a view it never took goes with this object.
class HostedWebPanel final : public MainWindowWebPanel
{
public:
    // The screen must not be null and should already have its view, since the view is fetched just
    // once, here. The factory in install() checks both beforehand.
    explicit HostedWebPanel(WebPanelScreen* screen) : m_screen(screen), m_view(screen->view()) {}
    ~HostedWebPanel() override
    {
        // A parent means the window took the view and Qt will delete it with that parent; deleting
        // it here as well would pull it out of the window. If the view is already gone, the
        // pointer reads null.
        if (m_view && !m_view->parent())
            delete m_view.data();
    }

    QWidget* view() const override { return m_view; }
    void setUrl(const QUrl& url) override
    {
        // The view stands for the whole panel: once it has been destroyed, m_screen is a plain
        // pointer that can't tell whether it still points at anything, so it is left alone.
        if (m_view)
            m_screen->setUrl(url.toString(QUrl::FullyEncoded));
    }
    void setHeaderText(const QString& text) override
    {
        if (m_view)
            m_screen->setHeaderText(text);
    }
    void setSecondHeaderText(const QString& text) override
    {
        if (m_view)
            m_screen->setSubheaderText(text);
    }

private:
    WebPanelScreen* m_screen;
    // Clears itself when the window destroys the view, which the destructor and the setters rely
    // on.
    QPointer<QWidget> m_view;
};

WebPanelScreen::Actions panelActions()
{
    WebPanelScreen::Actions actions;
    // The window controller is looked up when the action runs, not captured, so the action does
    // nothing when there is no window and can't hold on to an old one.
    actions.togglePanel = [] {
        if (VeskWindowController* window = VeskWindowController::current())
            window->showAchievementsPanel(nullptr);
    };
    actions.hideWindow = [] {
        if (VeskWindowController* window = VeskWindowController::current())
            window->hideWindow();
    };
    actions.openInBrowser = [](const QUrl& url) { return WorkspaceLinks::openAddress(url); };
    // Computed anew on each call, so a change of account or organisation shows without making the
    // panel again.
    actions.webAppAddress = [] {
        return KivraWebApp::address(VeskAccountController::sharedController().account(),
                                    VeskPreferences::currentOrganizationId());
    };
    return actions;
}

} // namespace

void KivraWebPanelWiring::install()
{
    MainWindowPanels::factories().webPanel = []() -> std::unique_ptr<MainWindowWebPanel> {
        WebPanelScreen* screen = SignInScreenLoader::createWebPanel(panelActions(), nullptr);
        // A screen without a view is treated like no screen: the caller gets null, and the
        // loader's error goes to the log.
        if (!screen || !screen->view()) {
            Log::warning(QStringLiteral("[main window] the web panel could not be made: %1")
                             .arg(SignInScreenLoader::errorString()));
            return nullptr;
        }
        return std::make_unique<HostedWebPanel>(screen);
    };
}
