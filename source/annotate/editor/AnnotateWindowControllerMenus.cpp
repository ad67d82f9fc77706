// The editor window's menu bar and toolbar, and the menu and keyboard entries:
// copy, paste, undo, redo, save and tool selection.
#include "AnnotateWindowController.h"

#include "AnnotateCanvasView.h"
#include "AnnotateMenuModel.h"
#include "AnnotationCanvasViewController.h"
#include "DropDetailActionItem.h"
#include "DropDetailToolbarItem.h"
#include "Document.h"
#include "Graphic.h"
#include "GraphicPasteboard.h"
#include "UndoManager.h"
#include "VSKAnnotationToolPicker.h"
#include "VSKSegmentedControl.h"
#include "VeskAnnotateWindow.h"
#include "VeskPasteboardController.h"
#include "ViewerContentViewController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QPushButton>
#include <QWidgetAction>

namespace {

const char* const kActionProperty = "kivraMenuAction";
const char* const kTargetProperty = "kivraMenuTarget";
const QString kTargetViewer = QStringLiteral("viewer");

} // namespace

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
        const bool item = model.title == QStringLiteral("Item");
        for (const AnnotateMenuModel::Item& entry : model.items) {
            if (entry.title.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            // The editor has no cut: graphics are copied and deleted instead.
            if (edit && entry.title == QStringLiteral("Cut"))
                continue;
            QString action = entry.action;
            if (item && action == QStringLiteral("copyLink"))
                action = QStringLiteral("copy");
            QAction* menuAction = menu->addAction(entry.title);
            menuAction->setData(entry.tag);
            menuAction->setShortcut(entry.shortcut);
            menuAction->setProperty(kActionProperty, action);
            if (item)
                menuAction->setProperty(kTargetProperty, kTargetViewer);
            connect(menuAction, &QAction::triggered, this, [this, menuAction] { triggerMenuAction(menuAction); });
        }
        if (model.title != QStringLiteral("Tools")) {
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator())
                        action->setEnabled(validateMenuItem(action));
                }
            });
        }
    }
}

QMenuBar* AnnotateWindowController::menuBar() const
{
    return m_menuBar;
}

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

void AnnotateWindowController::setToolsMenuVisible(bool visible)
{
    if (QMenu* tools = menuWithTitle(QStringLiteral("Tools")))
        tools->menuAction()->setVisible(visible);
}

void AnnotateWindowController::triggerMenuAction(QAction* action)
{
    const QString name = action->property(kActionProperty).toString();
    if (action->property(kTargetProperty).toString() == kTargetViewer && m_viewer &&
        name != QStringLiteral("save") && name != QStringLiteral("copy")) {
        QMetaObject::invokeMethod(m_viewer, name.toLatin1().constData());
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

bool AnnotateWindowController::validateMenuItem(const QAction* item) const
{
    const AnnotationCanvasViewController* canvas = canvasViewController();
    const UndoManager* undoManager = canvas && canvas->document() ? canvas->document()->undoManager() : nullptr;
    if (item->text() == QStringLiteral("Undo"))
        return undoManager && undoManager->canUndo();
    if (item->text() == QStringLiteral("Redo"))
        return undoManager && undoManager->canRedo();
    return true;
}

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
                auto* segments = new VSKSegmentedControl(VSKSegmentedControl::Horizontal, toolbar);
                m_segmentedControl = segments;
                view = segments;
            } else {
                view = new QWidget(toolbar);
                view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            }
            view->setObjectName(identifier);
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
        item->setObjectName(identifier);
        toolbar->addAction(item);
        if (auto* resize = qobject_cast<QAbstractButton*>(item->view());
            resize && identifier == QStringLiteral("resizeTool")) {
            connect(resize, &QAbstractButton::clicked, this, [this, resize] { showResizeMenuTapped(resize); });
        }
        if (identifier == QStringLiteral("more")) {
            m_moreMenuToolbarItem = item;
            if (auto* button = qobject_cast<QPushButton*>(item->view()))
                button->setMenu(menuWithTitle(QStringLiteral("More")));
        }
    }
}

// ---- Copy, paste, undo, redo

void AnnotateWindowController::copy()
{
    const AnnotationCanvasViewController* canvas = canvasViewController();
    const QList<Graphic*> selected = canvas ? canvas->selectedGraphics() : QList<Graphic*>();
    if (!selected.isEmpty()) {
        QList<const Graphic*> graphics;
        for (const Graphic* graphic : selected)
            graphics.append(graphic);
        VeskPasteboardController::copyGraphicsToClipboard(graphics);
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
        if (canvas)
            canvas->createCenteredText(mime->text());
        return;
    }
    std::vector<std::unique_ptr<Graphic>> pasted =
        mime ? GraphicPasteboard::graphicsFromMimeData(mime) : std::vector<std::unique_ptr<Graphic>>();
    setSelectionIndexes({});
    if (pasted.empty() || !document)
        return;
    UndoManager* undoManager = document->undoManager();
    undoManager->beginUndoGrouping();
    QList<int> indexes;
    for (std::unique_ptr<Graphic>& owned : pasted) {
        Graphic* graphic = owned.release();
        graphic->setWindow(window());
        graphic->translateWithDelta(QPointF(0, -12), QPointF());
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
    setSelectionIndexes(indexes);
}

void AnnotateWindowController::undo()
{
    AnnotationCanvasViewController* canvas = canvasViewController();
    UndoManager* undoManager = canvas && canvas->document() ? canvas->document()->undoManager() : nullptr;
    if (undoManager && undoManager->canUndo())
        undoManager->undo();
}

void AnnotateWindowController::redo()
{
    AnnotationCanvasViewController* canvas = canvasViewController();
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
    if (VSKAnnotationToolPicker* picker = annotationToolPicker())
        picker->setSelectedIndex(tag);
}
