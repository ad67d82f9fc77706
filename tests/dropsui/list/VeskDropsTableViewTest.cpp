/*
 * Fills a plain item model with drops, shows it in a real table and checks which row widgets exist
 * and what they display. fill() appends the drops, hands over the model and shows the table; the
 * table queues its layout and cell set-ups, so settle() has to run after a change before widgets
 * are compared. expectRowsMatch() then holds the visible widgets against the model. The tests
 * scroll a long list, insert, remove, change and clear rows, and click and ask for menus at fixed
 * points computed from the row height of 94.
 */
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/list/DropRowFixtures.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsTableViewDelegate.h"
#include "foundation/ui/controls/VeskTextField.h"

#include "drops/PendingEvents.h"

#include <QMenu>
#include <QScrollBar>
#include <QTest>

// A table of drops over a plain item model, in a shown window.
class VeskDropsTableViewTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_table = std::make_unique<VeskDropsTableView>();
        // Room for four rows of 94 pixels and a bit more, so that the lists of 10 and 500 rows
        // overflow the viewport.
        m_table->resize(400, 94 * 4 + 20);
        m_table->setCellDelegate(&m_delegate);
        // Counts cell set-ups; a test takes the count before a change and looks at the difference
        // afterwards.
        m_table->setCellConfigurator([this](VeskDropCellView*, int) { ++m_setUps; });
    }
    void fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            VSKDropRef drop =
                DropRows::cachedDrop(QStringLiteral("drop%1.txt").arg(i), QStringLiteral("s%1").arg(i));
            // Kept in insertion order: m_drops[i] is row i until a test changes the model's rows.
            m_drops.push_back(drop);
            DropRows::appendDrop(m_model, drop);
        }
        // The model is handed over already filled, so the first layout starts from existing rows;
        // inserts into a live table are a test of their own.
        m_table->setModel(&m_model);
        m_table->show();
        settle();
    }
    // What the table queued for itself (layouts, cell set-ups) has run.
    static void settle() { PendingEvents::run(); }
    // Every visible row's widget shows that row's drop.
    void expectRowsMatch()
    {
        const QList<VeskDropCellView*> cells = m_table->visibleCells();
        // Without this an empty table would pass, since the loop below would check nothing.
        ASSERT_FALSE(cells.isEmpty());
        for (VeskDropCellView* cell : cells) {
            const int row = m_table->rowForCell(cell);
            ASSERT_GE(row, 0);
            EXPECT_EQ(cell->drop(), m_table->dropAtRow(row)) << row;
            // The field shows the name up to its first dot: "drop12.txt" gives "drop12".
            EXPECT_EQ(cell->nameField()->text(), m_table->dropAtRow(row)->name().section('.', 0, 0));
            // The widget has to sit where the view places its row, so a widget left behind by a
            // scroll or an insert fails here.
            EXPECT_EQ(cell->geometry().top(), m_table->visualRect(m_model.index(row, 0)).top());
            EXPECT_TRUE(cell->isVisible());
        }
    }

    QStandardItemModel m_model;
    std::vector<VSKDropRef> m_drops;
    RecordingCellDelegate m_delegate;
    // Declared after the model and the delegate, so it is destroyed before them and never outlives
    // the objects it was given pointers to.
    std::unique_ptr<VeskDropsTableView> m_table;
    int m_setUps = 0;
};

TEST_F(VeskDropsTableViewTest, ScrollingThroughManyRowsMakesWidgetsOnlyForVisibleRows)
{
    fill(500);
    // Whole rows that fit, plus one that may be cut off at the top and one at the bottom: a
    // viewport of 390 pixels with rows of 94 gives 4 + 2 = 6.
    const int visibleRows = m_table->viewport()->height() / VeskDropsTableView::RowHeight + 2;
    EXPECT_LE(m_table->cellWidgetCount(), visibleRows);
    expectRowsMatch();
    EXPECT_EQ(m_table->cellForRow(0)->height(), 94);
    EXPECT_EQ(m_table->cellForRow(0)->controllerDelegate(), &m_delegate);

    QScrollBar* bar = m_table->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 137) {
        bar->setValue(value);
        // Lets the table react at each position instead of only at the last one.
        QCoreApplication::processEvents();
    }
    // Steps of 137 can stop short of the maximum, and row 499 is in view only at the very end.
    bar->setValue(bar->maximum());
    settle();
    // The same bound as before scrolling: widgets must not pile up with the rows passed on the
    // way.
    EXPECT_LE(m_table->cellWidgetCount(), visibleRows);
    expectRowsMatch();
    EXPECT_TRUE(m_table->cellForRow(499));
    EXPECT_FALSE(m_table->cellForRow(0));
}

TEST_F(VeskDropsTableViewTest, InsertsAndRemovesMoveWidgetsInsteadOfSettingRowsUpAgain)
{
    fill(10);
    // Keyed by the drop's address, which stays unique because m_drops holds the drops even after
    // their rows are removed. Looking up a drop that had no widget yields null, so a row that was
    // not visible before would fail the comparison below.
    std::map<const VSKDrop*, VeskDropCellView*> before;
    for (VeskDropCellView* cell : m_table->visibleCells())
        before[cell->drop().get()] = cell;
    const int setUps = m_setUps;

    // Two new drops on top in one insert.
    VSKDropRef a = DropRows::makeDrop(QStringLiteral("new-a.txt"), QStringLiteral("na"));
    VSKDropRef b = DropRows::makeDrop(QStringLiteral("new-b.txt"), QStringLiteral("nb"));
    // The rows start out empty and get their drops from the two setItem() calls, each of which
    // announces another change. Two rows set up at most twice each give the limit of 4 below.
    m_model.insertRows(0, 2);
    m_model.setItem(0, DropRows::dropItem(a));
    m_model.setItem(1, DropRows::dropItem(b));
    settle();
    expectRowsMatch();
    EXPECT_EQ(m_table->cellForRow(0)->drop(), a);
    // Rows that stayed visible kept their widgets.
    for (int row = 2; m_table->cellForRow(row); ++row)
        EXPECT_EQ(m_table->cellForRow(row), before[m_table->dropAtRow(row).get()]) << row;
    // Only the two new rows were set up (the items' own changes may repeat it once each).
    EXPECT_LE(m_setUps - setUps, 4);

    // Takes away both new drops and the original first one, so m_drops[1], which was row 3,
    // becomes row 0.
    m_model.removeRows(0, 3);
    settle();
    expectRowsMatch();
    EXPECT_EQ(m_table->dropAtRow(0), m_drops[1]);
    EXPECT_EQ(m_table->cellForRow(0), before[m_drops[1].get()]);

    // A row whose data changed is shown again.
    m_drops[1]->setName(QStringLiteral("renamed.txt"));
    // The record itself changed, so the model only announces it.
    emit m_model.dataChanged(m_model.index(0, 0), m_model.index(0, 0), {VeskDropsTableView::DropRole});
    settle();
    EXPECT_EQ(m_table->cellForRow(0)->nameField()->text(), QStringLiteral("renamed"));

    // Rows without a drop get no widget; an emptied model none.
    m_model.insertRow(0, new QStandardItem(QStringLiteral("no drop")));
    settle();
    EXPECT_FALSE(m_table->cellForRow(0));
    m_model.clear();
    settle();
    EXPECT_TRUE(m_table->visibleCells().isEmpty());
}

// Allows the menu on all rows but row 1 and records each row it is asked about, so a test can also
// prove that it was not asked.
class RefusingMenuDelegate final : public VeskDropsTableViewDelegate
{
public:
    bool veskDropsTableViewShouldShowMenuForRow(int row) override
    {
        asked << row;
        return row != 1;
    }
    QList<int> asked;
};

TEST_F(VeskDropsTableViewTest, ClickedRowIsThePressedRowOnlyWhileThePressIsHandledAndMenusAskTheDelegate)
{
    fill(3);
    // Three rows end at 94 * 3 = 282, which leaves empty space below them for the last menu check.
    m_table->resize(400, 94 * 5);
    settle();
    QList<int> seenDuringPress;
    // The click delivers press and release before it returns, so the row has to be read inside the
    // signal; afterwards it is already back to -1.
    QObject::connect(m_table.get(), &QAbstractItemView::pressed,
                     [&](const QModelIndex&) { seenDuringPress << m_table->clickedRow(); });
    // y = 94 + 47 = 141 is the middle of row 1, which covers 94 to 187.
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, QPoint(300, 94 + 47));
    EXPECT_EQ(seenDuringPress, QList<int>({1}));
    EXPECT_EQ(m_table->clickedRow(), -1);
    EXPECT_EQ(m_table->currentIndex().row(), 1);

    QMenu menu;
    RefusingMenuDelegate delegate;
    m_table->setMenu(&menu);
    m_table->setContextMenuDelegate(&delegate);
    EXPECT_EQ(m_table->menuForPoint(QPoint(10, 10)), &menu);
    // y = 104 lies in row 1, which the delegate refuses, so there is no menu at all.
    EXPECT_EQ(m_table->menuForPoint(QPoint(10, 94 + 10)), nullptr);
    // Below the last row: the table's menu without asking.
    delegate.asked.clear();
    // y = 386 is past the end of the rows at 282.
    EXPECT_EQ(m_table->menuForPoint(QPoint(10, 94 * 4 + 10)), &menu);
    EXPECT_TRUE(delegate.asked.isEmpty());
}
