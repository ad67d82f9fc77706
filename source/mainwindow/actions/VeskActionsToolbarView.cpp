/*
 * Keeps the row of action tiles in step with the saved order and runs the action behind a clicked
 * tile. buildTiles reads the saved ids, has them resolved to entries and makes a tile for each,
 * and it stores the host widget that later rebuilds and lookups go through. Each tile's button
 * carries its action id as its tag, which is how a state change finds its tile and how buildTiles
 * tells whether the row can stay. A click calls the entry's selector by name as a slot of this
 * view. Actions beyond the first four go into a menu that is made anew each time it is opened.
 */
#include "mainwindow/actions/VeskActionsToolbarView.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "mainwindow/actions/ActionMenuItemViewController.h"
#include "mainwindow/actions/ActionView.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QThread>
#include <QWidgetAction>

VeskActionsToolbarView::VeskActionsToolbarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VeskActionsToolbarView"));
}

VeskActionsToolbarView::~VeskActionsToolbarView()
{
    // The observer callbacks hold a plain this pointer, so they have to be gone before the object
    // is.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Deleting a child takes it out of its parent's list, so QWidget's destructor does not delete
    // the menu again; a null pointer is fine here.
    delete m_actionsMenu;
}

// Null before the first buildTiles and also once the host widget is destroyed, because the
// QPointer clears itself. Callers check for that.
QHBoxLayout* VeskActionsToolbarView::stackLayout() const
{
    return m_stackView ? qobject_cast<QHBoxLayout*>(m_stackView->layout()) : nullptr;
}

QList<ActionView*> VeskActionsToolbarView::tiles() const
{
    QList<ActionView*> found;
    if (QHBoxLayout* layout = stackLayout()) {
        for (int i = 0; i < layout->count(); ++i) {
            if (auto* tile = qobject_cast<ActionView*>(layout->itemAt(i)->widget()))
                found << tile;
        }
    }
    return found;
}

ActionView* VeskActionsToolbarView::tileWithTag(int tag) const
{
    // Null also means that the action currently sits in the menu and not in the row.
    for (ActionView* tile : tiles()) {
        if (tile->actionButton()->tag() == tag)
            return tile;
    }
    return nullptr;
}

void VeskActionsToolbarView::setup()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(
        ActionNotifications::ButtonStateChange,
        [this](const Notification& n) { toggleButtonStateForButton(n.userInfo); }, this);
    center.addObserver(
        ActionNotifications::UpdateActionsToolBar, [this](const Notification&) { updateOrderAndTooltip(); },
        this);
    center.addObserver(
        ActionNotifications::PerformSelectorWithAction,
        [this](const Notification& n) {
            endMenuTracking();
            if (!n.object.canConvert<Action>())
                return;
            // Copied out of the notification, so the queued call below has its own action to work
            // with.
            const Action action = n.object.value<Action>();
            if (action.selector.isEmpty())
                return;
            // The poster waits until the action ran on the main thread.
            QPointer<VeskActionsToolbarView> self(this);
            // A blocking queued call to the thread it is made from would deadlock, so a pick
            // posted on the view's own thread runs directly.
            if (QThread::currentThread() == thread())
                performSelectorWithAction(action);
            else
                QMetaObject::invokeMethod(
                    this,
                    [self, action] {
                        if (self)
                            self->performSelectorWithAction(action);
                    },
                    Qt::BlockingQueuedConnection);
        },
        this);
    insertMissingActions();
}

void VeskActionsToolbarView::insertMissingActions()
{
    Action::insertMissingActions();
}

void VeskActionsToolbarView::updateOrderAndTooltip()
{
    // Before the first build there is no host, and the saved order is read by that build anyway.
    if (m_stackView)
        buildTiles(m_stackView);
}

void VeskActionsToolbarView::clearRow()
{
    QHBoxLayout* layout = stackLayout();
    if (!layout)
        return;
    // takeAt hands over the layout item but not its widget, so both are deleted here. It returns
    // null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
}

void VeskActionsToolbarView::buildTiles(QWidget* stackView)
{
    if (!stackView)
        return;
    // Read before m_stackView is overwritten: it is true for the first build, and makeTile needs
    // to know that.
    const bool wasEmpty = m_stackView.isNull();
    m_stackView = stackView;
    if (!stackView->layout()) {
        auto* layout = new QHBoxLayout(stackView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
    }

    const QList<ActionView*> row = tiles();
    if (!row.isEmpty()) {
        // Every check clears the hover look and the tip. The row stays while
        // the tiles before "More" carry the saved ids in order; tags are
        // compared while both have entries, and a saved list giving another
        // number of tiles than the row has always rebuilds it.
        const QList<int> saved = VeskPreferences::actions();
        // Leaves out the "More" tile at the end. With seven saved ids and a row of five tiles,
        // min(7, 4) equals 5 - 1, so the tags decide; with three saved ids, 3 differs from 4 and
        // the row is rebuilt.
        const qsizetype actionTiles = row.size() - 1;
        bool same = std::min<qsizetype>(saved.size(), Action::PrimaryCount) == actionTiles;
        for (qsizetype i = 0; i < actionTiles; ++i) {
            // The loop goes on after a mismatch so that each of these tiles loses its hover look,
            // also when the row turns out to be kept.
            row[i]->mouseExited();
            if (i < saved.size() && row[i]->actionButton()->tag() != saved[i])
                same = false;
        }
        if (same)
            return;
    }
    clearRow();

    const QList<int> saved = VeskPreferences::actions();
    // The old row is already gone here, so an empty saved list leaves no tiles at all, not even
    // "More".
    if (saved.isEmpty())
        return;
    QList<Action> entries = Action::resolve(saved).mid(0, Action::PrimaryCount);
    entries << Action::moreEntry();
    for (const Action& entry : entries)
        stackLayout()->addWidget(makeTile(entry, wasEmpty));
}

// The new tile is a child of the host widget and is owned by it until clearRow deletes it.
ActionView* VeskActionsToolbarView::makeTile(const Action& entry, bool firstBuild)
{
    auto* tile = new ActionView(m_stackView);
    tile->setObjectName(QStringLiteral("ActionView") + QString::number(entry.id));
    tile->setAction(entry);
    tile->configure();

    VeskHoverButton* button = tile->actionButton();
    button->setupView();
    button->setAccessibleDescription(entry.tooltipText());
    button->setHandlePrimaryTooltipOnHover(true);
    // The tag is the key for tileWithTag and for the comparison in buildTiles, so it has to stay
    // the action id.
    button->setTag(int(entry.id));
    button->setAccessibleName(entry.accessibilityIdentifier());
    button->setObjectName(entry.accessibilityIdentifier());
    // Copied for the click handler, which outlives the list that entry refers to.
    const QByteArray selector = entry.selector;
    connect(button, &QAbstractButton::clicked, this, [this, button, selector] {
        // Slots that take a button get the clicked one. For "captureFullScreenWithButton" the
        // signature with QAbstractButton* exists and is used; for "captureClicked" it does not, so
        // the slot is called without arguments.
        const QByteArray withButton = QMetaObject::normalizedSignature(selector + "(QAbstractButton*)");
        if (metaObject()->indexOfSlot(withButton.constData()) >= 0)
            QMetaObject::invokeMethod(this, selector.constData(), Q_ARG(QAbstractButton*, button));
        else
            QMetaObject::invokeMethod(this, selector.constData());
    });

    tile->newBadgeView()->setVisible(entry.isNew);
    // Only the very first row waits for the recorder's state change before
    // Record and GIF can be used.
    if (firstBuild && (entry.id == Action::Record || entry.id == Action::Gif))
        tile->setTileEnabled(false);
    return tile;
}

void VeskActionsToolbarView::toggleButtonStateForButton(const QVariantMap& userInfo)
{
    if (userInfo.isEmpty())
        return;
    // The view may be destroyed before the block gets its turn, hence the guarded pointer.
    QPointer<VeskActionsToolbarView> self(this);
    Dispatch::onMainThread([self, userInfo] {
        if (self)
            self->applyButtonState(userInfo);
    });
}

void VeskActionsToolbarView::applyButtonState(const QVariantMap& userInfo)
{
    const QVariant tag = userInfo.value(QStringLiteral("VeskActionButtonTag"));
    const QVariant state = userInfo.value(QStringLiteral("state"));
    // The state has to be a real bool and the tag a number; a tag given as the string "1" is
    // dropped and not converted.
    if (!tag.isValid() || !state.isValid() || state.typeId() != QMetaType::Bool ||
        !(tag.typeId() == QMetaType::Int || tag.typeId() == QMetaType::LongLong ||
          tag.typeId() == QMetaType::UInt || tag.typeId() == QMetaType::ULongLong ||
          tag.typeId() == QMetaType::Double))
        return;
    if (!m_stackView)
        return;
    ActionView* tile = tileWithTag(tag.toInt());
    if (!tile)
        return;
    // Checked before the tile is touched: without a string tooltip the enabled state does not
    // change either.
    const QVariant tooltip = userInfo.value(QStringLiteral("tooltip"));
    if (tooltip.typeId() != QMetaType::QString)
        return;
    tile->actionButton()->setToolTip(tooltip.toString());
    tile->setTileEnabled(state.toBool());
}

void VeskActionsToolbarView::endMenuTracking()
{
    if (m_actionsMenu)
        m_actionsMenu->close();
}

void VeskActionsToolbarView::moreActionWithButton(QAbstractButton* button)
{
    // Recorded before the saved list is checked, so the event is sent even when no menu comes up.
    AnalyticsReporter::shared().trackEvent(QStringLiteral("file_list_more_menu_opened"), {},
                                           button ? QStringLiteral("button") : QString());
    const QList<int> saved = VeskPreferences::actions();
    if (saved.isEmpty())
        return;
    // Skips the ids shown as tiles. With seven saved ids the menu gets the last three; with four
    // or fewer it has just the customize row.
    const QList<Action> entries = Action::resolve(saved.mid(Action::PrimaryCount));

    // The previous menu goes with its rows' controllers; the new one keeps
    // its controllers (its children) for as long as it lives.
    delete m_actionsMenu;
    m_actionsMenu = new QMenu(this);
    m_actionsMenu->setObjectName(QStringLiteral("actionsMenu"));
    auto addRow = [this](const QString& itemTitle, const QString& rowTitle, const QString& shortcut,
                         const QString& image, const QByteArray& selector, bool isNew) {
        auto* controller =
            new ActionMenuItemViewController(rowTitle, this, shortcut, image, selector, isNew, m_actionsMenu);
        auto* item = new QWidgetAction(m_actionsMenu);
        item->setText(itemTitle);
        item->setDefaultWidget(controller->view());
        item->setProperty("selector", selector);
        item->setProperty("keyEquivalent", shortcut);
        m_actionsMenu->addAction(item);
    };
    for (const Action& entry : entries) {
        const QString shortcut = entry.shortcutDisplayText();
        addRow(entry.name, entry.name, shortcut, entry.menuImageName(), entry.selector, entry.isNew);
    }
    m_actionsMenu->addSeparator();
    // This row is no saved action, so its selector is given directly; it names a slot of this
    // view.
    addRow(QString(), QStringLiteral("Customize order and shortcuts "), QString(),
           QStringLiteral("more_settings"), "openActionsDetail", false);

    // The menu is complete at this point, so actionsMenu() returns it even when it is not popped
    // up.
    if (!m_menuPopupEnabled)
        return;
    // A button's geometry is relative to its parent, so the parent does the mapping to the screen.
    // Without a button the menu opens at this view's top left corner.
    QWidget* anchor = button ? button->parentWidget() : this;
    const QPoint origin = button ? button->geometry().topLeft() : QPoint();
    m_actionsMenu->popup(anchor->mapToGlobal(origin));
}
