#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// What the collections table asks of the view that fills it.
class TableViewPaddedDataSource
{
public:
    virtual ~TableViewPaddedDataSource() = default;
    virtual int numberOfRowsInTableView() const = 0;
    // A view for the row; the table takes it over.
    virtual QWidget* tableViewViewForRow(int row) = 0;
    virtual int tableViewHeightOfRow(int row) const = 0;
    virtual bool tableViewShouldSelectRow(int row) const = 0;
    virtual void tableViewSelectionDidChange() = 0;
};

// The table of the collections tab: one column of rows of varying height,
// placed inside a scroll area. Row views exist only for the rows that can be
// seen; a reload drops them all and asks again. The table is 47 points
// taller than its rows, so that the last row can scroll up to the top.
//
// A press on a row (outside what the row handles itself) selects it and
// always reports a selection change, also for the row already selected: a
// second click on an expanded collection collapses it. The keyboard (up and
// down arrows) moves between collections while no drop is selected inside
// the expanded row.
class TableViewPadded : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BottomPadding = 47;
    // A row view with this property set is only hidden when the table drops
    // it: the data source hands the same view out again.
    static constexpr const char* KeptViewProperty = "kivraKeptRowView";

    explicit TableViewPadded(QWidget* parent = nullptr);
    ~TableViewPadded() override;

    TableViewPaddedDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewPaddedDataSource* source) { m_dataSource = source; }

    // Drops every row view, asks the rows' number and heights again and makes
    // the views of the rows in sight. The selected row stays selected.
    void reloadData();
    // Asks the heights again and places the rows; views are kept.
    void noteHeightOfRowsChanged();
    // Makes and places the views of the rows in sight, drops the others.
    void tile();

    int numberOfRows() const { return int(m_heights.size()); }
    // The existing view of a row, or, when asked to, a new one.
    QWidget* viewAtRow(int row, bool makeIfNecessary = false);
    QRect rectOfRow(int row) const;
    int rowAtPoint(const QPoint& point) const;
    // The rectangle of the table that its scroll area shows.
    QRect visibleRect() const;

    int selectedRow() const { return m_selectedRow; }
    // Replaces the selection; reports it only when it changed.
    void selectRow(int row);
    // Selects the row as a click does: always reported.
    void clickRow(int row);

    // The table's size request: the rows' height plus the padding.
    void setFrameSize(const QSize& size);

    // Forwarded arrow keys (see the class comment).
    void keyDown(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QAbstractScrollArea* scrollArea() const;
    void placeRow(int row, QWidget* view);
    void dropView(QWidget* view);

    TableViewPaddedDataSource* m_dataSource = nullptr;
    QList<int> m_heights;
    QList<int> m_offsets;
    QHash<int, QPointer<QWidget>> m_views;
    int m_selectedRow = -1;
};
