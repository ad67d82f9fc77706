// The tool picker as the window places it, the stored tool, the Tools menu and
// the colour button following the selection.
#include "annotate/editor/EditorWindowFixture.h"
#include "foundation/MainThreadMarks.h"

#include "annotate/archive/ArchivedColor.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "mainwindow/ViewerContentViewController.h"
#include "platform/UserDefaults.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

TEST_F(EditorWindowTest, ThePickerSitsInTheLeftToolBarWithTheStoredSegment)
{
    struct Case
    {
        QString name;
        qint64 stored; // -1: nothing stored
        int segments;
        int selected;
    };
    const Case cases[] = {
        {"shot.png", -1, 13, 0},  {"shot.png", 4, 13, 4},
        {"shot.png", 12, 13, 12}, {"shot.png", 13, 13, -1}, // past the end selects nothing
        {"anim.gif", 3, 12, 3},   {"anim.gif", 12, 12, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.name).arg(c.stored).toStdString());
        TestEnvironment::resetSettings();
        if (c.stored >= 0)
            UserDefaults::standard().setInteger(VSKAnnotationToolPicker::LastToolSelectedKey, c.stored);
        EditorWindow editor(c.name);
        VSKAnnotationToolPicker* picker = editor.controller->annotationToolPicker();
        ASSERT_TRUE(picker);
        EXPECT_TRUE(
            editor.controller->contentViewController()->leftToolBarContentView()->isAncestorOf(picker));
        EXPECT_EQ(picker->numberOfSegmentsInSegmentedControl(picker), c.segments);
        EXPECT_EQ(picker->selectedIndex(), c.selected);
        // The tools stand in a column the bar can hold, each at its full width.
        EXPECT_EQ(picker->orientation(), VSKSegmentedControl::Vertical);
        EXPECT_LE(picker->sizeHint().width(), ViewerContentViewController::LeftToolBarWidth);
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker->isVisible(); }, 2000));
        EXPECT_GE(picker->width(), picker->sizeHint().width());
    }
}

TEST_F(EditorWindowTest, AtTheMinimumHeightTheColumnScrollsToItsLastTools)
{
    EditorWindow editor;
    VSKAnnotationToolPicker* picker = editor.controller->annotationToolPicker();
    ASSERT_TRUE(picker);
    editor.window->resize(editor.window->minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.window->size() == editor.window->minimumSize(); }, 5000));
    QApplication::processEvents();
    auto* scroll =
        editor.controller->contentViewController()->leftToolBarContentView()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(scroll->isAncestorOf(picker));
    // Whatever the column lacks in height it scrolls for; the colour, line and
    // text size buttons come into the window when scrolled to.
    const QRect column(scroll->viewport()->mapTo(editor.window, QPoint()), scroll->viewport()->size());
    EXPECT_TRUE(editor.window->rect().contains(column)) << column.bottom() << " " << editor.window->height();
    for (QWidget* last :
         {static_cast<QWidget*>(picker->colorPickerButton()), static_cast<QWidget*>(picker->lineSizeButton()),
          static_cast<QWidget*>(picker->textSizeButton())}) {
        SCOPED_TRACE(last->toolTip().toStdString());
        scroll->ensureWidgetVisible(last, 0, 0);
        QApplication::processEvents();
        const QRect shown(last->mapTo(editor.window, QPoint()), last->size());
        EXPECT_TRUE(column.contains(shown)) << shown.y() << " " << column.bottom();
    }
}

TEST_F(EditorWindowTest, TheToolsMenuSelectsItsToolsSegment)
{
    // A GIF's picker has no crop segment: the later tools sit one segment earlier.
    for (const QString& name : {QStringLiteral("shot.png"), QStringLiteral("anim.gif")}) {
        SCOPED_TRACE(name.toStdString());
        EditorWindow editor(name);
        VSKAnnotationToolPicker* picker = editor.controller->annotationToolPicker();
        ASSERT_TRUE(picker);
        QMenu* tools = editor.controller->menuWithTitle("Tools");
        ASSERT_TRUE(tools);
        int tried = 0;
        for (QAction* item : tools->actions()) {
            if (item->isSeparator() || !item->isVisible())
                continue;
            SCOPED_TRACE(item->text().toStdString());
            item->trigger();
            ++tried;
            EXPECT_EQ(picker->currentTool(), item->property("kivraTool").toInt());
            EXPECT_EQ(UserDefaults::standard().integerForKey(VSKAnnotationToolPicker::LastToolSelectedKey),
                      picker->selectedIndex());
        }
        EXPECT_EQ(tried, name.endsWith(".gif") ? 10 : 11);
    }
}

TEST_F(EditorWindowTest, TheColourButtonFollowsTheSelection)
{
    UserDefaults::standard().setData(Graphic::colorKey, ArchivedColor::archive(QColor(Qt::green)));
    EditorWindow editor;
    ColorPickerButton* button = editor.controller->annotationToolPicker()->colorPickerButton();
    Graphic* red = editor.addRectangle(QRectF(10, 10, 40, 40), Qt::red);
    editor.addRectangle(QRectF(60, 10, 40, 40), Qt::blue);
    editor.addRectangle(QRectF(110, 10, 40, 40), Qt::red);
    (void)red;

    struct Case
    {
        QList<int> selection;
        QColor shown;
    };
    // Set between cases so that "left as it was" shows.
    const QColor marker(1, 2, 3);
    const Case cases[] = {
        {{0}, Qt::red},      {{0, 2}, Qt::red}, // one distinct colour
        {{0, 1}, marker},                       // several: the button keeps what it shows
        {{}, Qt::green},                        // nothing selected: the default colour
        {{1, 9}, Qt::green},                    // past the graphics: no selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.size());
        button->setColor(marker);
        editor.controller->setSelectionIndexes(c.selection);
        // The button takes the colour on the next turn of the event loop.
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        EXPECT_EQ(button->color().rgb(), c.shown.rgb());
    }

    // An unreadable stored colour leaves the button alone.
    UserDefaults::standard().setData(Graphic::colorKey, QByteArray("not a colour"));
    button->setColor(marker);
    editor.controller->setSelectionIndexes({});
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(button->color().rgb(), marker.rgb());
}
