// The application's own menus laid over a view: the dark panel of rows, the
// rows of each kind, hover colours and what a click tells whom, in order.
#include "foundation/ui/controls/VSKMenuItemView.h"
#include "foundation/ui/controls/VSKMenuView.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Writes its callbacks into a list owned by the test. Entry actions append to the same list, so
// one comparison covers the order across both. The list must outlive the delegate.
class RecordingDelegate final : public VSKMenuViewDelegate
{
public:
    explicit RecordingDelegate(QStringList& log) : m_log(log) {}
    void menuViewDidSelectItem(const VSKMenuItemRef& item) override
    {
        m_log << QStringLiteral("select ") + item->menuTitle();
    }
    void menuViewDidShow() override { m_log << QStringLiteral("show"); }
    void menuViewDidHide() override { m_log << QStringLiteral("hide"); }

private:
    QStringList& m_log;
};

QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    // Gives pixels that the widget leaves unpainted a known value, since a new QImage is
    // uninitialised.
    image.fill(Qt::black);
    widget->render(&image);
    return image;
}

void hover(QWidget* row)
{
    // The enter event is made by hand, so the result does not depend on where the real pointer is.
    // The point (5, 5) must lie inside the row.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(row, &enter);
}

void leave(QWidget* row)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(row, &event);
}

void hoverAndClick(QWidget* row)
{
    // The enter has to come first: a row that the pointer has not entered ignores the click.
    hover(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
}

class VSKMenuItemViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(400, 400);
        sibling = new QPushButton(QStringLiteral("below"), &host);
        // Covers the whole host, so a panel placed beneath it would be found out by childAt().
        sibling->setGeometry(0, 0, 400, 400);
        host.show();
        heading = VSKMenuItem::titleItemWithTitle(QStringLiteral("Camera"));
        first = VSKMenuItem::itemWithTitle(QStringLiteral("Front"));
        second = VSKMenuItem::itemWithTitle(QStringLiteral("Back"));
        // Marked before the tests build their views, which gives one row with a mark to compare
        // with the unmarked first.
        second->setIsSelected(true);
        separator = VSKMenuItem::separatorItem();
    }

    QList<VSKMenuItemView*> rowsOf(VSKMenuView& view)
    {
        QList<VSKMenuItemView*> rows = view.panel()->findChildren<VSKMenuItemView*>();
        // findChildren() follows the object tree, not the screen. Sorting by y gives the order
        // seen from top to bottom, so call this once the panel has been laid out by showAt().
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return rows;
    }

    QWidget host;
    QPushButton* sibling = nullptr;
    VSKMenuItemRef heading, first, second, separator;
    // Declared before the delegate, which binds a reference to it. Views are locals of the tests
    // and so are destroyed before the log, the delegate and the host.
    QStringList log;
    RecordingDelegate delegate{log};
};
} // namespace

TEST_F(VSKMenuItemViewTest, ShowsADarkRoundedPanelOfRowsInItemOrderAboveTheHost)
{
    VSKMenuView view({heading, first, second, separator}, &delegate);
    view.showAt(QPoint(30, 40), &host);
    QWidget* const panel = view.panel();
    ASSERT_EQ(panel->parentWidget(), &host);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint(30, 40));
    // Laid above the host's other children.
    EXPECT_EQ(host.childAt(panel->geometry().center())->window(), &host);
    // childAt() returns the deepest child at the point, perhaps a row or label inside the panel,
    // so the check is that it is not the sibling instead of that it is the panel.
    EXPECT_NE(host.childAt(panel->geometry().center()), sibling);

    const QList<VSKMenuItemView*> rows = rowsOf(view);
    // Stops the test here on a wrong count, before the indexing below runs past the list.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0]->item(), heading);
    EXPECT_EQ(rows[1]->item(), first);
    EXPECT_EQ(rows[2]->item(), second);
    EXPECT_EQ(rows[3]->item(), separator);
    // Only the selected entry shows its mark; titles are 150 wide.
    EXPECT_FALSE(rows[1]->accessoryImageView()->isVisible());
    EXPECT_TRUE(rows[2]->accessoryImageView()->isVisible());
    EXPECT_FALSE(rows[2]->accessoryImageView()->pixmap().isNull());
    EXPECT_EQ(rows[1]->titleTextField()->width(), 150);
    // Titles start at the same x with and without a visible mark, so marking an entry does not
    // shift its text.
    EXPECT_EQ(rows[1]->titleTextField()->x(), rows[2]->titleTextField()->x());
    EXPECT_EQ(rows[1]->titleTextField()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(rows[0]->titleTextField()->palette().color(QPalette::WindowText),
              VSKMenuItemView::headingTextColor());
    // The divider: a 170 × 1 dark-grey line 10 points below the row's top.
    QLabel* const line = rows[3]->accessoryImageView();
    EXPECT_EQ(line->geometry(), QRect(0, 10, 170, 1));
    // The line covers x from 0 to 169 and only y 10, so (5, 10) lies on it.
    EXPECT_EQ(rendered(rows[3]).pixel(5, 10), VSKMenuItemView::separatorColor().rgb());

    // Panel colour inside, the host showing through the rounded corner.
    const QImage image = rendered(&host);
    // Halfway along the top edge and 5 down is well away from the rounded corners, while the
    // panel's own position is the outermost corner pixel.
    EXPECT_EQ(image.pixel(panel->x() + panel->width() / 2, panel->y() + 5), VSKMenuView::panelColor().rgb());
    EXPECT_NE(image.pixel(panel->pos()), VSKMenuView::panelColor().rgb());
}

TEST_F(VSKMenuItemViewTest, OnlyEntryRowsTurnBlueUnderThePointer)
{
    VSKMenuView view({heading, first, separator}, &delegate);
    view.showAt(QPoint(0, 0), &host);
    const QList<VSKMenuItemView*> rows = rowsOf(view);
    ASSERT_EQ(rows.size(), 3);
    // Two pixels from the right edge, at mid-height, to read the row's background and not its
    // title.
    const QPoint blank(rows[1]->width() - 2, rows[1]->height() / 2);

    hover(rows[1]);
    EXPECT_TRUE(rows[1]->isInSelectableArea());
    EXPECT_EQ(rendered(rows[1]).pixel(blank), VSKMenuItemView::hoverColor().rgb());
    // Clear again: the panel shows through.
    leave(rows[1]);
    EXPECT_FALSE(rows[1]->isInSelectableArea());
    EXPECT_EQ(rendered(rows[1]).pixel(blank), VSKMenuView::panelColor().rgb());

    for (VSKMenuItemView* row : {rows[0], rows[2]}) {
        hover(row);
        EXPECT_FALSE(row->isInSelectableArea());
        // Read at y 0 because the divider's line, at y 10, would otherwise get in the way of the
        // background.
        EXPECT_EQ(rendered(row).pixel(row->width() - 2, 0), VSKMenuView::panelColor().rgb());
    }
}

TEST_F(VSKMenuItemViewTest, AClickOnAnEntryRunsItsActionTellsTheDelegateAndHides)
{
    first->setAction([this] { log << QStringLiteral("action"); });
    VSKMenuView view({heading, first, second, separator}, &delegate);
    view.showAt(QPoint(10, 10), &host);
    const QList<VSKMenuItemView*> rows = rowsOf(view);

    // Headings and dividers do nothing when clicked.
    hoverAndClick(rows[0]);
    hoverAndClick(rows[3]);
    // Pressed without the pointer having come in: nothing either.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(5, 5));
    // The delegate hears "show" at each repaint, and how many occur during the clicks is not
    // fixed, so these are removed before comparing.
    log.removeAll(QStringLiteral("show"));
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
    EXPECT_EQ(view.panel()->parentWidget(), &host);

    hoverAndClick(rows[1]);
    log.removeAll(QStringLiteral("show"));
    // The entry's own action runs first, then the delegate learns of the choice, and the hiding
    // comes last.
    EXPECT_EQ(log, QStringList({"action", "select Front", "hide"}));
    // Hiding also takes the panel off its host. The view still reaches it and puts it back at the
    // next showAt().
    EXPECT_EQ(view.panel()->parentWidget(), nullptr);
    EXPECT_FALSE(view.panel()->isVisible());

    // Shown again with the same rows; an entry without action is still chosen.
    log.clear();
    view.showAt(QPoint(10, 10), &host);
    EXPECT_EQ(view.panel()->parentWidget(), &host);
    // Compares pointers: the rows are kept and not rebuilt, which is why the list taken before the
    // hiding can still be used for the next click.
    EXPECT_EQ(rowsOf(view), rows);
    hoverAndClick(rows[2]);
    log.removeAll(QStringLiteral("show"));
    EXPECT_EQ(log, QStringList({"select Back", "hide"}));
}

TEST_F(VSKMenuItemViewTest, WithoutDelegateAChoiceStillHidesAndEveryRedrawTellsTheDelegate)
{
    VSKMenuView lonely({first}, nullptr);
    lonely.showAt(QPoint(0, 0), &host);
    hoverAndClick(rowsOf(lonely).first());
    EXPECT_EQ(lonely.panel()->parentWidget(), nullptr);

    VSKMenuView view({first}, &delegate);
    view.showAt(QPoint(0, 0), &host);
    // The first paint arrives through the event loop. Waiting for it before clearing the log keeps
    // it from being counted with the two repaints below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("show")); }, 10000));
    log.clear();
    // repaint() paints at once, whereas two update() calls could be merged into one paint; hence
    // exactly two entries.
    view.panel()->repaint();
    view.panel()->repaint();
    EXPECT_EQ(log, QStringList({"show", "show"}));

    // A row without a delegate ignores clicks; an unknown kind has no contents.
    auto odd = VSKMenuItem::itemWithTitle(QStringLiteral("odd"));
    // The kind has to be set before the row is built, since the contents are checked straight
    // after construction.
    odd->setMenuType(7);
    VSKMenuItemView oddRow(odd);
    EXPECT_EQ(oddRow.layout(), nullptr);
    EXPECT_TRUE(oddRow.findChildren<QWidget*>().isEmpty());
    // Built directly and not by a VSKMenuView, so no delegate is ever given to it.
    VSKMenuItemView orphan(first);
    orphan.resize(100, 20);
    bool ran = false;
    first->setAction([&ran] { ran = true; });
    // The row is entered and the item has an action, which leaves the absent delegate as the
    // reason that nothing runs.
    hoverAndClick(&orphan);
    EXPECT_FALSE(ran);
}
