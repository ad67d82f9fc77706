// The rows of the "More" menu: what a row shows and that one row at a time
// looks highlighted.

#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/actions/ActionMenuItemViewController.h"
#include "support/TestEnvironment.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

class MoreMenuTest : public KivraTest
{
};

// Receives the click of a row. The row is given its slot as a name, so this has to be a real
// `QObject` with `Q_OBJECT` and a slot of exactly that name; declaring it in a .cpp file is why
// the .moc file is included at the end.
class Target : public QObject
{
    Q_OBJECT
public:
    int runs = 0;
public Q_SLOTS:
    void annotateClicked() { ++runs; }
};

TEST_F(MoreMenuTest, RowShowsItsImageTitleShortcutAndBadge)
{
    Target target;
    ActionMenuItemViewController plain(QStringLiteral("Annotate"), &target, QString(),
                                       QStringLiteral("annotate_mm"), "annotateClicked", false);
    EXPECT_EQ(plain.actionTitle()->text(), "Annotate");
    EXPECT_EQ(plain.shortCut()->text(), QString());
    EXPECT_EQ(plain.image()->property("imageName").toString(), "annotate_mm");
    EXPECT_EQ(plain.image()->property("imageTint").value<QColor>(), Zovodazarize::slate900());
    // `isHidden` tells whether the badge itself was hidden. `isVisible` would be false in both
    // rows, since neither is ever shown in a window.
    EXPECT_TRUE(plain.newActionImage()->isHidden());
    EXPECT_EQ(plain.view()->delegate(), &plain);

    ActionMenuItemViewController fresh(QStringLiteral("Request"), &target, QStringLiteral("Ctrl+R"),
                                       QStringLiteral("requestVideo_mm"), "annotateClicked", true);
    EXPECT_EQ(fresh.shortCut()->text(), "Ctrl+R");
    EXPECT_FALSE(fresh.newActionImage()->isHidden());

    plain.mainButton()->click();
    EXPECT_EQ(target.runs, 1);
    // No menu takes over these views, so the test deletes them, while their controllers still
    // exist.
    delete plain.view();
    delete fresh.view();
}

TEST_F(MoreMenuTest, EnteringARowPutsEveryOtherRowBackToRest)
{
    Target target;
    QMenu menu;
    QList<ActionMenuItemViewController*> rows;
    for (const char* title : {"One", "Two", "Three"}) {
        // The menu is the parent of the controllers, and each `QWidgetAction` owns the view set on
        // it, so a view can outlive its controller.
        auto* row = new ActionMenuItemViewController(QString::fromUtf8(title), &target, QString(), QString(),
                                                     "annotateClicked", false, &menu);
        auto* item = new QWidgetAction(&menu);
        item->setDefaultWidget(row->view());
        menu.addAction(item);
        rows << row;
    }
    // Adds an entry that has no row view, which putting the other rows back to rest has to cope
    // with.
    menu.addSeparator();
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));

    rows[0]->view()->mouseEntered();
    EXPECT_TRUE(rows[0]->isHighlighted());
    EXPECT_EQ(rows[0]->actionTitle()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The pointer moves on before the first row's leave arrives.
    rows[1]->view()->mouseEntered();
    EXPECT_FALSE(rows[0]->isHighlighted());
    // An invalid colour means that the row paints no background of its own.
    EXPECT_FALSE(rows[0]->backColor().isValid());
    EXPECT_TRUE(rows[1]->isHighlighted());
    EXPECT_TRUE(rows[1]->backColor().isValid());
    // The late leave of the first row must not disturb the second, which by now holds the
    // highlight.
    rows[0]->view()->mouseExited();
    EXPECT_TRUE(rows[1]->isHighlighted());
    EXPECT_FALSE(rows[2]->isHighlighted());

    rows[1]->view()->mouseExited();
    EXPECT_FALSE(rows[1]->isHighlighted());
    EXPECT_FALSE(rows[1]->backColor().isValid());

    // A row whose controller is gone no longer highlights.
    ActionMenuItemView* orphan = rows[2]->view();
    delete rows[2];
    orphan->mouseEntered();
    EXPECT_EQ(orphan->controller(), nullptr);
    EXPECT_FALSE(rows[1]->isHighlighted());
}

} // namespace

#include "MoreMenuTest.moc"
