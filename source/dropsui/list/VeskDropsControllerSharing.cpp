// The drop commands of a drops list that reach beyond it: privacy and
// collection sheets, sharing and the preview window.

#include "dropsui/list/VeskDropsController.h"

#include "dropsui/list/DropCommandSupport.h"

#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskShareServicesManager.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/list/VeskQuickLookWindow.h"
#include "dropsui/security/VeskDropSecuritySettings.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "platform/Log.h"
#include "service/ReportServiceClient.h"
#include "service/VSKAPIv5.h"

#include "platform/Dispatch.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <algorithm>

using namespace DropCommandSupport;

// ---- Hooks to parts of the application that are not linked into the list
// ---- Privacy and collections

QWidget* VeskDropsController::sheetHost() const
{
    // The first candidate that has a window wins: the application's window controller, then the
    // list's own main window controller, then the window this widget sits in. A controller without
    // a window falls through to the next one.
    if (MainWindowAccess* controller = MainWindowAccess::applicationWindowController())
        if (QWidget* host = controller->window())
            return host;
    if (MainWindowAccess* controller = mainWindowController())
        if (QWidget* host = controller->window())
            return host;
    return window();
}

void VeskDropsController::togglePrivacy(QObject* sender)
{
    // Only the first of the selected drops gets the sheet, so a selection of three opens the
    // settings of one. Both branches below end in fetchSecuritySettings(); they differ in the kind
    // of sender that is disabled meanwhile.
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    if (auto* widget = qobject_cast<QWidget*>(sender)) {
        openSecurityModal(widget, drops.first());
        return;
    }
    // A menu entry: it is the one disabled while the settings are fetched.
    fetchSecuritySettings(sender, drops.first());
}

void VeskDropsController::openSecurityModal(QWidget* sender, const VSKDropRef& drop)
{
    fetchSecuritySettings(sender, drop);
}

void VeskDropsController::fetchSecuritySettings(QObject* sender, const VSKDropRef& drop)
{
    // One flag per controller lets a single request through at a time; further ones are dropped,
    // not queued. On success it stays set until the callback given to beginSheet() runs, so each
    // early exit of the reply has to clear it itself.
    if (isFetchingSecuritySettings() || !drop)
        return;
    // Widgets and actions share no base class with setEnabled(), hence the two casts. A null
    // sender, or one of another type, fails both and is left alone.
    const auto setSenderEnabled = [](QObject* object, bool enabled) {
        if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setEnabled(enabled);
        else if (auto* item = qobject_cast<QAction*>(object))
            item->setEnabled(enabled);
    };
    setSenderEnabled(sender, false);
    setIsFetchingSecuritySettings(true);
    // The reply comes later, when the list or the sender may be gone, so both are held weakly. The
    // drop is captured by value and stays available to the reply.
    const QPointer<VeskDropsController> self(this);
    const QPointer<QObject> guardedSender(sender);
    VSKAPIv5::shared().getDropSecuritySettingsWithDrop(
        drop, [self, guardedSender, drop, setSenderEnabled](std::optional<QVariantMap> settings,
                                                            std::optional<PlatformError> error) {
            // The rest touches widgets, which Qt allows on the main thread only.
            Dispatch::onMainThread([self, guardedSender, drop, settings, error, setSenderEnabled] {
                // This comes before the check of self, so that a sender which outlives the list
                // does not stay disabled.
                if (guardedSender)
                    setSenderEnabled(guardedSender.data(), true);
                if (!self)
                    return;
                // A reply with neither error nor settings counts as a failure too. Clearing the
                // flag here lets the user try again.
                if (error || !settings) {
                    Log::warning(QStringLiteral("[drop management] Security settings could not be fetched"));
                    self->setIsFetchingSecuritySettings(false);
                    return;
                }
                // The controller is shared, so settings and drop are both replaced before the
                // sheet begins; otherwise it could show those of an earlier drop.
                VeskDropSecurityWindowController& controller =
                    VeskDropSecurityWindowController::sharedController();
                self->setSecurityController(&controller);
                controller.setSecuritySettings(VeskDropSecuritySettings::initWithJSONDictionary(*settings));
                controller.setDrop(drop);
                controller.beginSheet(self->sheetHost(), [self] {
                    if (self)
                        self->setIsFetchingSecuritySettings(false);
                });
            });
        });
}

void VeskDropsController::openCollectionModal(const VSKDropRef& drop)
{
    const QPointer<VeskDropsController> self(this);
    // The sheet is begun on the main thread, and a null drop is only caught there. No settings are
    // fetched first, so the fetching flag plays no part here.
    Dispatch::onMainThread([self, drop] {
        if (!self || !drop)
            return;
        VeskDropSecurityWindowController& controller =
            VeskDropSecurityWindowController::sharedCollectionsController();
        controller.setDrop(drop);
        controller.beginSheet(self->sheetHost());
    });
}

// ---- Sharing

void VeskDropsController::share(QObject* sender)
{
    Q_UNUSED(sender);
    VeskDropsTableView* table = tableView();
    if (!table)
        return;
    // A clicked row wins over the selection. With rows 1 and 2 selected, a click on row 4 gives 4
    // and no click gives 1; with nothing selected either, -1 finds no cell and the method ends
    // below.
    const int row = table->veskClickedRow() >= 0 ? table->veskClickedRow()
                                                 : (activeIndexes().isEmpty() ? -1 : activeIndexes().first());
    const VSKDropRef drop = dropAtRow(row);
    VeskDropCellView* cell = cellForRow(row);
    if (!drop || !cell || !contextShareMenu())
        return;
    // The desktop's ways of sharing are the entries of the Share menu.
    setSelectedDrops({drop});
    // The point is the lower left corner of the row. popup() returns at once, so the selected
    // drops have to be set before it: the chosen entry reads them later, in
    // veskShareServicesManagerDidRequestShare().
    contextShareMenu()->popup(cell->mapToGlobal(QPoint(0, cell->height())));
}

void VeskDropsController::shareDrop(QObject* sender)
{
    if (!verifyActionAndSetupTableView(sender))
        return;
    // A sender that is not a widget is passed on as null, for which the menu is placed at the
    // mouse pointer.
    share(qobject_cast<QWidget*>(sender), activeDrop());
}

void VeskDropsController::share(QWidget* sender, const VSKDropRef& drop)
{
    if (!verifyActionAndSetupTableView(sender) || !drop || drop->uploading())
        return;
    setSelectedDrops({drop});
    AnalyticsReporter::shared().trackEvent(QStringLiteral("item_share_menu_opened"), {}, sourceOf(sender));
    focusTableView();
    QMenu* menu = contextShareMenu();
    if (!menu)
        return;
    // The entry is recognised by its text, so its title and this constant must stay equal. Its
    // data is overwritten at each opening and then refers to the drop shared last.
    for (QAction* item : menu->actions()) {
        if (item->text() == VeskShareServicesManager::CopyLinkAndOpenBrowserTitle)
            item->setData(QVariant::fromValue(drop));
    }
    const QPoint origin = sender ? sender->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    menu->popup(origin);
}

void VeskDropsController::veskShareServicesManagerDidRequestShare(QAction* item)
{
    if (VeskShareServicesManager* manager = shareServicesManager())
        manager->performShareAction(present(selectedDrops()), item, {});
}

bool VeskDropsController::veskShareServicesManagerDidRequestMenuItemValidation(
    VeskShareServicesManager* manager, QAction* item)
{
    Q_UNUSED(manager);
    return validateMenuItem(item);
}

// ---- Preview

VeskQuickLookWindow* VeskDropsController::quickLookWindow(bool make)
{
    VeskQuickLookWindow* preview = previewWindow();
    // The window is made once and then reused, so its signal is connected once and a key press
    // moves the selection by a single step.
    if (!preview && make) {
        preview = new VeskQuickLookWindow(this);
        // A widget with a parent would be drawn inside it; this flag makes it a window of its own
        // while the parent still deletes it.
        preview->setWindowFlag(Qt::Window);
        setPreviewWindow(preview);
        if (VeskDropsTableView* table = tableView()) {
            preview->setListView(table);
            // The window's arrow keys move the list's selection; it follows.
            connect(preview, &VeskQuickLookWindow::selectionMoveRequested, this, [this, preview](int step) {
                const QList<int> rows = activeIndexes();
                // Steps count from the topmost active row, or from row 0 if there is none. From
                // row 3 a step of -1 gives 2; from row 0 it gives -1 and is ignored, so the
                // selection does not wrap.
                const int row = (rows.isEmpty() ? 0 : rows.first()) + step;
                if (row < 0 || row >= numberOfRowsInTableView())
                    return;
                selectRows({row});
                if (const VSKDropRef drop = dropAtRow(row)) {
                    drop->setLocalURL(drop->prepareCacheURL());
                    preview->showDrop(drop);
                }
            });
        }
    }
    return preview;
}

void VeskDropsController::showPreview(const VSKDropRef& drop)
{
    VeskQuickLookWindow* preview = quickLookWindow(true);
    preview->showDrop(drop);
    preview->show();
    preview->raise();
    preview->activateWindow();
}

void VeskDropsController::quickLook(const VSKDropRef& drop)
{
    if (!drop || !drop->isQuickLookAble() || !drop->isCached() || drop->isDownloading()) {
        beep();
        return;
    }
    // Passing false avoids making a window just to learn that none is open.
    VeskQuickLookWindow* preview = quickLookWindow(false);
    if (preview && preview->isVisible()) {
        // Asking again for the drop already shown closes the window, which makes the command a
        // toggle.
        if (preview->drop() == drop)
            preview->close();
        else
            preview->showDrop(drop);
        return;
    }
    quickLookDrop(drop);
}

void VeskDropsController::quickLookDropAtRow(int row)
{
    if (row < 0 || row >= numberOfRowsInTableView() || !tableView())
        return;
    quickLookDrop(dropAtRow(row));
}

void VeskDropsController::quickLookDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    drop->setLocalURL(drop->prepareCacheURL());
    // This path gives up silently, where quickLook() and quickLookSelectedDrop() beep. The event
    // below is therefore sent only after the drop was handed to the window.
    if (!drop->isQuickLookAble() || !drop->isCached())
        return;
    showPreview(drop);
    ReportServiceClient::shared().trackEvent(QStringLiteral("drop_preview"), {});
}

void VeskDropsController::quickLookSelectedDrop(QObject* sender)
{
    // The sender's own row comes first, then the row of the active drop. The drop is read from the
    // cell, so nothing happens when neither has one.
    VeskDropCellView* cell = cellOfSender(sender);
    if (!cell)
        cell = cellForDrop(activeDrop());
    const VSKDropRef drop = cell ? cell->drop() : VSKDropRef();
    if (!drop)
        return;
    selectDrop(drop);
    drop->setLocalURL(drop->prepareCacheURL());
    if (drop->isQuickLookAble() && drop->isCached())
        showPreview(drop);
    else
        beep();
}

bool VeskDropsController::isPreview() const
{
    // A window that exists but is hidden does not count as a preview.
    const VeskQuickLookWindow* preview = previewWindow();
    return preview && preview->isVisible();
}
