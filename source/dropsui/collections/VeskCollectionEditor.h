#pragma once

#include "drops/VSKDrop.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CollectionsLoadingView;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class VSKCollectionCellView;
class VeskCollectionEditorDelegate;

// Files a drop into the user's collections and creates new ones.
//
// With a drop (drop mode) it lists the collections the user may see, one
// checkbox row each, above a name field and "Add to collection", which
// creates a collection and puts the drop into it. Without a drop (create-only
// mode) only the name field and "Create" show, and a successful create closes
// the editor. The mode is chosen each time the editor is shown; the list is
// read again from the collections store then and follows the push channel
// while the editor is up. Hiding it posts
// "VeskCollectionEditorToggledNotification" with "status" false.
//
// Shown in the application's collection popover or embedded in the security
// window's "Add to collections" mode. Main thread only.
class VeskCollectionEditor : public QWidget
{
    Q_OBJECT

public:
    static inline const QString ToggledNotification =
        QStringLiteral("VeskCollectionEditorToggledNotification");
    static constexpr int DropModeHeight = 453;
    static constexpr int CreateOnlyHeight = 48;
    static constexpr int RowHeight = 42;
    // Room for the new collection's name field, its placeholder whole, beside
    // the "Add to collection" button.
    static constexpr int Width = 360;

    explicit VeskCollectionEditor(QWidget* parent = nullptr);
    ~VeskCollectionEditor() override;

    VSKDropRef drop() const { return m_drop; }
    // Takes effect the next time the editor is shown.
    void setDrop(const VSKDropRef& drop) { m_drop = drop; }
    // The window to hide when the editor closes (its popover), if any.
    QWidget* popover() const { return m_popover; }
    void setPopover(QWidget* popover) { m_popover = popover; }
    // Not owned; may be none. Must outlive the editor or be cleared.
    VeskCollectionEditorDelegate* popoverDelegate() const { return m_popoverDelegate; }
    void setPopoverDelegate(VeskCollectionEditorDelegate* delegate) { m_popoverDelegate = delegate; }

    // The rows, in display order.
    QList<VSKDropRef> collections() const { return m_collections; }
    // 453 in drop mode, 48 in create-only mode.
    int heightConstraint() const { return m_heightConstraint; }

    QScrollArea* scrollView() const { return m_scrollView; }
    // The list's rows live in this widget.
    QWidget* tableView() const { return m_tableView; }
    QLineEdit* collectionName() const { return m_collectionName; }
    QPushButton* addCollectionButton() const { return m_addCollectionButton; }
    CollectionsLoadingView* loadingView();

    int numberOfRows() const { return int(m_collections.size()); }
    // The row cell shown for a row, none outside the list.
    VSKCollectionCellView* cellAt(int row) const;

    // ---- Actions
    void addCollectionClicked();
    void createNewCollection();
    void closePopover();
    void cancelOperation();

    // ---- Steps, in the order the editor runs them
    void viewWillAppear();
    void viewWillDisappear();
    void loadCollections();
    void reloadVisibleCollections();
    void updateListVisibility();
    void submitCollectionName();
    void resetAddButtonTitle();
    void setCreating(bool creating);
    void applyDropUpdate(const Notification& notification);
    void applyCollectionUpdate(const Notification& notification);

    // Same collection: equal slugs, two absent slugs included.
    static bool sameSlug(const VSKDropRef& a, const VSKDropRef& b);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void reloadTable();
    VSKCollectionCellView* makeCell(const VSKDropRef& collection);
    void layOut();
    // The requested drop is the one the name was given for (none in create-only mode).
    void didCreateCollection(const QString& name, const VSKDropRef& created, bool failed,
                             const VSKDropRef& requested);
    void didLinkNewCollection(const VSKDropRef& created, bool linked, const VSKDropRef& requested);

    VSKDropRef m_drop;
    QPointer<QWidget> m_popover;
    VeskCollectionEditorDelegate* m_popoverDelegate = nullptr;
    QList<VSKDropRef> m_collections;
    int m_heightConstraint = DropModeHeight;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_tableView = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_bottomBar = nullptr;
    QLineEdit* m_collectionName = nullptr;
    QPushButton* m_addCollectionButton = nullptr;
    CollectionsLoadingView* m_loadingView = nullptr;
    bool m_appeared = false;
};
