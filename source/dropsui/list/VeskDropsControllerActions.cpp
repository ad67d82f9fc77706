// The drop commands of a drops list: the "Item" menu and its validation, the
// keys of the table, copying, renaming in place, deleting, favourites,
// downloads, the editor, new uploads and cancelling uploads. Privacy, sharing
// and the preview window are in VeskDropsControllerSharing.cpp.

#include "dropsui/list/VeskDropsController.h"

#include "dropsui/list/DropCommandSupport.h"

#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskDropsApiClientController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/DropNameText.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsItemMenu.h"
#include "dropsui/list/VeskDropsListEventFilter.h"
#include "dropsui/list/VeskDropsRecordingState.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/CommandServices.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "upload/VeskChooseFromDiskController.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

using namespace DropCommandSupport;

namespace {

// Shared answer of the rename, download and replace commands while the drop is still uploading.
// Each of them shows it and returns before touching the drop.
void notifyUploading()
{
    VeskNotification::notifyWithTitle(VeskDropsController::UploadingTitle,
                                      VeskDropsController::UploadingDescription);
}

} // namespace

// ---- Hooks to parts of the application that are not linked into the list

std::function<void(const VSKDropRef&, bool)>& VeskDropsController::openAnnotate()
{
    // The function object is made empty on the first call and handed out by reference, so the
    // editor installs itself by assigning to the result. Every list shares this one hook.
    static std::function<void(const VSKDropRef&, bool)> hook;
    return hook;
}

namespace {

// Prefers the installed hook, which receives the drop itself. The fallback knows the drop only by
// its slug, so a drop without one is logged and left alone.
void openInEditor(const VSKDropRef& drop)
{
    if (const auto& hook = VeskDropsController::openAnnotate()) {
        hook(drop, false);
        return;
    }
    // Until the editor installs itself: the application's "annotate" command.
    if (drop->slug().isEmpty()) {
        Log::info(QStringLiteral("[drop management] no drop to open in the editor"));
        return;
    }
    CommandServices::shared().annotate(drop->slug());
}

} // namespace

// ---- Menu and keyboard

VeskDropsItemMenu* VeskDropsController::itemMenu() const
{
    // The menu is not kept in a field but looked up among the list's direct children. It is null
    // until setUpMenusAndKeys has run, and a menu nested deeper in the view tree is not found.
    return findChild<VeskDropsItemMenu*>(QString(), Qt::FindDirectChildrenOnly);
}

// Called again by each path that opens the menu, so the check for an existing menu makes the later
// calls do nothing. Without it every opening would add another Copy and Paste shortcut, and Qt
// reports equal shortcuts as ambiguous instead of activating them. The table must exist at the
// first call, because the event filter and the shortcuts are attached only then.
void VeskDropsController::setUpMenusAndKeys()
{
    if (itemMenu())
        return;
    auto* menu = new VeskDropsItemMenu(this);
    const auto connectCommand = [this, menu](VeskDropsItemMenu::Command command,
                                             void (VeskDropsController::*slot)(QObject*)) {
        // The action passes itself as the sender. Commands recognise a menu call by casting the
        // sender to QAction, and cellOfSender uses it to reach the row the menu was opened for.
        QAction* item = menu->action(command);
        connect(item, &QAction::triggered, this, [this, item, slot] { (this->*slot)(item); });
    };
    connectCommand(VeskDropsItemMenu::Copy, &VeskDropsController::copy);
    connectCommand(VeskDropsItemMenu::CopyDirectLink, &VeskDropsController::copyDirectLink);
    connectCommand(VeskDropsItemMenu::CopyDownloadLink, &VeskDropsController::copyDownloadLink);
    connectCommand(VeskDropsItemMenu::CopyEmbedCode, &VeskDropsController::copyEmbedCode);
    connectCommand(VeskDropsItemMenu::CopyGifToMail, &VeskDropsController::copyGifToMail);
    connectCommand(VeskDropsItemMenu::CopyContent, &VeskDropsController::copyContent);
    connectCommand(VeskDropsItemMenu::ViewInBrowser, &VeskDropsController::viewInBrowser);
    connectCommand(VeskDropsItemMenu::QuickLook, &VeskDropsController::quickLookSelectedDrop);
    connectCommand(VeskDropsItemMenu::Rename, &VeskDropsController::startRenamingDrop);
    connectCommand(VeskDropsItemMenu::Privacy, &VeskDropsController::togglePrivacy);
    connectCommand(VeskDropsItemMenu::Download, &VeskDropsController::downloadFile);
    connectCommand(VeskDropsItemMenu::Overwrite, &VeskDropsController::overwriteFile);
    QAction* annotate = menu->action(VeskDropsItemMenu::Annotate);
    connect(annotate, &QAction::triggered, this, [this, annotate] { openInAnnotationMode(annotate); });
    QAction* trash = menu->action(VeskDropsItemMenu::MoveToTrash);
    connect(trash, &QAction::triggered, this, [this, trash] { moveToTrash(static_cast<QObject*>(trash)); });
    // Validated each time it opens; closed, it forgets the row it was opened for.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The titles and states come from the selection as it is at this moment, which is why
        // disclosureButtonClicked sets the selected drops before it calls popup.
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator())
                validateMenuItem(item);
        }
    });
    // QMenu hides before it triggers the chosen action. Clearing the row at once would leave
    // cellOfSender with nothing to find, so the reset waits for the next turn of the event loop,
    // after the command has run.
    connect(menu, &QMenu::aboutToHide, this,
            [menu] { QTimer::singleShot(0, menu, [menu] { menu->setRepresentedObject(nullptr); }); });
    setContextMenu(menu);

    // beganRenamingDrop looks this filter up again as a child of the list, so the table and the
    // name fields share one.
    auto* filter = new VeskDropsListEventFilter(this);
    if (VeskDropsTableView* table = tableView()) {
        table->setMenu(menu);
        filter->watchTable(table);
        // Edit > Copy and Edit > Paste while the list has the focus.
        auto* copyKey =
            new QShortcut(QKeySequence::Copy, table, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(copyKey, &QShortcut::activated, this, [this] { copy(this); });
        auto* pasteKey =
            new QShortcut(QKeySequence::Paste, table, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(pasteKey, &QShortcut::activated, this, [this, pasteKey] { paste(pasteKey); });
    }
}

// Brings one entry into line with the selected drops and returns whether it is enabled. Visibility
// is set separately, so the result alone does not tell whether the entry is shown.
bool VeskDropsController::validateMenuItem(QAction* item)
{
    if (!item)
        return false;
    // Undoes the hiding of an earlier validation first, so an entry hidden for one drop can come
    // back for the next.
    item->setVisible(true);
    const int command = VeskDropsItemMenu::commandOf(item);
    if (command < 0) {
        // Entries of any other menu (the Share menu) are always available.
        item->setEnabled(true);
        return true;
    }
    const QList<VSKDropRef> selected = present(selectedDrops());
    // Looks at the first selected drop only, and is false when that drop has no cell view at the
    // moment, for example because its row was never made.
    const bool hasRowView = !selected.isEmpty() && cellForDrop(selected.first()) != nullptr;
    const auto state = VeskDropsItemMenu::State::forSelection(
        selected, hasRowView, isViewingReadonlyCollection(), VeskAccountController::isProAccount());
    const auto validation =
        VeskDropsItemMenu::validate(static_cast<VeskDropsItemMenu::Command>(command), state);
    item->setVisible(validation.visible);
    item->setEnabled(validation.enabled);
    // An empty title means the default one. It has to be written back each time, or a title set
    // for several drops would remain when the menu next opens for a single one.
    item->setText(validation.title.isEmpty()
                      ? VeskDropsItemMenu::defaultTitle(static_cast<VeskDropsItemMenu::Command>(command))
                      : validation.title);
    return validation.enabled;
}

// Points the selection and the menu at this row without opening the menu. Only the list's own
// record of selected drops changes here, not the table's selection.
void VeskDropsController::selectVeskDropCellView(VeskDropCellView* cell)
{
    if (!cell)
        return;
    cell->setFocus(Qt::OtherFocusReason);
    setSelectedDrops({cell->drop()});
    setUpMenusAndKeys();
    if (VeskDropsItemMenu* menu = itemMenu()) {
        menu->setRepresentedObject(cell);
        setContextMenu(menu);
    }
}

void VeskDropsController::disclosureButtonClicked(QWidget* button)
{
    AnalyticsReporter::shared().trackEvent(QStringLiteral("item_more_menu_opened"), {}, sourceOf(button));
    focusTableView();
    VeskDropCellView* cell = VeskDropCellView::cellForSender(button);
    if (!cell || !cell->drop())
        return;
    // The commands read selectedDrops first, so it must name this row before the menu opens.
    // Otherwise they would act on whatever was selected earlier.
    setSelectedDrops({cell->drop()});
    setUpMenusAndKeys();
    VeskDropsItemMenu* menu = itemMenu();
    menu->setRepresentedObject(cell);
    // popup returns at once, unlike exec. The chosen command arrives later through the connections
    // made in setUpMenusAndKeys.
    menu->popup(button->mapToGlobal(QPoint(0, 0)));
}

// Answers false for whatever it does not handle, so the caller can let the table treat the key in
// its usual way.
bool VeskDropsController::keyDown(QKeyEvent* event)
{
    // The keypad flag is masked out because the keypad's Enter key carries it. Any other modifier
    // leaves a remainder and refuses the key: Ctrl+Return is not handled, keypad Enter is.
    if (!event || event->type() != QEvent::KeyPress || (event->modifiers() & ~Qt::KeypadModifier) != 0)
        return false;
    VeskDropsTableView* table = tableView();
    if (!table)
        return false;
    // The selected row (the first, or the pressed one while a press is handled).
    const QList<int> rows = activeIndexes();
    // -1 stands for no active row. Each key below tests for it in its own way, and dropAtRow turns
    // it into a null drop.
    const int row = rows.isEmpty() ? -1 : rows.first();
    switch (event->key()) {
    case Qt::Key_Right: {
        VeskDropCellView* cell = row >= 0 ? cellForRow(row) : nullptr;
        if (!cell)
            return false;
        setUpMenusAndKeys();
        // Opens at the middle of the row: for a cell 400 wide and 94 high that is the point (200,
        // 47), converted to screen coordinates.
        if (QMenu* menu = contextMenu())
            menu->popup(cell->mapToGlobal(QPoint(cell->width() / 2, cell->height() / 2)));
        return true;
    }
    case Qt::Key_Space:
        if (row < 0)
            return false;
        quickLookDropAtRow(row);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QList<VSKDropRef> selected = present(selectedDrops());
        // Exactly one selected drop wins over the active row. With none or several selected, the
        // drop of the active row is opened instead, so Return opens one drop at most.
        VSKDropRef drop = selected.size() == 1 ? selected.first() : dropAtRow(row);
        if (!drop)
            return false;
        openInAnnotationMode(drop);
        return true;
    }
    default:
        return false;
    }
}

bool VeskDropsController::veskDropsTableViewShouldShowMenuForRow(int row)
{
    // A row that is streaming or cancelled gets no menu. A row without a drop is not refused by
    // this test; for it the recording state alone decides.
    const VSKDropRef drop = dropAtRow(row);
    if (drop && (drop->streaming() || drop->canceled()))
        return false;
    // No menu while a recording runs without live upload.
    return !VeskDropsRecordingState::isRecordingNonHLS();
}

// Gives a null drop for a negative row and for a row that has none, so callers test the result
// instead of checking the range first.
VSKDropRef VeskDropsController::dropAtRow(int row) const
{
    const QList<VSKDropRef> found = row >= 0 ? dropsForIndexes({row}) : QList<VSKDropRef>();
    return found.isEmpty() ? VSKDropRef() : found.first();
}

// ---- Copying

void VeskDropsController::hideMainWindowAfterCopy()
{
    // Without a main window controller the request goes to the shared window services, so the copy
    // commands need not know where the list is shown.
    if (MainWindowAccess* controller = mainWindowController())
        controller->hideWindow();
    else
        WindowServices::shared().hideMainWindow();
}

// Drops without a share link are logged and left out: with three selected and one lacking a link,
// two links are copied. If none remain, the method returns before the clipboard, the window or the
// focus is touched.
void VeskDropsController::copy(QObject* sender)
{
    Q_UNUSED(sender);
    QList<VSKDropRef> drops;
    for (const VSKDropRef& drop : present(selectedDrops())) {
        if (drop->shareURL().isEmpty())
            Log::warning(QStringLiteral("[drop management] No link to copy for %1").arg(drop->description()));
        else
            drops << drop;
    }
    if (drops.isEmpty())
        return;
    // Every selected drop's link: the entry reads "Copy Links" for several.
    VeskDropMenuManager::sharedManager().copyLinkForDrops(drops, this);
    hideMainWindowAfterCopy();
    // There is no hiding a whole application here; the list gives up the focus
    // once the window is gone.
    const QPointer<VeskDropsController> self(this);
    QTimer::singleShot(500, this, [self] {
        // Runs half a second after the copy and takes the focus away only if it still lies inside
        // this list. isAncestorOf answers false for a null widget, so the second focusWidget call
        // is reached only when there is one.
        if (self && self->isAncestorOf(QApplication::focusWidget()))
            QApplication::focusWidget()->clearFocus();
    });
}

// Replaces the selected drops with this one, because copy works from the selection. A null drop
// leaves the selection alone, and whatever is selected gets copied.
void VeskDropsController::copyLink(const VSKDropRef& drop)
{
    if (drop)
        setSelectedDrops({drop});
    copy(this);
}

void VeskDropsController::copyDirectLink(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    // The command checks for itself instead of relying on the menu entry being disabled. A refusal
    // leaves the clipboard unchanged and the window open.
    if (!VeskDropsItemMenu::canCopyDirectLink(drops, VeskAccountController::isProAccount())) {
        Log::info(
            QStringLiteral("[drop management] Direct link refused (free plan, switched off or live stream)"));
        return;
    }
    VeskDropMenuManager::sharedManager().copyDirectLinkForDrops(drops, sender);
    hideMainWindowAfterCopy();
}

void VeskDropsController::copyDownloadLink(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    // One download link is enough to go on, and the whole selection is then passed along. any_of
    // is false for an empty list, so an empty selection ends in the same warning.
    const bool anyLink = std::any_of(drops.cbegin(), drops.cend(),
                                     [](const VSKDropRef& drop) { return !drop->downloadURL().isEmpty(); });
    // The clipboard is left alone when there is no download link at all.
    if (!anyLink) {
        Log::warning(QStringLiteral("[drop management] No download link to copy"));
        return;
    }
    VeskDropMenuManager::sharedManager().copyDownloadLinkForDrops(drops, sender);
    hideMainWindowAfterCopy();
}

void VeskDropsController::copyGifToMail(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    VeskDropMenuManager::sharedManager().copyGifToMail(drops.first(), sender);
    hideMainWindowAfterCopy();
}

void VeskDropsController::copyEmbedCode(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    // Only the first selected drop is used. A GIF gets the same form as the mail command, other
    // drops get the embed code, and the window stays open in both cases.
    const VSKDropRef& drop = drops.first();
    if (drop->isGif())
        VeskDropMenuManager::sharedManager().copyGifToMail(drop, sender);
    else
        VeskDropMenuManager::sharedManager().copyEmbedCodeForDrop(drop, sender);
}

// Returns true only when the drop is cached and its address leads to a real file. The clipboard is
// not written before both are known, so a false result leaves its content as it was.
bool VeskDropsController::copyContentOfDrop(const VSKDropRef& drop)
{
    if (!drop || !drop->isCached())
        return false;
    // The stored local address can be empty or point to a file that has since gone. In either case
    // it is replaced by the cache address, and the file test below is then made on the new one.
    if (drop->localURL().isEmpty() || !QFileInfo(drop->localURL().toLocalFile()).isFile())
        drop->setLocalURL(drop->prepareCacheURL());
    // Only a file: a drop without a file name has just its folder.
    if (!QFileInfo(drop->localURL().toLocalFile()).isFile())
        return false;
    // The file's address, and its bytes only when a paste asks for them.
    writeContentToPasteboard(drop);
    return true;
}

void VeskDropsController::copyContent(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    // Content is copied for exactly one drop. With none or several selected the command ends here,
    // with no beep and the window left open.
    if (drops.size() != 1)
        return;
    if (!copyContentOfDrop(drops.first()))
        beep();
    hideMainWindowAfterCopy();
    AnalyticsReporter::shared().trackEvent(QStringLiteral("item_copied"),
                                           {{QStringLiteral("type"), QStringLiteral("content")},
                                            {QStringLiteral("method"), QStringLiteral("click")}},
                                           sourceOf(sender));
}

void VeskDropsController::copyShareLinkForDrop(const VSKDropRef& drop)
{
    if (drop)
        VeskPasteboardController::copyDropToClipboard(drop);
}

void VeskDropsController::copyLinkMenuItemSelected(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    // copyLink narrows the selected drops to this one, so after the command a multiple selection
    // is reduced to its first drop.
    const VSKDropRef drop = drops.first();
    copyLink(drop);
    VeskDropMenuManager::sharedManager().viewDropInBrowser(drop, sender);
}

void VeskDropsController::viewInBrowser(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    VeskDropMenuManager::sharedManager().viewDropInBrowser(drops.first(), sender);
    hideMainWindowAfterCopy();
}

// ---- Renaming in place

VeskDropCellView* VeskDropsController::cellOfSender(QObject* sender) const
{
    // A menu entry is not inside a row, so the row comes from the menu's represented object, which
    // is cleared shortly after the menu closes. Entries of other menus give null. Any other sender
    // is resolved through the cell that contains it.
    if (auto* item = qobject_cast<QAction*>(sender)) {
        if (VeskDropsItemMenu* menu = itemMenu(); menu && VeskDropsItemMenu::commandOf(item) >= 0)
            return qobject_cast<VeskDropCellView*>(menu->representedObject());
        return nullptr;
    }
    return VeskDropCellView::cellForSender(sender);
}

void VeskDropsController::startRenamingDrop(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    // The row of the first selected drop comes first. The sender's row is used only when nothing
    // is selected or that drop has no cell view.
    VeskDropCellView* cell = drops.isEmpty() ? nullptr : cellForDrop(drops.first());
    if (!cell)
        cell = cellOfSender(sender);
    if (!cell || !cell->drop())
        return;
    cell->renameDrop();
    // The rename counts as begun only if the name field really has the focus, because
    // beganRenamingDrop finds the field through the application's focus widget.
    if (cell->nameField() && cell->nameField()->hasFocus())
        beganRenamingDrop();
}

void VeskDropsController::beganRenamingDrop()
{
    // While this flag is set, verifyActionAndSetupTableView refuses its callers and the end of
    // editing commits the name. It is set even if no name field is found below.
    setIsRenamingDrop(true);
    auto* field = qobject_cast<VeskTextField*>(QApplication::focusWidget());
    if (!field || !VeskDropCellView::cellForSender(field))
        return;
    if (auto* filter = findChild<VeskDropsListEventFilter*>(QString(), Qt::FindDirectChildrenOnly))
        filter->watchNameField(field);
    else
        (new VeskDropsListEventFilter(this))->watchNameField(field);
}

void VeskDropsController::finishedRenamingDrop()
{
    setIsRenamingDrop(false);
}

// Prefers the drop the table currently holds at the cell's row to the one the cell remembers. The
// cell's own drop is the fallback when the cell has no row or the row has no drop.
VSKDropRef VeskDropsController::dropForTextField(QWidget* field) const
{
    VeskDropCellView* cell = VeskDropCellView::cellForSender(field);
    if (!cell)
        return {};
    if (VeskDropsTableView* table = tableView()) {
        const int row = table->rowForCell(cell);
        if (row >= 0)
            if (VSKDropRef drop = dropAtRow(row))
                return drop;
    }
    return cell->drop();
}

// Writes the drop's present name back without its extension, discarding what was typed. The drop
// itself is not changed.
void VeskDropsController::resetTextField(VeskTextField* field)
{
    if (!field)
        return;
    if (const VSKDropRef drop = dropForTextField(field))
        field->setText(DropNameText::withoutExtension(drop->name()));
}

void VeskDropsController::renameDrop(VeskTextField* field)
{
    const VSKDropRef drop = field ? dropForTextField(field) : VSKDropRef();
    if (!drop) {
        Log::warning(QStringLiteral("[drop management] Rename without a drop"));
        return;
    }
    // Refused before the field is rewritten, so the typed text stays as it is.
    if (drop->uploading()) {
        notifyUploading();
        return;
    }
    // The cleaned name goes back into the field before it is sent, so the row shows the same text
    // that the rename uses.
    const QString name = DropNameText::cleaned(field->text());
    field->setText(name);
    // The collections list renames through the shared DropsController and ends the rename here: it
    // shows the name the drop has after the call and moves the focus to the cell. The other lists
    // pass the rename to their own API controller.
    if (listType() == VeskDropsListTypeCollections) {
        DropsController::shared().renameDrop(drop, name);
        field->setText(DropNameText::withoutExtension(drop->name()));
        if (VeskDropCellView* cell = VeskDropCellView::cellForSender(field))
            cell->setFocus(Qt::OtherFocusReason);
        finishedRenamingDrop();
    } else if (VeskDropsApiClientController* controller = dropsApiClientController()) {
        controller->renameDrop(drop, name);
    }
    AnalyticsReporter::shared().trackEvent(QStringLiteral("drop_renamed"), {}, QStringLiteral("cell"));
}

void VeskDropsController::commitDropRenamingFromSender(VeskTextField* field)
{
    renameDrop(field);
    focusTableView();
}

bool VeskDropsController::controlTextViewDoCommandBySelector(VeskTextField* field, const QString& command)
{
    if (!field)
        return false;
    // The commands carry the Cocoa selector names, colon included, and are compared as plain text.
    // Any other command returns false, so the caller knows that it was not handled here.
    if (command == QLatin1String("insertTab:") || command == QLatin1String("insertBacktab:") ||
        command == QLatin1String("insertNewline:")) {
        commitDropRenamingFromSender(field);
        return true;
    }
    if (command == QLatin1String("cancelOperation:")) {
        // The old name goes back before the focus leaves the field. As long as a rename is on,
        // controlTextDidEndEditing commits whatever text the field holds at that moment.
        resetTextField(field);
        field->clearFocus();
        field->setEnabled(true);
        field->setReadOnly(true);
        focusTableView();
        return true;
    }
    return false;
}

void VeskDropsController::controlTextDidEndEditing(VeskTextField* field)
{
    // Once finishedRenamingDrop has cleared the flag, a later end of editing is ignored and the
    // name is not sent again.
    if (!isRenamingDrop())
        return;
    commitDropRenamingFromSender(field);
    finishedRenamingDrop();
}

// ---- Deleting

void VeskDropsController::moveToTrash(QObject* sender)
{
    // Looks for the drop in three places in turn: the first selected drop, the row the sender
    // belongs to, then the active drop. If all three fail, the null drop is turned away by the
    // overload that asks for confirmation.
    VSKDropRef drop;
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (!drops.isEmpty())
        drop = drops.first();
    if (!drop)
        if (VeskDropCellView* cell = cellOfSender(sender))
            drop = cell->drop();
    if (!drop)
        drop = activeDrop();
    moveToTrash(drop);
}

void VeskDropsController::moveToTrash(const VSKDropRef& drop)
{
    // Drops that are uploading and collections are refused without a message, and no confirmation
    // is shown for them.
    if (!drop || drop->uploading() || drop->isCollection())
        return;
    std::unique_ptr<KivraAlert> alert = KivraAlert::deleteConfirmationAlertWithTitle(
        drop->isVideo() ? QStringLiteral("Delete recording") : QStringLiteral("Delete file"));
    QWidget* host = mainWindowController() ? mainWindowController()->window() : window();
    // The alert has to outlive this function because the answer comes through the callback, so the
    // unique_ptr gives up ownership. The callback holds its own reference to the drop and does not
    // use the list, so it does not depend on the list still existing. Any response but the first
    // button deletes nothing.
    alert.release()->beginSheetModalForWindow(host, [drop](int response) {
        if (response == KivraAlert::FirstButtonReturn)
            DropsController::shared().deleteDrop(drop);
    });
}

// ---- Favourite, download and replace

void VeskDropsController::favoriteClicked(QWidget* button)
{
    VeskDropCellView* cell = VeskDropCellView::cellForSender(button);
    const VSKDropRef drop = cell ? cell->drop() : VSKDropRef();
    if (!drop)
        return;
    // As with renaming, the collections list goes to the shared DropsController and the other
    // lists to their own API controller.
    if (listType() == VeskDropsListTypeCollections)
        DropsController::shared().toggleFavorite(drop);
    else if (VeskDropsApiClientController* controller = dropsApiClientController())
        controller->toggleFavorite(drop);
}

void VeskDropsController::downloadFile(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    if (drops.isEmpty())
        return;
    if (drops.first()->uploading()) {
        notifyUploading();
        return;
    }
    QWidget* host = mainWindowController() ? mainWindowController()->window() : window();
    VeskDropMenuManager::sharedManager().downloadDrop(drops.first(), host, sender);
}

void VeskDropsController::overwriteFile(QObject* sender)
{
    const QList<VSKDropRef> drops = present(selectedDrops());
    // Replacing a file is accepted from a menu action only. A call from a button or another object
    // does nothing.
    if (!qobject_cast<QAction*>(sender) || drops.isEmpty())
        return;
    if (drops.first()->uploading()) {
        notifyUploading();
        return;
    }
    VeskChooseFromDiskController::chooseFileToOverwriteDrop(drops.first());
}

// ---- The editor

void VeskDropsController::openInAnnotationMode(QObject* sender)
{
    QList<VSKDropRef> drops;
    // A menu action opens a single row: the one the menu was opened for, else the row of the
    // active drop. Any other sender opens all active drops.
    if (qobject_cast<QAction*>(sender)) {
        VeskDropCellView* cell = cellOfSender(sender);
        if (!cell)
            cell = cellForDrop(activeDrop());
        if (!cell || !cell->drop())
            return;
        drops = {cell->drop()};
    } else {
        // Must come before activeDrops is read, since it may first move the selection to the row
        // of the clicked button. It also stops the command while a name is being edited.
        if (!verifyActionAndSetupTableView(sender))
            return;
        drops = activeDrops();
    }
    openDropsInEditor(drops, sender);
}

void VeskDropsController::openInAnnotationMode(const VSKDropRef& drop)
{
    if (drop)
        openDropsInEditor({drop}, this);
}

void VeskDropsController::openDropsInEditor(const QList<VSKDropRef>& drops, QObject* sender)
{
    for (const VSKDropRef& drop : present(drops)) {
        if (drop->isCollection())
            continue;
        // In a read-only collection, drops that are not the user's own open in the browser. Drops
        // still uploading are passed over without a message, and the loop goes on with the rest.
        if (isViewingReadonlyCollection() && !drop->isMyDrop())
            VeskDropMenuManager::sharedManager().viewDropInBrowser(drop, this);
        else if (!drop->uploading())
            openInEditor(drop);
    }
    AnalyticsReporter::shared().trackEvent(QStringLiteral("Native Viewer Launched"), {}, sourceOf(sender));
}

// Returns false only during a rename. For a button inside a row it also selects that row, so the
// caller's next look at the active drops finds the clicked one. A cell without a row (-1) leaves
// the selection as it was.
bool VeskDropsController::verifyActionAndSetupTableView(QObject* sender)
{
    if (isRenamingDrop())
        return false;
    if (qobject_cast<QAbstractButton*>(sender) && tableView()) {
        if (VeskDropCellView* cell = VeskDropCellView::cellForSender(sender)) {
            const int row = tableView()->rowForCell(cell);
            if (row >= 0)
                selectRows({row});
        }
    }
    return true;
}

bool VeskDropsController::isViewingReadonlyCollection() const
{
    const VSKDropRef collection = selectedCollection();
    return collection && collection->isReadOnly();
}

void VeskDropsController::collectionDetailClicked(const VSKDropRef& collection)
{
    // isViewingReadonlyCollection reads this value, so it also affects menu validation and whether
    // openDropsInEditor uses the browser. A null collection counts as not read-only.
    setSelectedCollection(collection);
}

// ---- New uploads

void VeskDropsController::newDrop(QObject* sender)
{
    Q_UNUSED(sender);
    // The same "Upload File" dialog as the tray's Upload From Computer.
    VeskChooseFromDiskController::chooseFileAndUpload(false);
}

void VeskDropsController::paste(QObject* sender)
{
    VeskPasteboardController::uploadFromClipboard(
        sourceOf(sender), VeskSegmentEvent::eventDropCreatedWithUploadSource(QStringLiteral("pasteboard")));
}

// ---- Cancelling an upload

void VeskDropsController::cancelUpload(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // The null check stands before this call so that each start of a table update is matched by
    // the end below, whichever branch runs.
    startTableViewUpdate();
    drop->setCanceled(true);
    drop->setUploading(false);
    // An upload that replaces the file of an existing drop is only stopped, and its row is laid
    // out again. For a new upload the cancellation is announced by notification as well, and only
    // if the drop has a row in this list.
    if (drop->updating()) {
        cancelDropUpdate(drop);
    } else {
        const QList<int> rows = indexesForDrops({drop});
        if (!rows.isEmpty())
            cancelDropUpload(drop, rows.first());
    }
    endTableViewUpdate();
}

void VeskDropsController::cancelDropUpdate(const VSKDropRef& drop)
{
    VeskUploadController::sharedController().cancelUploadForDrop(drop);
    drop->setUploading(false);
    // Progress is cleared to no value, which is different from zero. The cell is then laid out
    // again by hand so that it shows the changed state.
    drop->setUploadProgress(std::nullopt);
    if (VeskDropCellView* cell = cellForDrop(drop))
        cell->layoutForDrop();
}

void VeskDropsController::cancelDropUpload(const VSKDropRef& drop, int row)
{
    Q_UNUSED(row);
    VeskUploadController::sharedController().cancelUploadForDrop(drop);
    // Posted after the upload controller was told to cancel. The upload found for the drop travels
    // as the notification's object.
    NotificationCenter::defaultCenter().post(UploadCancelledNotification,
                                             QVariant::fromValue(VeskUpload::uploadForDrop(drop)));
}

// ---- The rows' requests

void VeskDropsController::copyContent(const VSKDropRef& drop)
{
    // A null drop leaves the selection as it is, so the command then works on whatever is
    // selected.
    if (drop)
        setSelectedDrops({drop});
    copyContent(static_cast<QObject*>(this));
}

void VeskDropsController::shareDrop(const VSKDropRef& drop)
{
    share(static_cast<QWidget*>(nullptr), drop);
}

void VeskDropsController::shareWithDrop(QObject* sender, const VSKDropRef& drop)
{
    share(qobject_cast<QWidget*>(sender), drop);
}

void VeskDropsController::openSecurityModalWithDrop(QWidget* sender, const VSKDropRef& drop)
{
    openSecurityModal(sender, drop);
}

void VeskDropsController::disclosureButtonClicked(QObject* sender)
{
    // The cast also picks the overload: a QWidget pointer selects the form that does the work,
    // while passing the QObject on would call this method again without end. A sender that is not
    // a widget is ignored.
    if (auto* button = qobject_cast<QWidget*>(sender))
        disclosureButtonClicked(button);
}

void VeskDropsController::renameDrop(QObject* sender)
{
    startRenamingDrop(sender);
}

void VeskDropsController::favoriteClicked(QObject* sender)
{
    if (auto* button = qobject_cast<QWidget*>(sender))
        favoriteClicked(button);
}

void VeskDropsController::beganRenamingDrop(VeskDropCellView* cell)
{
    // This call watches the focused field, if it belongs to a row. The lines below also watch the
    // field of the cell that asked, which need not have the focus yet.
    beganRenamingDrop();
    if (!cell || !cell->nameField())
        return;
    auto* filter = findChild<VeskDropsListEventFilter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter)
        filter = new VeskDropsListEventFilter(this);
    filter->watchNameField(cell->nameField());
}

void VeskDropsController::textFieldDidBecomeActive(const Notification& notification)
{
    // Gives null when the notification's object is not a text field, and such a notification is
    // ignored.
    auto* field = qobject_cast<VeskTextField*>(notification.object.value<QObject*>());
    // Only the name fields of this list's rows.
    if (!field || !isAncestorOf(field))
        return;
    const VSKDropRef drop = dropForTextField(field);
    if (!drop)
        return;
    // Fills the field afresh from the drop, so editing starts from its current name, and then
    // selects all of it so that typing replaces the name.
    field->setText(DropNameText::withoutExtension(drop->name()));
    field->selectAll();
}

// Comments and the removal of one failed upload are not offered by this list.
void VeskDropsController::addComment(const VSKDropRef& drop)
{
    Q_UNUSED(drop);
}

void VeskDropsController::removeDropFromFailedUpload(const VSKDropRef& drop)
{
    Q_UNUSED(drop);
}
