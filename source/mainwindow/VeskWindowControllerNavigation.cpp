/*
 * Swaps the screens in the main window's navigation area and keeps tab, title, toolbar and height
 * in step with them. Tab changes, the first load of the drops and the sign-in path go through
 * pushViewController or popToViewController to transitionFromViewController, which replaces
 * m_rootViewController and runs the appear and disappear callbacks. Apart from the heights set
 * directly for a tab or for sign-in, updateHeightNavigationView decides the height from tab,
 * account, drop count and hosted panels. Code that changes one of these has to do so before
 * calling it.
 */
#include "mainwindow/VeskWindowController.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/FavoritesViewController.h"
#include "dropsui/list/VeskDropsController.h"
#include "foundation/SessionServices.h"
#include "foundation/StatusItemServices.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/VSKDropsView.h"
#include "mainwindow/VSKMainWindowViewController.h"
#include "mainwindow/actions/VeskTitleBarView.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VeskAccountController.h"
#include "service/ui/SignInScreenLoader.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
int defaultHeight()
{
    return qRound(Zovodazarize::defaultWindowHeight());
}

// Serves the collections tab too: updateHeightNavigationView uses it whenever the current tab is
// not DropsTab.
int favoritesHeight()
{
    return qRound(Zovodazarize::favoritesWindowHeight());
}

// Stands in when no makeCollectionsViewController hook is set. The bare drops view is wrapped in a
// controller so that the transition code can handle it like the other screens; the view is a child
// of the wrapper and goes with it.
VeskViewController* makeEmptyCollectionsScreen()
{
    auto* screen = new VeskViewController();
    screen->setObjectName(QStringLiteral("CollectionsViewController"));
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new VSKDropsView(VeskDropsListTypeCollections, screen));
    return screen;
}
} // namespace

// ---- Screens ------------------------------------------------------------------

void VeskWindowController::pushViewController(VeskViewController* controller)
{
    // The QPointer covers a screen that is destroyed before the lambda runs. m_rootViewController
    // is read inside the lambda, so when two switches are queued the second one leaves the screen
    // that the first brought in.
    Dispatch::onMainThread(this, [this, controller = QPointer<VeskViewController>(controller)] {
        if (controller)
            transitionFromViewController(m_rootViewController, controller, true);
    });
}

void VeskWindowController::popToViewController(VeskViewController* controller)
{
    // There is no stack to unwind: the given screen simply becomes the root, and the direction
    // flag is the one difference from pushViewController.
    Dispatch::onMainThread(this, [this, controller = QPointer<VeskViewController>(controller)] {
        if (controller)
            transitionFromViewController(m_rootViewController, controller, false);
    });
}

void VeskWindowController::transitionFromViewController(VeskViewController* from, VeskViewController* to,
                                                        bool fromRight)
{
    if (!to || !navigationView())
        return;
    Q_UNUSED(fromRight); // the slide takes no time; both directions end alike
    if (to == m_veskAuthController && to->parentWidget() == m_navigationView)
        to->hide(); // never present twice: it is shown again below
    // With no earlier screen, or the same one again, no callbacks run and nothing is deleted.
    // Without the from == to test, the steps below would hide the screen just shown and, if it is
    // not a kept one, delete it.
    if (!from || from == to) {
        m_rootViewController = to;
        insertView(to);
        updateWindowTitle();
        return;
    }
    from->viewWillDisappear();
    to->viewWillAppear();
    // Re-parenting hides a widget in Qt, which is why show() has to follow.
    to->setParent(m_navigationView);
    to->setAttribute(Qt::WA_DeleteOnClose, false);
    // Must come before the layout call, because layOutNavigationView sizes whatever
    // m_rootViewController points to.
    m_rootViewController = to;
    layOutNavigationView();
    to->show();
    to->raise();
    // raise() has just put the screen above the back bar, so the bar is lifted again. isHidden()
    // asks whether the bar itself was hidden, so this also works while the window is not on show.
    if (m_actionBackView && !m_actionBackView->isHidden())
        m_actionBackView->raise();

    // The focus stays in the window when the screen that held it goes.
    const bool hadFocus = m_window && m_window->isActiveWindow();
    to->setFocus();
    from->viewDidDisappear();
    from->hide();
    if (hadFocus)
        m_window->activateWindow();
    // Screens other than the kept ones (drops, sign-in) are made anew on each
    // switch and dropped when left.
    if (from != m_mainViewController && from != m_veskAuthController)
        from->deleteLater();
    to->viewDidAppear();
    updateWindowTitle();
    updateWindow();
}

void VeskWindowController::updateWindowTitle()
{
    // Named for what it shows, so that the desktop's window lists tell the
    // sign-in panel from the lists.
    if (m_window)
        m_window->setWindowTitle(isSignInScreen(m_rootViewController) ? QStringLiteral("Sign in to Kivra")
                                                                      : QStringLiteral("Kivra Drops"));
}

// Brings in a screen without callbacks. The caller has to set m_rootViewController first,
// otherwise the layout call does not size this view.
void VeskWindowController::insertView(QWidget* view)
{
    if (!view || !m_navigationView)
        return;
    view->setParent(m_navigationView);
    layOutNavigationView();
    view->show();
    if (m_actionBackView && !m_actionBackView->isHidden())
        m_actionBackView->raise();
}

void VeskWindowController::layOutNavigationView()
{
    if (!m_navigationView)
        return;
    const QRect bounds = m_navigationView->rect();
    // Space is kept for the back bar on the two tabs that show it. With a view 400 high and a bar
    // of 40, for instance, the screen would start at 40 and be 360 high.
    const int top =
        (m_currentTab == FavoritesTab || m_currentTab == CollectionsTab) ? ActionBackViewHeight : 0;
    if (m_actionBackView)
        m_actionBackView->setGeometry(0, 0, bounds.width(), ActionBackViewHeight);
    // A root screen that has not been moved into the navigation view yet is left alone, since
    // these bounds are in that view's coordinates.
    if (m_rootViewController && m_rootViewController->parentWidget() == m_navigationView)
        m_rootViewController->setGeometry(bounds.adjusted(0, top, 0, 0));
}

// ---- Tabs ---------------------------------------------------------------------

void VeskWindowController::backClicked()
{
    changeMainListIndex(DropsTab);
}

void VeskWindowController::mainListIndexChanged(const QVariant& index)
{
    // A value that cannot be read as a number becomes 0. Asking for the current tab again does
    // nothing, so a favorites or collections screen is not rebuilt for it.
    const int tab = index.toInt();
    if (tab != m_currentTab)
        changeMainListIndex(tab);
}

void VeskWindowController::changeMainListIndex(int index)
{
    // Both flags are cleared before the switch and the new tab's flag is set after its screen is
    // pushed, so the two are not left on together. This method does not compare with the current
    // tab, which lets authenticationRequired force the drops list back.
    CollectionsController::setIsCollectionsActive(false);
    FavoritesController::setIsFavoritesActive(false);
    m_currentTab = index;
    window(); // the window exists from here on
    switch (index) {
    case CollectionsTab: {
        hideToolbar();
        m_backButton->setText(QStringLiteral("Collections"));
        VeskViewController* const screen = hooks().makeCollectionsViewController
                                               ? hooks().makeCollectionsViewController()
                                               : makeEmptyCollectionsScreen();
        setHeightNavigationView(favoritesHeight());
        pushViewController(screen);
        CollectionsController::setIsCollectionsActive(true);
        break;
    }
    case FavoritesTab: {
        hideToolbar();
        m_backButton->setText(QStringLiteral("Favorites"));
        auto* screen = new FavoritesViewController();
        screen->setWindowController(this);
        setHeightNavigationView(favoritesHeight());
        pushViewController(screen);
        FavoritesController::setIsFavoritesActive(true);
        break;
    }
    case DropsTab:
        showToolbar();
        m_backButton->setText(QString());
        m_actionBackView->hide();
        updateHeightNavigationView();
        // While m_mainViewController is still null the switch is skipped and the present screen
        // stays.
        popToViewController(m_mainViewController);
        break;
    default:
        break;
    }
}

// ---- Lists --------------------------------------------------------------------

void VeskWindowController::loadDrops()
{
    // With the drops list already on top, neither the fetches nor the screen are started a second
    // time.
    if (qobject_cast<VSKMainWindowViewController*>(topViewController()))
        return;
    if (hooks().setRecordingProcessing)
        hooks().setRecordingProcessing(true);
    if (hooks().statusItemSetProcessingRecording)
        hooks().statusItemSetProcessingRecording();

    QPointer<VeskWindowController> self(this);
    // Registered before fetchDrops so that a quick answer finds it in place. It is held by a
    // shared controller that does not belong to this window, hence the guarded self.
    DropsController::shared().setAfterDropsLoadEvent([self] {
        Log::info(QStringLiteral("[main window] the drops have loaded"));
        StatusItemServices::shared().statusItemSetProcessingDone();
        if (self) {
            // An open recording setup is closed, which sets a height of its own; otherwise the
            // height is worked out again for the new number of drops.
            if (self->m_recordingHelper && self->m_recordingHelper->parentWidget() == self->m_contentView)
                self->hideRecordingController();
            else
                self->updateHeightNavigationView();
        }
        DropsController::shared().fetchFailedRecordings();
    });
    DropsController::shared().fetchDrops();
    FavoritesController::shared().fetchDrops();

    // The member is set before the push because the transition compares against it to tell a kept
    // screen from one to delete.
    m_mainViewController = new VSKMainWindowViewController();
    m_mainViewController->setWindowController(this);
    pushViewController(m_mainViewController);
    Log::info(QStringLiteral("[main window] the drops list is shown"));
    if (m_titleBarView)
        m_titleBarView->showPanelButtons();
}

void VeskWindowController::updateHeightNavigationView()
{
    // Widgets may be touched on the main thread only, so the call is posted there and starts over,
    // reading the state afresh.
    if (!Dispatch::isMainThread()) {
        Dispatch::asyncMain([self = QPointer<VeskWindowController>(this)] {
            if (self)
                self->updateHeightNavigationView();
        });
        return;
    }
    const bool valid = VeskAccountController::hasValidAccount();
    int height = 0;
    // The first matching case wins: a tab other than drops, then an empty list with a valid
    // account, then an open recording setup, then the default. An empty list therefore outranks
    // the recording setup.
    if (m_currentTab != DropsTab) {
        height = favoritesHeight();
    } else if (valid && DropsController::shared().drops()->count() == 0) {
        // An empty list shows nothing but a running recording's view.
        height = VeskDropsController::shownRecordingViewHeight();
    } else if (m_recordingHelper && m_contentView && m_recordingHelper->parentWidget() == m_contentView) {
        height = calcRecordingNavigationView();
    } else {
        height = defaultHeight() + (valid ? 0 : SignInExtraHeight);
    }
    // The cap applies while the request form is on show. hideRequestVideoController clears the
    // member before it calls here, so the cap no longer counts.
    if (m_requestViewController && !m_requestViewController->isHidden() && height > RequestFormMaximumHeight)
        height = RequestFormMaximumHeight;
    setHeightNavigationView(height);
}

void VeskWindowController::dropListUpdated()
{
    // Without a valid account the window keeps its sign-in height when the list changes.
    if (!VeskAccountController::hasValidAccount())
        return;
    Dispatch::onMainThread([self = QPointer<VeskWindowController>(this)] {
        if (self)
            self->updateHeightNavigationView();
    });
}

// ---- Sign-in ------------------------------------------------------------------

void VeskWindowController::authenticationRequired()
{
    // Once the account is no longer valid there is nothing to sign out, so repeated requests from
    // the service end here.
    if (!VeskAccountController::hasValidAccount())
        return;
    Dispatch::onMainThread([self = QPointer<VeskWindowController>(this)] {
        if (!self)
            return;
        Log::info(QStringLiteral("[main window] the service asks for a new sign-in"));
        self->changeMainListIndex(DropsTab);
        SessionServices::shared().signOut();
    });
}

bool VeskWindowController::isSignInScreen(const QObject* screen) const
{
    // The class is matched by name because its header is not included here. The pointer comparison
    // covers the plain fallback page from makeSignInScreen, which is not a VeskAuthController.
    return screen && (screen == m_veskAuthController || screen->inherits("VeskAuthController"));
}

namespace {
void setAuthInProgress(QObject* screen, bool inProgress)
{
    if (screen && screen->inherits("VeskAuthController"))
        QMetaObject::invokeMethod(screen, "authInProgress", Q_ARG(bool, inProgress));
}

// Gives back a screen on both paths, so the caller uses the result without a null test. An object
// of the wrong type from the loader also leads to the fallback page.
VeskViewController* makeSignInScreen()
{
    if (auto* screen = qobject_cast<VeskViewController*>(SignInScreenLoader::createSignInScreen(nullptr)))
        return screen;
    Log::error(QStringLiteral("[main window] the sign-in screen is missing: ") +
               SignInScreenLoader::errorString());
    auto* page = new VeskViewController();
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(
        QObject::tr("Sign-in is unavailable: a part of Kivra is missing. Please reinstall Kivra."), page);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(24);
    layout->addWidget(label);
    return page;
}
} // namespace

void VeskWindowController::loadAuthShowingSignUpFirst()
{
    if (isSignInScreen(topViewController()))
        return;
    if (!m_veskAuthController) {
        m_veskAuthController = makeSignInScreen();
        m_veskAuthController->setWindowController(this);
    }
    setHeightNavigationView(defaultHeight() + SignInExtraHeight);
    // If sign-in is already the root screen, setting the height is enough.
    if (!isSignInScreen(m_rootViewController))
        popToViewController(m_veskAuthController);
}

void VeskWindowController::authenticateUserShowingSignUpFirst()
{
    loadAuthShowingSignUpFirst();
    showWindow();
}

void VeskWindowController::authenticateUser()
{
    hideToolbar();
    authenticateUserShowingSignUpFirst();
    // Comes last because the sign-in screen may have been made only by the call before.
    setAuthInProgress(m_veskAuthController, false);
}

void VeskWindowController::loadAuth(bool showSignIn)
{
    if (showSignIn)
        loadAuthShowingSignUpFirst();
    else
        setAuthInProgress(m_veskAuthController, false);
}

void VeskWindowController::loadAuthInProgress()
{
    if (isSignInScreen(topViewController()))
        setAuthInProgress(topViewController(), true);
}
