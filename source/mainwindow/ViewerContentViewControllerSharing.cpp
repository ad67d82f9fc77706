// The drop viewer's share, favourite, privacy, collections and save actions,
// and its pop-up menus with their validation.
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskShareServicesManager.h"
#include "dropsui/security/VeskDropSecuritySettings.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "mainwindow/MainDropItemView.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "service/ui/UpgradePanelWindow.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// The first property holds the name of the method that runMenuAction invokes; the second leads
// from a menu back to the viewer that last opened it.
const char* const kActionProperty = "kivraMenuAction";
const char* const kViewerProperty = "kivraViewer";
// What a paid plan unlocks behind the privacy button.
constexpr int PasswordProtectionFeature = 3;
constexpr int MoreMenuItemCount = 6;

// One menu shared by all viewers. The QPointer turns null when the menu is destroyed, for instance
// along with its window, so the next user sees that there is none.
QPointer<QMenu>& sharedMoreMenu()
{
    static QPointer<QMenu> menu;
    return menu;
}

// An action without the property gives an empty name, which runMenuAction ignores.
QString actionName(const QAction* action)
{
    return action->property(kActionProperty).toString();
}

} // namespace

// ---- Share

void ViewerContentViewController::shareDrop(QObject* sender)
{
    track(KivraConstants::TrackIdDropShareMenuOpened, sender);
    // The old menu and manager go through deleteLater() so that code still running in them can
    // finish. A fresh pair is made for each opening.
    if (m_contextShareMenu)
        m_contextShareMenu->deleteLater();
    if (m_shareManager)
        m_shareManager->deleteLater();
    m_shareManager = new VeskShareServicesManager(this, this);
    m_contextShareMenu = m_shareManager->prepareSharingServicesForInternalUse(true, this);
    m_contextShareMenu->setObjectName(QStringLiteral("contextShareMenu"));
    popUpMenu(m_contextShareMenu, sender);
}

void ViewerContentViewController::veskShareServicesManagerDidRequestShare(QAction* item)
{
    // Preparing the drop can end after another shareDrop() has replaced the manager and its menu.
    // Both pointers are weak, so a late result then shares nothing.
    QPointer<QAction> chosen(item);
    QPointer<VeskShareServicesManager> manager(m_shareManager);
    if (prepare(ShareItem, item, [manager, chosen](const VSKDropRef& prepared) {
            if (prepared && manager && chosen)
                manager->performShareAction({prepared}, chosen, {});
        }))
        return;
    // Reached only when prepare() did not take the request over; the shown drop is then shared as
    // it stands.
    if (const VSKDropRef shown = drop(); shown && m_shareManager)
        m_shareManager->performShareAction({shown}, item, {});
}

void ViewerContentViewController::messagesButtonClicked(QObject* sender)
{
    Q_UNUSED(sender);
    // There is no messaging service to hand a link to on this desktop.
    Log::info(QStringLiteral("[viewer] Sharing through messages is not available"));
}

// ---- Favourite

void ViewerContentViewController::setFavorite(const VSKDropRef& drop, bool favorite)
{
    // The parameter hides the drop() method here, so the flag goes to the drop passed in, which
    // need not be the one on show.
    drop->setIsFavorite(favorite);
    refreshFavoriteImage();
}

// Two routes. A picture from the annotate editor is first prepared into a drop, and its flag
// changes only after the service has accepted. Any other drop changes at once, and the change is
// taken back if the service reports an error.
void ViewerContentViewController::favoriteButtonClicked(QObject* sender)
{
    const VSKDropRef shown = drop();
    QPointer<ViewerContentViewController> self(this);
    if (m_isFromAnnotate) {
        prepare(ShowDrop, sender, [self](const VSKDropRef& prepared) {
            if (!prepared)
                return;
            // The prepared drop becomes the shown one before the request, so that the later image
            // refresh concerns the drop the service was asked about.
            self->setDrop(prepared);
            self->m_isFromAnnotate = false;
            VSKAPIv5::shared().favoriteDropWithSlug(
                prepared->slug(), [self, prepared](bool, std::optional<PlatformError> error) {
                    if (error)
                        return;
                    Dispatch::onMainThread([self, prepared] {
                        if (self)
                            self->setFavorite(prepared, !prepared->isFavorite());
                    });
                });
        });
        return;
    }
    if (!shown)
        return;
    // Shown before the service answers: a drop that is no favourite becomes one on the click, and
    // a failed request turns it back to false.
    setFavorite(shown, !shown->isFavorite());
    VSKAPIv5::shared().favoriteDropWithSlug(
        shown->slug(), [self, shown](bool, std::optional<PlatformError> error) {
            // The error is reduced to a flag before the hop to the main thread, as that is all the
            // closure needs.
            Dispatch::onMainThread([self, shown, failed = error.has_value()] {
                if (failed) {
                    // The closure holds the drop itself, so the flag is put back even if the
                    // viewer has closed meanwhile; only the image refresh needs the viewer.
                    shown->setIsFavorite(!shown->isFavorite());
                    if (self)
                        self->refreshFavoriteImage();
                }
                FavoritesController::shared().drops()->favoriteDrop(shown);
                NotificationCenter::defaultCenter().post(VeskDropsCollection::UpdatedNotification);
            });
        });
}

// ---- Privacy and expiry

void ViewerContentViewController::togglePrivacy(QObject* sender)
{
    // prepare() returning true means it has taken the action over, so the modal is opened here
    // only when it returns false.
    if (!prepare(TogglePrivacy, sender, {}))
        openSecurityModal();
}

void ViewerContentViewController::privacyAndExpirationButtonClicked(QObject* sender)
{
    const VSKDropRef shown = drop();
    // Security settings are requested for a drop with a slug. One without a slug is prepared first
    // and becomes the shown drop before the modal opens.
    if (m_delegate && shown && shown->slug().isEmpty()) {
        QPointer<ViewerContentViewController> self(this);
        prepare(ShowDrop, sender, [self](const VSKDropRef& prepared) {
            if (!prepared)
                return;
            self->setDrop(prepared);
            self->openSecurityModal();
        });
        return;
    }
    openSecurityModal();
}

void ViewerContentViewController::openSecurityModal()
{
    // Keeps a second click from starting another request while the first is under way. Both paths
    // below enable the button again: one when the settings arrive, the other when the upgrade
    // panel is hidden.
    m_privacyButton->setEnabled(false);
    const VSKDropRef shown = drop();
    if (VeskAccountController::isProAccount() && shown && !shown->slug().isEmpty()) {
        QPointer<ViewerContentViewController> self(this);
        VSKAPIv5::shared().getDropSecuritySettingsWithDrop(
            shown, [self, shown](std::optional<QVariantMap> settings, std::optional<PlatformError> error) {
                Dispatch::onMainThread([self, shown, settings, failed = error.has_value()] {
                    if (!self)
                        return;
                    // Comes before the failure test, otherwise an error would leave the button
                    // disabled.
                    self->m_privacyButton->setEnabled(true);
                    if (failed)
                        return;
                    VeskDropSecurityWindowController& security =
                        VeskDropSecurityWindowController::sharedController();
                    // Missing settings become an empty map. Settings and drop are both handed over
                    // before the sheet begins, because the controller is shared and may still hold
                    // those of another drop.
                    security.setSecuritySettings(
                        VeskDropSecuritySettings::initWithJSONDictionary(settings.value_or(QVariantMap())));
                    security.setDrop(shown);
                    security.beginSheet(self->window(), [self] {
                        if (!self)
                            return;
                        // Runs when the sheet reports back and reads m_isFromAnnotate at that
                        // moment, not the value it had when the sheet was opened.
                        if (Document* document = self->windowDocument())
                            document->setCreatedFromAnnotate(self->m_isFromAnnotate);
                    });
                });
            });
        return;
    }
    VeskUpgradeWindow& upgrade = VeskUpgradeWindow::sharedController();
    upgrade.setWindowTitle(QStringLiteral("Password protection"));
    upgrade.setFeature(PasswordProtectionFeature);
    // The parent is set in a later main-thread task. If the host window is gone by then, the weak
    // pointer passes null instead of a stale address.
    QPointer<QWidget> host(window());
    Dispatch::onMainThread([host] { VeskUpgradeWindow::sharedController().setParent(host); });
    // The buttons act on their press, so the panel comes up under a pressed
    // button: once it goes, the header's buttons are let go and the privacy
    // button takes clicks again.
    if (UpgradePanelWindow* panel = upgrade.window()) {
        QPointer<ViewerContentViewController> self(this);
        // Every opening of the offer adds a connection to the same shared panel, so each serves a
        // single hide. With the viewer as context, the connection also ends when the viewer is
        // destroyed.
        connect(
            panel, &UpgradePanelWindow::hidden, this,
            [self] {
                if (!self)
                    return;
                Log::info(QStringLiteral("[viewer] the upgrade offer went; the header's buttons are let go"));
                self->m_privacyButton->setEnabled(true);
                // setDown(false) changes only the pressed look and emits no click, so none of
                // these buttons acts again.
                for (QPushButton* button : {self->m_favoriteButton, self->m_privacyButton,
                                            self->m_addToCollectionsButton, self->m_moreButton})
                    if (button)
                        button->setDown(false);
            },
            Qt::SingleShotConnection);
    }
}

// ---- Collections

void ViewerContentViewController::addToCollectionsButtonClicked(QObject* sender)
{
    const VSKDropRef shown = drop();
    QPointer<ViewerContentViewController> self(this);
    // With a slug, the popover opens from a main-thread task. Without one, the drop is prepared
    // first, and if prepare() declines, the popover opens at once for whatever is shown.
    if (shown && !shown->slug().isEmpty()) {
        Dispatch::onMainThread([self] {
            if (self)
                self->openCollectionsPopover();
        });
    } else if (!prepare(ShowDrop, sender, [self](const VSKDropRef& prepared) {
                   if (!prepared)
                       return;
                   self->setDrop(prepared);
                   self->openCollectionsPopover();
               })) {
        openCollectionsPopover();
    }
    // Counted on every click, even while a preparation is still pending or if it later fails.
    track(KivraConstants::TrackIdCollectionsListOpened, sender);
}

void ViewerContentViewController::openCollectionsPopover()
{
    // The popover is an optional service, so it is tested before the call. The notification below
    // is posted either way, with the button as the place to point at.
    if (services().showCollectionPopover)
        services().showCollectionPopover(drop(), m_addToCollectionsButton);
    else
        Log::info(QStringLiteral("[viewer] No collections popover to show"));
    NotificationCenter::defaultCenter().post(
        QStringLiteral("VeskCollectionEditorToggledNotification"), {},
        {{QStringLiteral("status"), 1},
         {QStringLiteral("positioningRect"), QVariant::fromValue<QObject*>(m_addToCollectionsButton)}});
}

void ViewerContentViewController::didClickOnRemoveFromCollectionButtonWithIndex(int index)
{
    track(KivraConstants::TrackIdRemoveFromCollectionClicked, nullptr);
    const VSKDropRef shown = drop();
    if (!shown)
        return;
    // Works on its own copy of the list. The index comes from the interface, and a pushed update
    // may have shortened the list since it was drawn, hence the range check: with 3 collections
    // only 0 to 2 pass.
    const QList<VSKDropRef> collections = shown->collections();
    if (index < 0 || index >= collections.size())
        return;
    // The list follows the service's push of the changed drop.
    VSKAPIv5::shared().linkDropWithCollectionWithDelete(
        true, shown->slug(), collections.at(index),
        [](std::optional<QVariantMap>, std::optional<PlatformError>) {});
}

// ---- Save

void ViewerContentViewController::save(QObject* sender)
{
    // Chooses among three outcomes: the trim editor without new content saves its source, new
    // content goes to the save delegate, and with neither the preferred kind of copy is made. For
    // a video with new content the user is asked first, unless the alert is to be skipped.
    if (MainDropItemView* item = headerItem())
        item->setIsFromAnnotate(false);
    const VSKDropRef shown = drop();
    if (m_saveDelegate && videoEditor() && !hasNewContent()) {
        // The trim editor saves its current source, edited or not.
        m_shouldSkipAlert = false;
        m_saveDelegate->saveTapped(false);
        return;
    }
    if (m_saveDelegate && hasNewContent()) {
        if (shown && shown->isVideo()) {
            if (m_shouldSkipAlert) {
                // The skip is good for one save only; the next edited video asks again.
                m_shouldSkipAlert = false;
                // The window follows the save itself: it steps aside or shows
                // "Saving" as its setting says, and comes back after a failure.
                m_saveDelegate->saveTapped(true);
                return;
            }
            // The answer can come after the viewer or the sender has gone, so both are held
            // weakly. A vanished sender simply becomes null.
            QPointer<ViewerContentViewController> self(this);
            QPointer<QObject> from(sender);
            showVideoEditAlert([self, from](int response) {
                if (!self)
                    return;
                if (response == AlertYes) {
                    if (self->m_saveDelegate)
                        self->m_saveDelegate->saveTapped(true);
                    return;
                }
                if (!self->drop())
                    return;
                // Any answer but yes gives up the edits: the change count is cleared and save()
                // starts over, testing hasNewContent() afresh.
                if (Document* document = self->windowDocument())
                    document->updateChangeCount(Document::ChangeCleared);
                self->save(from);
            });
            return;
        }
        // The selection is dropped before the picture is saved, but only when a sender started the
        // save; a call without one leaves it alone.
        if (sender && m_canvasViewController)
            m_canvasViewController->deSelectAllGraphics();
        m_saveDelegate->saveTapped(true);
        return;
    }
    // Nothing new to save, so the setting picks what is copied. Only the default case also calls
    // optionallyCloseWindow() from here.
    switch (VeskPreferences::copyContentType()) {
    case 1:
        copyContent(sender);
        break;
    case 2:
        copyDirectLink(sender);
        break;
    default:
        copy(sender);
        optionallyCloseWindow();
        break;
    }
}

// ---- Menus

QMenu* ViewerContentViewController::dropMoreMenu()
{
    // Null until one of the methods below has stored a menu, and again once that menu is
    // destroyed.
    return sharedMoreMenu();
}

void ViewerContentViewController::popUpMenu(QMenu* menu, QObject* sender)
{
    if (!menu)
        return;
    // Written on each opening, because another viewer may have used the shared menu last and its
    // handlers find their viewer through this property.
    menu->setProperty(kViewerProperty, QVariant::fromValue<QObject*>(this));
    auto* anchor = qobject_cast<QWidget*>(sender);
    // A sender that is no widget, such as a menu action, offers no place to anchor to, so the menu
    // opens at the mouse pointer.
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    menu->popup(at);
}

// Turns the stored name into a call through Qt's meta-object system: "copy" runs copy(action). The
// target must therefore be invokable and take one QObject pointer; renaming such a method breaks
// its menu entry without a build error, leaving only the log line.
void ViewerContentViewController::runMenuAction(QAction* action)
{
    const QString name = actionName(action);
    if (name.isEmpty())
        return;
    // The direct connection makes the call finish before this line ends, which keeps the temporary
    // name string alive long enough.
    if (!QMetaObject::invokeMethod(this, name.toLatin1().constData(), Qt::DirectConnection,
                                   Q_ARG(QObject*, action)))
        Log::info(QStringLiteral("[viewer] No action %1").arg(name));
}

void ViewerContentViewController::showMoreMenu(QObject* sender)
{
    showContextualMenu(sender);
}

void ViewerContentViewController::showContextualMenu(QObject* sender)
{
    QMenu* more = windowMenu(QStringLiteral("More"));
    // Stored even when null. showContextualMenuWithCopyLinks takes whatever is stored here and
    // builds its own menu only when there is none.
    sharedMoreMenu() = more;
    if (!more)
        return;
    popUpMenu(more, sender);
}

void ViewerContentViewController::showContextualMenuWithCopyLinks(QObject* sender)
{
    if (m_canvasViewController)
        m_canvasViewController->deSelectAllGraphics();
    QMenu* menu = sharedMoreMenu();
    if (!menu) {
        // A copy of the window's "Item" menu: "copy" for copying the link, no
        // embed code, at most six entries.
        QMenu* item = windowMenu(QStringLiteral("Item"));
        if (item) {
            menu = new QMenu(QStringLiteral("Item"));
            menu->setObjectName(QStringLiteral("dropMoreMenu"));
            connect(qApp, &QObject::destroyed, menu, &QObject::deleteLater);
            for (QAction* source : item->actions()) {
                // Separators and the hidden embed entry count towards the limit. A source menu of
                // nine actions with a separator in third place gives five entries and that
                // separator.
                if (menu->actions().size() >= MoreMenuItemCount)
                    break;
                if (source->isSeparator()) {
                    menu->addSeparator();
                    continue;
                }
                QString name = actionName(source);
                // The new name is what runMenuAction will invoke, so this entry runs copy()
                // instead of copyLink().
                if (name == QStringLiteral("copyLink"))
                    name = QStringLiteral("copy");
                // New actions are made rather than the source ones added, so the name and
                // visibility set here do not reach the window's own menu. Their parent is this
                // menu, whose title "Item" makes validateMenuItem apply its rules for that menu.
                QAction* copy = menu->addAction(source->text());
                copy->setProperty(kActionProperty, name);
                copy->setVisible(name != QStringLiteral("copyEmbedCode"));
            }
            // The viewer is looked up at each showing, not captured, since the menu outlasts any
            // single opening. popUpMenu sets the property before the menu shows, so the checks run
            // against the right viewer.
            connect(menu, &QMenu::aboutToShow, menu, [menu] {
                auto* viewer = qobject_cast<ViewerContentViewController*>(
                    menu->property(kViewerProperty).value<QObject*>());
                for (QAction* action : menu->actions()) {
                    if (viewer && !action->isSeparator())
                        action->setEnabled(viewer->validateMenuItem(action));
                }
            });
            connect(menu, &QMenu::triggered, menu, [menu](QAction* action) {
                if (auto* viewer = qobject_cast<ViewerContentViewController*>(
                        menu->property(kViewerProperty).value<QObject*>()))
                    viewer->runMenuAction(action);
            });
            // Kept for later openings, so the entries and both connections are made once per menu.
            sharedMoreMenu() = menu;
        }
    }
    if (menu)
        popUpMenu(menu, sender);
    // Counted even when no menu could be found or built.
    track(KivraConstants::TrackIdDropdownCopyLinkButtonClicked, sender);
}

// Returns whether the entry is to be enabled. Although const, it also changes the entry's text,
// visibility and shortcut, so it should run before each showing.
bool ViewerContentViewController::validateMenuItem(QAction* item) const
{
    if (!item)
        return false;
    const QString name = actionName(item);
    // The rules depend on the title of the menu that owns the action. An action whose parent is no
    // menu gets an empty title.
    const auto* menu = qobject_cast<const QMenu*>(item->parent());
    const QString menuTitle = menu ? menu->title() : QString();
    if (menuTitle == QStringLiteral("Item")) {
        if (name == QStringLiteral("copyDirectLink")) {
            // Offered only while the direct-link setting allows it.
            item->setVisible(VeskPreferences::isCopyDirectLinkEnabled());
            // With the setting off, the entry is hidden and also reported as disabled. With it on,
            // it is visible to everybody but enabled only for a paid account.
            if (!item->isVisible())
                return false;
            const bool paid = VeskAccountController::isProAccount();
            if (paid)
                item->setText(QStringLiteral("Copy Direct Link"));
            return paid;
        }
        if (name == QStringLiteral("copyDownloadLink")) {
            item->setText(QStringLiteral("Copy Download Link"));
            item->setShortcut({});
        }
    }
    // Applies whatever menu the entry sits in: toolbar types 1 and 2 switch copying the content
    // off.
    if ((m_toolBarType == 1 || m_toolBarType == 2) && name == QStringLiteral("copyContent"))
        return false;
    if (menuTitle == VersionHistoryTitle) {
        for (QAction* action : menu->actions())
            action->setEnabled(true);
        return true;
    }
    return true;
}

// ---- Editor buttons

void ViewerContentViewController::showResizeMenu(QObject* sender)
{
    // The cast gives null when the sender is no widget, so the delegate can be asked without an
    // anchor. With no delegate the click does nothing; the two methods below behave the same way.
    if (m_delegate)
        m_delegate->showResizeMenuTapped(qobject_cast<QWidget*>(sender));
}

void ViewerContentViewController::showColorPopover(QObject* sender)
{
    if (m_delegate)
        m_delegate->showColorPopoverTapped(qobject_cast<QWidget*>(sender));
}

void ViewerContentViewController::changeGraphicsSize(QObject* sender)
{
    if (m_delegate)
        m_delegate->changeGraphicsSizeTapped(qobject_cast<QWidget*>(sender));
}
