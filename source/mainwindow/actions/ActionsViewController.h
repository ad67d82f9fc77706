#pragma once

#include "foundation/ui/controls/Action.h"
#include "foundation/ui/controls/VeskViewController.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class ActionsView;
class QMimeData;
class QModelIndex;
class QPushButton;
class QTableView;

// The page of the main window on which the user orders the actions of the
// toolbar and records their global shortcuts. Two sections: "Primary actions"
// (the first four of the saved order, the toolbar's tiles) and "Additional
// actions" (the "More" menu). Rows are dragged to reorder, clicked to run
// their action, and a row's shortcut is clicked to record a new one.
//
// Table rows: 0 header, 1-4 primary actions (index row - 1), 5 header, 6 and
// on additional actions (index row - 2). One controller lives for one showing
// of the list. Main thread.
class ActionsViewController : public VeskViewController
{
    Q_OBJECT

public:
    // The type of a dragged row: the action's name.
    static inline const QString accountPasteboardType = QStringLiteral("orvane.action");
    // Every row goes back to its resting look (posted on hover changes).
    static inline const QString ClearAllCellsNotification = QStringLiteral("ClearAllCells");
    static inline const QString ReorderedEvent = QStringLiteral("actions_reordered");
    static constexpr int RowHeight = 32;
    static constexpr int FitWidth = 380;

    explicit ActionsViewController(QWidget* parent = nullptr);
    ~ActionsViewController() override;

    bool actionExecuted() const { return m_actionExecuted; }
    QTableView* tableView() const { return m_tableView; }
    ActionsView* actionsView() const { return m_actionsView; }
    QPushButton* backButton() const { return m_backButton; }
    const QList<Action>& arrayWithActions() const { return m_arrayWithActions; }

    // How the list is taken off the window (the window controller's
    // hideMoreActions); the shell installs it. Without one, hiding only logs.
    void setHideList(std::function<void()> hide) { m_hideList = std::move(hide); }

    // The back button: the list hides.
    void backArrow();
    // Every action row shown goes back to its resting look.
    void clearAllCells();

    // --- The table's data source and delegate ---
    int numberOfRows() const { return m_arrayWithActions.size() + 2; }
    // The action index of a row; -1 for the two headers and rows past the end.
    int actionIndexForRow(int row) const;
    // The view shown in the row (made on first use).
    QWidget* viewForRow(int row) const;
    // A click on a row: only the first of a showing runs anything.
    bool shouldSelectRow(int row);
    // What a drag of the row carries; nothing for headers.
    std::unique_ptr<QMimeData> pasteboardWriterForRow(int row) const;
    // Whether a drop above `row` (onRow: on it) would be taken as a move.
    bool validateDrop(int row, bool onRow) const;
    // Takes a drop above `row`; false when refused (nothing changed then).
    bool acceptDrop(const QMimeData* data, int row);
    // Moves the action at `from` to `to` in the shown list and the saved order,
    // saves it as the user's, rebuilds the toolbar and reports the new order.
    void moveAction(int from, int to);

private:
    class TableModel;

    void viewDidLoad();
    void hideList();
    void moveRow(int from, int to);
    void installRowViews();

    bool m_actionExecuted = false;
    QList<Action> m_arrayWithActions;
    ActionsView* m_actionsView;
    QPushButton* m_backButton;
    QTableView* m_tableView;
    TableModel* m_model;
    std::function<void()> m_hideList;
};
