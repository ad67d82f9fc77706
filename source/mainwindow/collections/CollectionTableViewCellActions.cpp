// The collection row's commands: its menu, rename in place, security,
// opening and previewing drops, and the keyboard.
#include "mainwindow/collections/CollectionTableViewCell.h"

#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/list/VeskQuickLookWindow.h"
#include "dropsui/security/VeskDropSecuritySettings.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "mainwindow/collections/CollectionDropsModel.h"
#include "mainwindow/collections/TableViewPadded.h"
#include "mainwindow/collections/VeskSecurityPopover.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

// ---- Menu -----------------------------------------------------------------------

void CollectionTableViewCell::menuTapped()
{
    showMenu();
}

// Builds a fresh menu on each call, since the enabled states are read once here and would
// otherwise go stale, for example when m_isFetchingSecuritySettings changes. A null collection
// counts as neither read-only nor onboarding, so its items stay enabled.
QMenu* CollectionTableViewCell::buildMenu()
{
    // The previous menu goes through deleteLater because one of its own actions may still be
    // running further up the stack. The new menu is a child of the row and goes with it at the
    // latest.
    if (m_cellMenu)
        m_cellMenu->deleteLater();
    auto* menu = new QMenu(QStringLiteral("Collection"), this);
    menu->setObjectName(QStringLiteral("Collection"));
    const bool readOnly = m_collection && m_collection->isReadOnly();
    const bool onboarding = m_collection && m_collection->onboarding();
    menu->addAction(QStringLiteral("Copy Link"), this, &CollectionTableViewCell::copyLink);
    menu->addSeparator();
    QAction* security = menu->addAction(QStringLiteral("Security Settings"), this,
                                        &CollectionTableViewCell::securitySettings);
    security->setEnabled(!m_isFetchingSecuritySettings && !readOnly);
    QAction* renameItem = menu->addAction(QStringLiteral("Rename"), this, &CollectionTableViewCell::rename);
    renameItem->setEnabled(!readOnly);
    menu->addAction(QStringLiteral("View in Browser"), this, &CollectionTableViewCell::openInBrowser);
    menu->addSeparator();
    QAction* deleteItem =
        menu->addAction(QStringLiteral("Delete"), this, &CollectionTableViewCell::deleteCollection);
    // Delete is disabled only for a read-only collection that is not the onboarding one. Read-only
    // plus onboarding gives !(true && false), so that collection can still be deleted although
    // Rename and Security Settings are off.
    deleteItem->setEnabled(!(readOnly && !onboarding));
    m_cellMenu = menu;
    return menu;
}

void CollectionTableViewCell::showMenu()
{
    QMenu* const menu = buildMenu();
    const QPoint at = m_menuButton ? m_menuButton->mapToGlobal(QPoint(0, 0)) : mapToGlobal(QPoint(0, 0));
    menu->popup(at);
}

void CollectionTableViewCell::copyLink()
{
    VeskDropMenuManager::sharedManager().copyLinkForDrops({m_collection}, nullptr);
}

void CollectionTableViewCell::openInBrowser()
{
    VeskDropMenuManager::sharedManager().viewDropInBrowser(m_collection, nullptr);
}

// The deletion itself is the delegate's, keyed by slug. For the onboarding collection the row also
// posts a notification that carries the record as its payload.
void CollectionTableViewCell::deleteCollection()
{
    if (m_delegate)
        m_delegate->deleteDropWithCollectionSlug(m_collection->slug());
    if (m_collection->onboarding())
        NotificationCenter::defaultCenter().post(CollectionDeletedNotification,
                                                 QVariant::fromValue(m_collection));
}

// ---- Rename ---------------------------------------------------------------------

void CollectionTableViewCell::rename()
{
    // A bare header has no name field, so there is nothing to edit.
    if (!m_collectionName)
        return;
    // Undoes what endRenameEditing sets; the two must stay mirror images. The default palette
    // brings back the opaque base colour. The field has to be enabled before setFocus, because Qt
    // gives no focus to a disabled widget.
    m_collectionName->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_collectionName->setAutoFillBackground(true);
    m_collectionName->setPalette(QPalette());
    m_collectionName->setEnabled(true);
    m_collectionName->setReadOnly(false);
    m_collectionName->setFocus(Qt::OtherFocusReason);
    m_collectionName->selectAll();
    // Kept so that commitRename can put this text back if the service refuses the new name.
    m_oldName = m_collectionName->text();
}

// Turns the field back into a plain label: transparent, disabled and open to clicks, which then
// reach the row. Read-only is also the state eventFilter tests to know whether a rename is
// running. The typed text is left in place, so commitRename can read it afterwards.
void CollectionTableViewCell::endRenameEditing()
{
    QPalette palette = m_collectionName->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_collectionName->setPalette(palette);
    m_collectionName->setAutoFillBackground(false);
    m_collectionName->setReadOnly(true);
    m_collectionName->deselect();
    m_collectionName->clearFocus();
    m_collectionName->setEnabled(false);
    m_collectionName->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

// Applies the new name at once and rolls it back if the request fails. The tab may replace this
// row before the answer comes, so the callback holds the row weakly and keeps its own reference to
// the record.
void CollectionTableViewCell::commitRename()
{
    const QString name = m_collectionName->text();
    const QString oldName = m_oldName;
    m_collection->setName(name);
    const QPointer<CollectionTableViewCell> self(this);
    const VSKDropRef collection = m_collection;
    VSKAPIv5::shared().updateDrop(
        collection, name,
        [self, collection, oldName](std::optional<QVariantMap> answer, std::optional<PlatformError> error) {
            // Only a text message other than the success message counts as a refusal. An answer
            // whose message is "Collection updated successfully", an empty answer or one without a
            // text message keeps the new name; any other message text, an error or no answer at
            // all restores the old one.
            const QVariant message = answer ? answer->value(QStringLiteral("message")) : QVariant();
            const bool refused = answer && !answer->isEmpty() && message.typeId() == QMetaType::QString &&
                                 message.toString() != RenameSucceededMessage;
            // A failed request is undone too: the service kept the old name.
            if (!refused && !error && answer)
                return;
            // The record gets its old name back even when the row is gone, since rows made later
            // show the same collection. The field is touched only if this row still exists.
            Dispatch::onMainThread([self, collection, oldName] {
                collection->setName(oldName);
                if (self && self->m_collectionName)
                    self->m_collectionName->setText(oldName);
            });
        });
}

// ---- Security -------------------------------------------------------------------

VeskSecurityPopover* CollectionTableViewCell::securityPopover()
{
    if (!m_securityPopover)
        m_securityPopover = new VeskSecurityPopover(this);
    return m_securityPopover;
}

// Accounts without a paid plan get the popover and no request is sent. Otherwise
// m_isFetchingSecuritySettings stays set from the request until the sheet's callback runs, and
// menus built meanwhile show Security Settings disabled. Each early exit below must clear the
// flag, or the item would stay disabled for the life of the row.
void CollectionTableViewCell::securitySettings()
{
    const bool pro = hooks().isProAccount ? hooks().isProAccount() : VeskAccountController::isProAccount();
    if (!pro) {
        securityPopover()->showRelativeTo(m_menuButton ? static_cast<QWidget*>(m_menuButton) : this);
        return;
    }
    m_isFetchingSecuritySettings = true;
    const QPointer<CollectionTableViewCell> self(this);
    const VSKDropRef collection = m_collection;
    VSKAPIv5::shared().getDropSecuritySettings(collection, [self,
                                                            collection](std::optional<QVariantMap> settings,
                                                                        std::optional<PlatformError> error) {
        Dispatch::onMainThread([self, collection, settings, error] {
            if (error || !settings) {
                // Reported even if the row has been replaced meanwhile, which is why the
                // collection is captured separately from the row.
                VeskNotification::notifyErrorWithTitle(SecurityErrorTitle, SecurityErrorText, collection);
                if (self)
                    self->m_isFetchingSecuritySettings = false;
                return;
            }
            Dispatch::asyncMain([self, collection, settings] {
                // A hook, when set, decides alone: if it returns null there is no fallback to the
                // main window, and the sheet is not shown.
                QWidget* host = nullptr;
                if (hooks().sheetWindow)
                    host = hooks().sheetWindow();
                else if (MainWindowAccess* window = MainWindowAccess::applicationWindowController())
                    host = window->window();
                if (!host) {
                    if (self)
                        self->m_isFetchingSecuritySettings = false;
                    return;
                }
                VeskDropSecurityWindowController& controller =
                    VeskDropSecurityWindowController::sharedController();
                // One shared controller serves every collection, so settings and drop are both
                // replaced before the sheet begins.
                controller.setSecuritySettings(VeskDropSecuritySettings::initWithJSONDictionary(*settings));
                controller.setDrop(collection);
                controller.beginSheet(host, [self] {
                    if (self)
                        self->m_isFetchingSecuritySettings = false;
                });
            });
        });
    });
}

// ---- Drops: open, preview, keyboard ----------------------------------------------

void CollectionTableViewCell::openDrop()
{
    const int row = selectedDropRow();
    if (row < 0 || row >= m_drops.size())
        return; // nothing selected: nothing to open
    const VSKDropRef drop = m_drops.at(row);
    if (m_collection->isReadOnly())
        VeskDropMenuManager::sharedManager().viewDropInBrowser(drop, this);
    else if (m_delegate)
        m_delegate->annotateDropWithDrop(drop);
}

void CollectionTableViewCell::showQuickLook()
{
    const int row = selectedDropRow();
    if (row < 0 || row >= m_drops.size())
        return;
    const VSKDropRef drop = m_drops.at(row);
    // A drop that cannot be previewed, or whose file is not cached yet, only gives a beep; no
    // download is started here.
    if (!drop || !drop->isQuickLookAble() || !drop->isCached()) {
        if (hooks().beep)
            hooks().beep();
        else
            QApplication::beep();
        return;
    }
    // The window has no parent and deletes itself on close, which resets the QPointer, so the next
    // preview makes a new one. While it is open, the same window is reused and just switches to
    // the new drop.
    if (!m_previewWindow) {
        m_previewWindow = new VeskQuickLookWindow();
        m_previewWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_previewWindow->setListView(m_tableView);
    }
    m_previewWindow->showDrop(drop);
    m_previewWindow->show();
    m_previewWindow->raise();
    m_previewWindow->activateWindow();
}

void CollectionTableViewCell::moveDown()
{
    const int row = selectedDropRow();
    // Stops at the last loaded drop: with 3 drops and row 2 selected, 3 < 3 fails and the
    // selection stays. With no selection, row -1 leads to row 0.
    if (row + 1 < m_drops.size())
        selectDropRow(row + 1);
}

void CollectionTableViewCell::moveUp()
{
    const int row = selectedDropRow();
    if (row > 0)
        selectDropRow(row - 1);
}

void CollectionTableViewCell::keyDown(QKeyEvent* event)
{
    // Accepted up front and ignored again in the default case. eventFilter returns this state, so
    // handled keys are consumed and all others go on to the table's own handling.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Space:
        showQuickLook();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openDrop();
        return;
    case Qt::Key_Right:
        if (VeskDropCellView* cell = m_tableView ? m_tableView->cellForRow(selectedDropRow()) : nullptr)
            cell->disclosureButtonClicked(cell);
        return;
    case Qt::Key_Down:
        moveDown();
        return;
    case Qt::Key_Up:
        moveUp();
        return;
    default:
        event->ignore();
    }
}

// Handles key presses for two watched widgets: the name field while a rename is running, and the
// drops table. Returning true keeps the key from the widget itself.
bool CollectionTableViewCell::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* const key = static_cast<QKeyEvent*>(event);
    if (watched == m_collectionName && !m_collectionName->isReadOnly()) {
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Editing ends first, so the field is already read-only when the request goes out; the
            // text survives that step and is what commitRename sends.
            endRenameEditing();
            commitRename();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true; // stays in editing
        case Qt::Key_Escape:
            endRenameEditing();
            // Nothing was written to the record while typing, so its name is the text to return
            // to, and no request is made.
            m_collectionName->setText(m_collection->name());
            return true;
        default:
            // Ordinary keys must reach the line edit, or nothing could be typed.
            return false;
        }
    }
    if (watched == m_tableView) {
        // Without a selected drop the arrows move between collections.
        if (!hasSelectedDrop()) {
            // Walks up to the nearest enclosing collections table and lets it take the key. If
            // there is none, the key is handled by this row below.
            for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
                if (auto* table = qobject_cast<TableViewPadded*>(up)) {
                    table->keyDown(key);
                    return key->isAccepted();
                }
            }
        }
        keyDown(key);
        return key->isAccepted();
    }
    return QWidget::eventFilter(watched, event);
}
