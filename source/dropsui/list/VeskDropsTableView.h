#pragma once

#include "drops/VSKDrop.h"

#include <QHash>
#include <QListView>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <vector>

class VeskDropCellView;
class VeskDropCellViewDelegate;
class VeskDropCellViewSelectionDelegate;
class VeskDropsTableViewDelegate;

// The table of a drops list: one column of 94-point rows over a model whose
// rows carry their drop under DropRole (a VSKDropRef in the QVariant; rows
// without one show an empty row). Row widgets (VeskDropCellView) exist only
// for the visible rows and are reused while scrolling: a row keeps its widget
// while its drop stays visible, so inserts and removes move widgets instead
// of setting them up again.
//
// While a press is handled, clickedRow() names the pressed row (-1 at all
// other times); the context menu is the table's menu unless the context-menu
// delegate refuses it for the pressed row. A left drag on a row runs the
// row's own drag. Every left press sends "drop_from_menu_app_clicked".
class VeskDropsTableView : public QListView
{
    Q_OBJECT

public:
    // The model's role that holds a row's drop.
    static constexpr int DropRole = Qt::UserRole + 101;
    static constexpr int RowHeight = 94;

    explicit VeskDropsTableView(QWidget* parent = nullptr);
    ~VeskDropsTableView() override;

    // The pressed row while a press is handled, else -1.
    int clickedRow() const { return m_veskClickedRow; }
    int veskClickedRow() const { return m_veskClickedRow; }
    void setVeskClickedRow(int row) { m_veskClickedRow = row; }

    VeskDropsTableViewDelegate* contextMenuDelegate() const { return m_contextMenuDelegate; }
    void setContextMenuDelegate(VeskDropsTableViewDelegate* delegate) { m_contextMenuDelegate = delegate; }
    // The table's context menu (not owned).
    QMenu* menu() const { return m_menu; }
    void setMenu(QMenu* menu) { m_menu = menu; }
    // The menu for a press at that viewport point: none when the point is on a
    // row whose delegate refuses it; else the table's menu.
    QMenu* menuForPoint(const QPoint& viewportPoint);

    // Given to every row widget.
    void setCellDelegate(VeskDropCellViewDelegate* delegate);
    VeskDropCellViewDelegate* cellDelegate() const { return m_cellDelegate; }
    void setCellSelectionDelegate(VeskDropCellViewSelectionDelegate* delegate);
    // Called each time a row widget is set up for a row (after setupForDrop).
    void setCellConfigurator(std::function<void(VeskDropCellView*, int row)> configurator);
    // Asked first when a left drag leaves a row: true when it ran the drag
    // itself (several selected rows, say). Without one, or on false, the
    // row's own drag runs.
    void setDragHandler(std::function<bool(int row, Qt::KeyboardModifiers modifiers)> handler);

    VSKDropRef dropAtRow(int row) const;
    // The widget of a visible row, else null.
    VeskDropCellView* cellForRow(int row) const;
    int rowForCell(const VeskDropCellView* cell) const;
    QList<VeskDropCellView*> visibleCells() const;
    // Row widgets made so far (they are kept for reuse).
    int cellWidgetCount() const { return int(m_cells.size()); }
    // Sets up the visible rows' widgets again for their drops.
    void reloadVisibleCells();
    // The screen rectangle of a row's thumbnail when it is visible, else null.
    QRect thumbnailFrameOnScreenForRow(int row) const;

    void setModel(QAbstractItemModel* model) override;

    // A view shown across the top of the first row, which grows by its
    // height (alone at the top when there are no rows). The table places it
    // but does not own it; none takes it away.
    void setLeadingView(QWidget* view);
    QWidget* leadingView() const { return m_leadingView; }
    int leadingHeight() const { return m_leadingView ? m_leadingView->height() : 0; }

signals:
    // The visible rows' widgets were placed (after scrolling, resizing or a
    // change of the model).
    void cellsLaidOut();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void reset() override;
    void updateGeometries() override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void scheduleLayoutCells();
    void layoutCells();
    VeskDropCellView* makeCell();
    void setUpCell(VeskDropCellView* cell, const VSKDropRef& drop, int row);

    int m_veskClickedRow = -1;
    VeskDropsTableViewDelegate* m_contextMenuDelegate = nullptr;
    QPointer<QMenu> m_menu;
    VeskDropCellViewDelegate* m_cellDelegate = nullptr;
    VeskDropCellViewSelectionDelegate* m_cellSelectionDelegate = nullptr;
    std::function<void(VeskDropCellView*, int)> m_cellConfigurator;
    std::function<bool(int, Qt::KeyboardModifiers)> m_dragHandler;
    std::vector<VeskDropCellView*> m_cells;
    QHash<int, VeskDropCellView*> m_rowCells;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_layoutPending = false;
    QPointer<QWidget> m_leadingView;
};
