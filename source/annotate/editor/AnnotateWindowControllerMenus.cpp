// The editor window's menu bar and toolbar, and the menu and keyboard entries:
// copy, paste, undo, redo, save and tool selection.
#include "annotate/editor/AnnotateWindowController.h"

#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/DropDetailActionItem.h"
#include "annotate/controls/DropDetailToolbarItem.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/editor/AnnotateMenuModel.h"
#include "annotate/editor/GraphicClipboard.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "annotate/graphics/Graphic.h"
#include "foundation/ui/controls/MenuPlaces.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "mainwindow/ViewerContentViewController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

namespace {

// Builds the editor window's menu bar and toolbar and carries out what they trigger. buildMenuBar
// stamps each action with a method name, and with a target where the viewer is to handle it, as
// dynamic properties; triggerMenuAction and validateMenuItem read these back to choose between the
// viewer and the controller's own methods. Menus are found again by title, and toolbar entries by
// the identifier kept as their object name. buildMenuBar has to run before buildToolbar, because
// the "more" button looks up the finished "More" menu when it is connected. Undo, redo and paste
// work on the document's undo manager.
const char* const kActionProperty = "kivraMenuAction";
const char* const kTargetProperty = "kivraMenuTarget";
const QString kTargetViewer = QStringLiteral("viewer");
const char* const kToolProperty = "kivraTool";

} // namespace

// Turns the shared menu model into real menus. Nothing is built unless the controller's window is
// a QMainWindow, and m_menuBar then stays as it was, so the lookups by title must cope with a
// missing bar.
void AnnotateWindowController::buildMenuBar()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow)
        return;
    QMenuBar* bar = mainWindow->menuBar();
    m_menuBar = bar;
    for (const AnnotateMenuModel::Menu& model : AnnotateMenuModel::shared().menus()) {
        QMenu* menu = bar->addMenu(model.title);
        menu->setObjectName(model.title);
        const bool edit = model.title == QStringLiteral("Edit");
        // "Item" and the toolbar's "More" act on the drop through the viewer.
        const bool item = model.title == QStringLiteral("Item") || model.title == QStringLiteral("More");
        for (const AnnotateMenuModel::Item& entry : model.items) {
            // In the model an entry without a title stands for a separator.
            if (entry.title.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            // The editor has no cut: graphics are copied and deleted instead.
            if (edit && entry.title == QStringLiteral("Cut"))
                continue;
            QString action = entry.action;
            // In "Item" and "More" the link entry is sent to the viewer under the name "copy";
            // triggerMenuAction recognises that name and drops the drawing selection first.
            if (item && action == QStringLiteral("copyLink"))
                action = QStringLiteral("copy");
            QAction* menuAction = menu->addAction(entry.title);
            menuAction->setData(entry.tag);
            // The tool's own number is kept in a property of its own because retagToolsMenu later
            // overwrites the action's data with a segment index.
            if (model.title == QStringLiteral("Tools"))
                menuAction->setProperty(kToolProperty, entry.tag);
            menuAction->setShortcut(entry.shortcut);
            menuAction->setProperty(kActionProperty, action);
            if (item)
                menuAction->setProperty(kTargetProperty, kTargetViewer);
            connect(menuAction, &QAction::triggered, this,
                    [this, menuAction] { triggerMenuAction(menuAction); });
        }
        // Entries are validated afresh each time their menu is about to open. "Tools" is left out:
        // its entries are shown or hidden by retagToolsMenu instead.
        if (model.title != QStringLiteral("Tools")) {
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator())
                        action->setEnabled(validateMenuItem(action));
                }
            });
        }
        // Placed once it is on the screen.
        connect(menu, &QMenu::aboutToShow, this, [menu] {
            // aboutToShow fires before the menu has its place, so the logging waits for the next
            // turn of the event loop. With the menu as context object, the call is dropped if the
            // menu is destroyed first.
            QTimer::singleShot(0, menu, [menu] {
                Log::info(
                    QStringLiteral("[annotate] menu %1 shown: %2").arg(menu->title(), MenuPlaces::of(menu)));
            });
        });
    }
}

QMenuBar* AnnotateWindowController::menuBar() const
{
    return m_menuBar;
}

void AnnotateWindowController::logControlPlaces() const
{
    // In the window: the window manager may still move it.
    if (QMenuBar* bar = m_menuBar)
        Log::info(QStringLiteral("[annotate] menu bar: %1")
                      .arg(MenuPlaces::of(
                          bar, bar->actions(), [bar](QAction* action) { return bar->actionGeometry(action); },
                          window())));
    // Each visible, named toolbar entry is logged as name@x,y,width,height in window coordinates,
    // for example save@400,4,32,24. Entries without an object name are skipped, which is why
    // buildToolbar names both the action and the plain widgets.
    if (QToolBar* toolbar = m_toolbar) {
        QStringList items;
        for (QAction* action : toolbar->actions()) {
            const QWidget* view = toolbar->widgetForAction(action);
            if (!view || !view->isVisible() || action->objectName().isEmpty())
                continue;
            const QPoint at = view->mapTo(window(), QPoint(0, 0));
            items << QStringLiteral("%1@%2,%3,%4,%5")
                         .arg(action->objectName())
                         .arg(at.x())
                         .arg(at.y())
                         .arg(view->width())
                         .arg(view->height());
        }
        Log::info(QStringLiteral("[annotate] toolbar: %1").arg(items.join(QLatin1String("; "))));
    }
}

// Finds a menu by the exact text of its entry in the bar. The result is null before the bar is
// built or when no title matches, and callers have to allow for both.
QMenu* AnnotateWindowController::menuWithTitle(const QString& title) const
{
    if (!m_menuBar)
        return nullptr;
    for (QAction* action : m_menuBar->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Returns the first entry whose current text matches. validateMenuItem can change the text of
// entries in "More", so a lookup there has to use the text as it stands now.
QAction* AnnotateWindowController::menuItem(const QString& menuTitle, const QString& itemTitle) const
{
    if (QMenu* menu = menuWithTitle(menuTitle)) {
        for (QAction* action : menu->actions()) {
            if (action->text() == itemTitle)
                return action;
        }
    }
    return nullptr;
}

void AnnotateWindowController::retagToolsMenu()
{
    // A tool's item carries the tool's segment index in this window's picker
    // (a GIF's picker has no crop segment, so later tools move up by one).
    const VSKAnnotationToolPicker* picker = annotationToolPicker();
    QMenu* tools = menuWithTitle(QStringLiteral("Tools"));
    if (!picker || !tools)
        return;
    // The position in this list is the segment index. With the tools 0, 1 and 3 in the picker,
    // tool 3 gets index 2, while tool 2 gets -1 and is hidden.
    const QList<int> segments = picker->annotationTools();
    for (QAction* action : tools->actions()) {
        // Actions without the property, such as separators, are not tools and keep their data and
        // visibility.
        const QVariant tool = action->property(kToolProperty);
        if (!tool.isValid())
            continue;
        const int index = segments.indexOf(tool.toInt());
        // This index is what triggerMenuAction later hands to toolSelectedFromMenu, so it must be
        // renewed whenever the picker's set of segments changes.
        action->setData(index);
        action->setVisible(index >= 0);
    }
}

void AnnotateWindowController::setToolsMenuVisible(bool visible)
{
    // Only the entry in the bar is hidden. The menu stays among the bar's actions, so
    // menuWithTitle still finds it and it can be shown again.
    if (QMenu* tools = menuWithTitle(QStringLiteral("Tools")))
        tools->menuAction()->setVisible(visible);
}

// Runs the method named in the action's property. Viewer entries go to the viewer while there is
// one; without it they fall through to the names handled below, and a name not listed there does
// nothing.
void AnnotateWindowController::triggerMenuAction(QAction* action)
{
    const QString name = action->property(kActionProperty).toString();
    if (action->property(kTargetProperty).toString() == kTargetViewer && m_viewer) {
        // "Copy Link" copies the drop's link, as the header's menu does: the
        // drawings selected are let go first, or the editor would copy them.
        if (name == QStringLiteral("copy")) {
            if (AnnotationCanvasViewController* canvas = canvasViewController())
                canvas->deSelectAllGraphics();
        }
        QObject* sender = action;
        // The method is looked up by name at run time, so it must be invokable on the viewer and
        // take a single QObject*. Renaming it there still compiles but breaks the menu entry. The
        // direct connection finishes the call before the temporary Latin-1 bytes go away.
        QMetaObject::invokeMethod(m_viewer, name.toLatin1().constData(), Qt::DirectConnection,
                                  Q_ARG(QObject*, sender));
        return;
    }
    if (name == QStringLiteral("undo"))
        undo();
    else if (name == QStringLiteral("redo"))
        redo();
    else if (name == QStringLiteral("copy"))
        copy();
    else if (name == QStringLiteral("paste"))
        paste();
    else if (name == QStringLiteral("save"))
        save();
    else if (name == QStringLiteral("performClose"))
        performClose();
    else if (name == QStringLiteral("toolSelectedFromMenu"))
        toolSelectedFromMenu(action->data().toInt());
}

// Tells whether an entry may be used now. Though const, it also updates the entry's text and
// visibility when the entry mirrors one in "Item". A refusal by the viewer is final; otherwise the
// undo and redo checks below still apply.
bool AnnotateWindowController::validateMenuItem(const QAction* item) const
{
    if (item->property(kTargetProperty).toString() == kTargetViewer && m_viewer) {
        // The viewer validates its actions as they stand in "Item", "Save" and
        // "Copy Link" included: they take the viewer's road.
        const QString name = item->property(kActionProperty).toString();
        QAction* counterpart = const_cast<QAction*>(item);
        if (QMenu* itemMenu = menuWithTitle(QStringLiteral("Item")); itemMenu && item->parent() != itemMenu) {
            // The match is made on the method name, not the title, because titles may differ
            // between the two menus. Without a match the entry itself is given to the viewer.
            for (QAction* action : itemMenu->actions()) {
                if (action->property(kActionProperty).toString() == name)
                    counterpart = action;
            }
        }
        // The viewer is asked before the text and visibility are copied, so that changes it makes
        // to the counterpart during validation reach this entry as well.
        const bool enabled = m_viewer->validateMenuItem(counterpart);
        // "More" shows what "Item" shows: an entry hidden there is hidden here.
        if (counterpart != item) {
            auto* entry = const_cast<QAction*>(item);
            entry->setVisible(counterpart->isVisible());
            entry->setText(counterpart->text());
        }
        if (!enabled)
            return false;
    }
    const AnnotationCanvasViewController* canvas = canvasViewController();
    // Without a canvas or a document there is no undo manager, and both Undo and Redo are
    // disabled.
    const UndoManager* undoManager =
        canvas && canvas->document() ? canvas->document()->undoManager() : nullptr;
    // Undo and Redo are recognised by their titles here, while triggerMenuAction goes by the
    // method name; a new title in the menu model has to be matched here too.
    if (item->text() == QStringLiteral("Undo"))
        return undoManager && undoManager->canUndo();
    if (item->text() == QStringLiteral("Redo"))
        return undoManager && undoManager->canRedo();
    return true;
}

// Lays out the toolbar in the order given by toolbarDefaultItemIdentifiers. The tool group and the
// flexible space are plain widgets; the other identifiers get an item from DropDetailActionItem,
// and an identifier without a branch below is skipped.
void AnnotateWindowController::buildToolbar()
{
    auto* mainWindow = qobject_cast<QMainWindow*>(window());
    if (!mainWindow)
        return;
    auto* toolbar = new QToolBar(mainWindow);
    toolbar->setObjectName(QStringLiteral("annotateToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    mainWindow->addToolBar(Qt::TopToolBarArea, toolbar);
    m_toolbar = toolbar;
    for (const QString& identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier == QStringLiteral("tools_group") || identifier == FlexibleSpaceIdentifier) {
            QWidget* view = nullptr;
            if (identifier == QStringLiteral("tools_group")) {
                // The control is created empty here and kept in m_segmentedControl, through which
                // its segments can be reached later.
                auto* segments = new VSKSegmentedControl(VSKSegmentedControl::Horizontal, toolbar);
                m_segmentedControl = segments;
                view = segments;
            } else {
                view = new QWidget(toolbar);
                // The expanding width takes up the toolbar's spare room, which pushes the entries
                // after it towards the far end.
                view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            }
            view->setObjectName(identifier);
            // addWidget returns the action wrapping the widget. It needs the name as well, since
            // code that walks the toolbar's actions reads the name from the action.
            toolbar->addWidget(view)->setObjectName(identifier);
            continue;
        }
        DropDetailToolbarItem* item = nullptr;
        if (identifier == QStringLiteral("emojiTool"))
            item = DropDetailActionItem::emojiItem(toolbar);
        else if (identifier == QStringLiteral("separator"))
            item = DropDetailActionItem::separatorItem(toolbar);
        else if (identifier == QStringLiteral("color"))
            item = DropDetailActionItem::colorPickerItem(toolbar);
        else if (identifier == QStringLiteral("size"))
            item = DropDetailActionItem::sizeToolItem(toolbar);
        else if (identifier == QStringLiteral("resizeTool"))
            item = DropDetailActionItem::resizeToolItem(toolbar);
        else if (identifier == QStringLiteral("do"))
            item = DropDetailActionItem::capAndDoButtonItem(toolbar);
        else if (identifier == QStringLiteral("save"))
            item = DropDetailActionItem::saveButtonItem(toolbar);
        else if (identifier == QStringLiteral("share"))
            item = DropDetailActionItem::shareItem(toolbar);
        else if (identifier == QStringLiteral("more"))
            item = DropDetailActionItem::moreItem(toolbar);
        if (!item)
            continue;
        // setDrawingItemsEnabled and logControlPlaces both find the item again by this name.
        item->setObjectName(identifier);
        toolbar->addAction(item);
        connectToolbarItem(identifier, item);
    }
}

// Wires one toolbar item according to its identifier. The view is cast to the widget type each
// branch needs, and if the cast fails that item simply stays unconnected.
void AnnotateWindowController::connectToolbarItem(const QString& identifier, DropDetailToolbarItem* item)
{
    QWidget* view = item->view();
    // As a title bar's controls: a click leaves the keys with the canvas.
    if (view)
        view->setFocusPolicy(Qt::NoFocus);
    auto* button = qobject_cast<QAbstractButton*>(view);
    if (identifier == QStringLiteral("color")) {
        m_toolbarColorButton = qobject_cast<ColorPickerButton*>(view);
        if (button)
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                // The picker is looked up at the moment of the click, not when the toolbar is
                // built, so the button follows whichever picker the window has by then.
                if (VSKAnnotationToolPicker* picker = annotationToolPicker())
                    picker->showColorPopoverTapped(button);
            });
    } else if (identifier == QStringLiteral("size")) {
        if (auto* slider = qobject_cast<QSlider*>(view)) {
            m_toolbarSizeSlider = slider;
            // It starts at the line width the next drawing takes.
            const QVariant stored = UserDefaults::standard().objectForKey(Graphic::sizeKey);
            bool number = false;
            const double size = stored.toDouble(&number);
            // Signals stay blocked while the stored width is put in, and the slider is connected
            // only afterwards, so setting up the toolbar does not count as a change of line width.
            const QSignalBlocker blocker(slider);
            // The stored width is rounded and held within the slider's range: 7.6 becomes 8. A
            // missing or non-numeric value gives 1.
            slider->setValue(number ? qBound(slider->minimum(), qRound(size), slider->maximum()) : 1);
            connect(slider, &QSlider::valueChanged, this,
                    [this](int value) { changeGraphicSizeWithValue(double(value), false); });
        }
    } else if (identifier == QStringLiteral("resizeTool")) {
        if (button)
            connect(button, &QAbstractButton::clicked, this,
                    [this, button] { showResizeMenuTapped(button); });
    } else if (identifier == QStringLiteral("do")) {
        // "Share": what the window's Share button does.
        if (button)
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                if (m_viewer)
                    m_viewer->save(button);
            });
    } else if (identifier == QStringLiteral("save")) {
        if (button)
            connect(button, &QAbstractButton::clicked, this, [this] { save(); });
    } else if (identifier == QStringLiteral("share")) {
        // The share menu: the desktop's ways to pass the link on.
        if (button)
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                if (m_viewer)
                    m_viewer->shareDrop(button);
            });
    } else if (identifier == QStringLiteral("more")) {
        m_moreMenuToolbarItem = item;
        // The button opens the very menu that hangs in the menu bar, not a copy, so its entries
        // are validated by the same aboutToShow handler.
        if (auto* push = qobject_cast<QPushButton*>(view))
            push->setMenu(menuWithTitle(QStringLiteral("More")));
    }
}

// ---- Copy, paste, undo, redo

void AnnotateWindowController::copy()
{
    // Selected drawings take precedence over the link. Without a canvas the list is empty, so the
    // link is copied.
    const AnnotationCanvasViewController* canvas = canvasViewController();
    const QList<Graphic*> selected = canvas ? canvas->selectedGraphics() : QList<Graphic*>();
    if (!selected.isEmpty()) {
        // A list of Graphic* does not convert to a list of const Graphic*, so the pointers are
        // copied over one by one. Ownership does not change.
        QList<const Graphic*> graphics;
        for (const Graphic* graphic : selected)
            graphics.append(graphic);
        GraphicClipboard::copyGraphicsToClipboard(graphics);
        return;
    }
    copyLink(QVariant::fromValue(static_cast<QObject*>(this)));
}

void AnnotateWindowController::paste()
{
    AnnotationCanvasViewController* canvas = canvasViewController();
    Document* document = currentDocument();
    // The general pasteboard is the clipboard.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Text wins over graphics held in the same pasteboard.
    if (mime && mime->hasText()) {
        // Text ends the paste here even when there is no canvas to receive it, and this path
        // leaves the selection indexes alone.
        if (canvas)
            canvas->createCenteredText(mime->text());
        return;
    }
    QString refusal;
    std::vector<std::unique_ptr<Graphic>> pasted =
        mime ? GraphicPasteboard::graphicsFromMimeData(mime, &refusal)
             : std::vector<std::unique_ptr<Graphic>>();
    // The reason is logged only if nothing could be read; an empty result without a reason passes
    // silently.
    if (pasted.empty() && !refusal.isEmpty())
        Log::warning(QStringLiteral("[annotate] paste refused: %1").arg(refusal));
    // The old selection is dropped even when nothing is pasted, before the list of graphics
    // changes under its indexes.
    setSelectionIndexes({});
    if (pasted.empty() || !document)
        return;
    UndoManager* undoManager = document->undoManager();
    // The group spans the whole loop, so pasting three graphics is undone in one go. There must be
    // no return between here and endUndoGrouping, or the group would stay open.
    undoManager->beginUndoGrouping();
    QList<int> indexes;
    for (std::unique_ptr<Graphic>& owned : pasted) {
        // The unique_ptr gives up the graphic here. From now on the raw pointer is passed to the
        // document and nothing in this method deletes it.
        Graphic* graphic = owned.release();
        graphic->setWindow(window());
        // The copy is shifted by 12 units in y from the position it had on the clipboard, before
        // it joins the document.
        graphic->translateWithDelta(QPointF(0, -12), QPointF());
        // The index is worked out inside the loop because each insertion changes the list that the
        // next graphic is placed in.
        const int index = graphic->proposedIndexInGraphics(document->graphics());
        document->insertGraphics({graphic}, {index});
        if (AnnotateCanvasView* view = canvas ? canvas->canvasView() : nullptr)
            view->update();
        if (auto* annotate = annotateWindow(); annotate && annotate->isVisible())
            annotate->makeKeyAndOrderFront();
        indexes.append(index);
    }
    undoManager->setActionName(QStringLiteral("add copied graphic"));
    undoManager->endUndoGrouping();
    // The pasted graphics become the new selection only after all of them are in the document, so
    // the indexes refer to existing entries.
    setSelectionIndexes(indexes);
}

void AnnotateWindowController::undo()
{
    AnnotationCanvasViewController* canvas = canvasViewController();
    // The manager is taken from the canvas's own document, the same one validateMenuItem consults.
    // The canUndo check is still needed, since this method can be reached without a menu being
    // validated first.
    UndoManager* undoManager = canvas && canvas->document() ? canvas->document()->undoManager() : nullptr;
    if (undoManager && undoManager->canUndo())
        undoManager->undo();
}

void AnnotateWindowController::redo()
{
    AnnotationCanvasViewController* canvas = canvasViewController();
    // Follows the same route as undo; with no canvas, no document or nothing to redo, the call has
    // no effect.
    UndoManager* undoManager = canvas && canvas->document() ? canvas->document()->undoManager() : nullptr;
    if (undoManager && undoManager->canRedo())
        undoManager->redo();
}

void AnnotateWindowController::save()
{
    saveTapped(shouldUploadNewContent());
}

void AnnotateWindowController::toolSelectedFromMenu(int tag)
{
    // The tag is a segment index in the current picker, as set by retagToolsMenu, and not the
    // tool's own number.
    if (VSKAnnotationToolPicker* picker = annotationToolPicker())
        picker->setSelectedIndex(tag);
}

void AnnotateWindowController::setDrawingItemsEnabled(bool enabled)
{
    // The emoji, colour, line width and image size act on the canvas; a movie
    // or another file has none, so they show as unavailable.
    if (!m_toolbar)
        return;
    for (QAction* action : m_toolbar->actions()) {
        const QString identifier = action->objectName();
        if (identifier == QStringLiteral("emojiTool") || identifier == QStringLiteral("color") ||
            identifier == QStringLiteral("size") || identifier == QStringLiteral("resizeTool")) {
            // The action and its widget are both switched, so that the entry and the control drawn
            // in the toolbar agree. Entries with other identifiers, such as save and share, keep
            // their state.
            action->setEnabled(enabled);
            if (auto* item = qobject_cast<DropDetailToolbarItem*>(action); item && item->view())
                item->view()->setEnabled(enabled);
        }
    }
}
