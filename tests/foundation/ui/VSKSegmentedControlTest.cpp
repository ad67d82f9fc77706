/*
 * Checks a segmented control against a data source held in a table and a delegate that records
 * indices. Placing the control under a parent is what makes it ask the source and build its
 * segments, so the fixture wires source, delegate and action counter first and sets the parent
 * last. Selections then arrive through setSelectedIndex() or a synthetic press, and the tests
 * compare the index, the delegate's record and the action count. The cell tests read pixels of
 * shown and rendered images to check tint and background, also after a posted colour change.
 */
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControlDataSource.h"
#include "foundation/ui/controls/VSKSegmentedControlDelegate.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

QImage solidImage(const QColor& colour, QSize size = {16, 16})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Segments described by a table: a title, an image and a custom view per
// index, any of them absent.
struct Segment
{
    QString title;
    QImage image;
    // A negative value means no custom view. From 0 up, it is handed to the view as its "tag"
    // property.
    int customTag = -1;
    QString tooltip;
};

// The index is used unchecked, so the control may ask only for 0 up to the count less one.
class TableDataSource : public VSKSegmentedControlDataSource
{
public:
    explicit TableDataSource(QList<Segment> segments) : segments(std::move(segments)) {}
    int numberOfSegmentsInSegmentedControl(VSKSegmentedControl*) override
    {
        // Counts how often the control reads its segments anew, which the placing test relies on.
        ++countAsked;
        return int(segments.size());
    }
    QString titleForSegmentAtIndex(VSKSegmentedControl*, int index) override { return segments[index].title; }
    QString tooltipForSegmentAtIndex(VSKSegmentedControl*, int index) override
    {
        return segments[index].tooltip;
    }
    QImage imageForSegmentAtIndex(VSKSegmentedControl*, int index) override { return segments[index].image; }
    QWidget* customViewForSegmentAtIndex(VSKSegmentedControl*, int index) override
    {
        if (segments[index].customTag < 0)
            return nullptr;
        // A new view without a parent on each call. The cell that receives it becomes its parent,
        // and with that its owner.
        auto* view = new QLabel(QStringLiteral("custom"));
        view->setProperty("tag", segments[index].customTag);
        return view;
    }

    QList<Segment> segments;
    int countAsked = 0;
};

class RecordingDelegate : public VSKSegmentedControlDelegate
{
public:
    void segmentedControlDidSelectSegmentatIndex(VSKSegmentedControl*, int index) override
    {
        indices.append(index);
    }
    QList<int> indices;
};

QList<Segment> imageSegments(int count)
{
    QList<Segment> segments;
    // The tooltip carries the index, so a segment that got another one's data can be told apart
    // although the pictures are alike.
    for (int i = 0; i < count; ++i)
        segments.append({QString(), solidImage(Qt::red), -1, QStringLiteral("tip %1").arg(i)});
    return segments;
}

void press(QWidget* widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // A press alone, with no release to follow, because selection must happen on the press.
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QColor centrePixel(QWidget* widget)
{
    QImage canvas(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // The canvas starts out uninitialised; the fill makes pixels that the widget leaves alone
    // predictable.
    canvas.fill(Qt::black);
    widget->render(&canvas);
    return canvas.pixelColor(widget->width() / 2, widget->height() / 2);
}

struct Fixture
{
    explicit Fixture(QList<Segment> segments) : dataSource(std::move(segments))
    {
        control = new VSKSegmentedControl(VSKSegmentedControl::Horizontal);
        control->setDataSource(&dataSource);
        control->setDelegate(&delegate);
        QObject::connect(control, &VSKSegmentedControl::actionSent, [this] { ++actions; });
        // Has to come last: the segments are built at this call, from the data source set above.
        // It also makes the host the owner of the control, which was created without one.
        control->setParent(&host);
    }
    // Source and delegate are declared before the host and so are destroyed after it. The host
    // deletes the control, which therefore never outlives the two objects it points to.
    TableDataSource dataSource;
    RecordingDelegate delegate;
    QWidget host;
    VSKSegmentedControl* control = nullptr;
    int actions = 0;
};

TEST(VSKSegmentedControl, SelectsOnlyNewValidIndicesAndTellsDelegateThenAction)
{
    Fixture fixture(imageSegments(4));
    VSKSegmentedControl* control = fixture.control;
    ASSERT_EQ(control->segments().size(), 4);
    // -1 stands for no selection; building the segments selects none of them.
    EXPECT_EQ(control->selectedIndex(), -1);
    for (VSKSegmentedControlCell* segment : control->segments())
        EXPECT_FALSE(segment->isSelected());
    EXPECT_EQ(control->segments()[1]->toolTip(), QStringLiteral("tip 1"));

    control->setSelectedIndex(2);
    EXPECT_EQ(control->selectedIndex(), 2);
    EXPECT_TRUE(control->segments()[2]->isSelected());
    EXPECT_EQ(fixture.delegate.indices, QList<int>{2});
    EXPECT_EQ(fixture.actions, 1);

    // Again, out of range or negative: nothing at all.
    for (const int index : {2, 4, 99, -1, -5})
        control->setSelectedIndex(index);
    // With four segments the valid indices run from 0 to 3, so 4 is the first past the end. That
    // -1 is ignored too means that a selection cannot be cleared this way.
    EXPECT_EQ(control->selectedIndex(), 2);
    EXPECT_EQ(fixture.delegate.indices, QList<int>{2});
    EXPECT_EQ(fixture.actions, 1);

    // A press (not the release) on another segment moves the selection.
    press(control->segments()[0]);
    EXPECT_EQ(control->selectedIndex(), 0);
    EXPECT_FALSE(control->segments()[2]->isSelected());
    EXPECT_TRUE(control->segments()[0]->isSelected());
    EXPECT_EQ(control->lastSelectedCell(), control->segments()[0]);
    // The whole history is compared: the rejected indices left no trace between 2 and 0.
    EXPECT_EQ(fixture.delegate.indices, (QList<int>{2, 0}));
    EXPECT_EQ(fixture.actions, 2);
}

TEST(VSKSegmentedControl, SegmentKindAndSizeFollowWhatTheDataSourceGives)
{
    Fixture fixture({
        {QStringLiteral("Both"), solidImage(Qt::red), -1, {}},
        {QString(), {}, 1, {}},
        {QString(), {}, 0, {}},
        {QString(), solidImage(Qt::red), -1, {}},
    });
    const QList<VSKSegmentedControlCell*> segments = fixture.control->segments();
    ASSERT_EQ(segments.size(), 4);

    // A title wins over an image when the source gives both.
    EXPECT_EQ(segments[0]->kind(), VSKSegmentedControlCell::Kind::Title);
    EXPECT_EQ(segments[0]->titleLabel()->text(), QStringLiteral("Both"));
    EXPECT_EQ(segments[0]->accessibleName(), QStringLiteral("Both"));
    EXPECT_GE(segments[0]->minimumWidth(), 30);

    EXPECT_EQ(segments[1]->kind(), VSKSegmentedControlCell::Kind::Custom);
    // The two custom views differ in nothing but their tag, so the tag decides the size: 1 gives
    // 80 × 32, 0 gives 32 × 32.
    EXPECT_EQ(segments[1]->size(), QSize(80, 32));
    EXPECT_EQ(segments[1]->customView()->parentWidget(), segments[1]);
    EXPECT_EQ(segments[2]->kind(), VSKSegmentedControlCell::Kind::Custom);
    EXPECT_EQ(segments[2]->size(), QSize(32, 32));

    EXPECT_EQ(segments[3]->kind(), VSKSegmentedControlCell::Kind::Image);
    EXPECT_EQ(segments[3]->size(), QSize(32, 32));

    // A press on a custom segment never selects it; on a title segment it does.
    press(segments[1]);
    EXPECT_EQ(fixture.control->selectedIndex(), -1);
    press(segments[0]);
    EXPECT_EQ(fixture.control->selectedIndex(), 0);
}

TEST(VSKSegmentedControl, SegmentsAreReadAgainAtEachPlacingWithoutDuplicates)
{
    Fixture fixture(imageSegments(3));
    fixture.control->setSelectedIndex(1);
    QWidget otherHost;
    fixture.control->setParent(&otherHost);
    // Once for the fixture's host and once for the other one: each placing reads the source a
    // single time.
    EXPECT_EQ(fixture.dataSource.countAsked, 2);
    EXPECT_EQ(fixture.control->segments().size(), 3);
    // The old segments must be gone at once. If their deletion were put off to the event loop, six
    // would be found here.
    EXPECT_EQ(fixture.control->findChildren<VSKSegmentedControlCell*>().size(), 3);
    // otherHost is destroyed before the fixture and would take the control with it, so the control
    // goes back to the host that lives as long as the fixture.
    fixture.control->setParent(&fixture.host);

    // Without a data source, or with no segments, nothing is built.
    VSKSegmentedControl bare(VSKSegmentedControl::Vertical);
    QWidget host;
    bare.setParent(&host);
    EXPECT_TRUE(bare.segments().isEmpty());
    // The host was declared later and is destroyed first. It would delete its child, but this
    // control lives on the stack, so it must be detached before the scope ends.
    bare.setParent(nullptr);
}

TEST(VSKSegmentedControlCell, SelectedImageTintDependsOnIndex)
{
    const QColor highlight = Zovodazarize::controlHighlightColor();
    // The range takes in both sides of each change: 6 is white, 7 and 8 are highlighted, 9 to 11
    // are white again, and from 12 on the highlight returns.
    for (int index = 0; index <= 13; ++index) {
        SCOPED_TRACE(index);
        VSKSegmentedControlCell segment(solidImage(Qt::red), false);
        segment.setIndex(index);
        segment.select();
        QColor expected = Qt::white;
        if (index == 7 || index == 8 || index >= 12)
            expected = highlight;
        // Compared through rgb() because QColor's own equality also takes in how the colour is
        // specified, not just the visible value.
        EXPECT_EQ(segment.shownImage().pixelColor(8, 8).rgb(), expected.rgb());
        // The drawn segment shows the tinted picture in its middle.
        EXPECT_EQ(centrePixel(&segment).rgb(), expected.rgb());

        // Deselecting brings back the red picture, so the tint must not overwrite the source
        // image.
        segment.deSelect();
        EXPECT_EQ(segment.shownImage().pixelColor(8, 8).rgb(), QColor(Qt::red).rgb());
    }

    // With true as the second argument the picture keeps its own colours when selected, whatever
    // the index.
    VSKSegmentedControlCell original(solidImage(Qt::red), true);
    original.setIndex(3);
    original.select();
    EXPECT_EQ(original.shownImage().pixelColor(8, 8).rgb(), QColor(Qt::red).rgb());
}

TEST(VSKSegmentedControlCell, SelectedBackgroundOnlyForEnabledSegments)
{
    Fixture fixture(imageSegments(4));
    VSKSegmentedControlCell* disabled = fixture.control->segments()[3];
    disabled->setEnabled(false);
    // The control accepts a disabled segment: its index changes, and delegate and action are told.
    // The cell itself stays unselected, so selectedIndex() and isSelected() can disagree.
    fixture.control->setSelectedIndex(3);
    EXPECT_EQ(fixture.control->selectedIndex(), 3);
    EXPECT_EQ(fixture.delegate.indices, QList<int>{3});
    EXPECT_EQ(fixture.actions, 1);
    EXPECT_FALSE(disabled->isSelected());
    EXPECT_EQ(disabled->shownImage().pixelColor(8, 8).rgb(), QColor(Qt::red).rgb());

    // Corner pixels inside the border show the background.
    auto backgroundAt = [](QWidget* widget) {
        QImage canvas(widget->size(), QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        widget->render(&canvas);
        return canvas.pixelColor(4, 4);
    };
    // Taken while index 3 is still the control's selection, so the comparison at the end shows
    // that being chosen did not change the disabled segment's look.
    const QColor unselected = backgroundAt(disabled);
    fixture.control->setSelectedIndex(1);
    EXPECT_EQ(backgroundAt(fixture.control->segments()[1]).rgb(),
              Zovodazarize::controlSelectedBackgroundColor().rgb());
    // The disabled one is deselected all the same and looks unselected.
    EXPECT_FALSE(disabled->isSelected());
    EXPECT_EQ(backgroundAt(disabled), unselected);
}

TEST(VSKSegmentedControlCell, ColourChangeRetintsOnlySelectedColourisingSegments)
{
    // Columns 0 to 7 are blue and 8 to 15 clear. A pixel at x 2 then shows the tint, and one at x
    // 12 shows which picture is in use: alpha 0 for this one, 255 for the solid red one before it.
    QImage halfOpaque(16, 16, QImage::Format_ARGB32_Premultiplied);
    halfOpaque.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            halfOpaque.setPixelColor(x, y, Qt::blue);

    std::map<int, std::unique_ptr<VSKSegmentedControlCell>> segments;
    // One index from each tint group: 2 turns white when selected, 7 takes the highlight colour.
    for (const int index : {2, 7}) {
        segments[index] = std::make_unique<VSKSegmentedControlCell>(solidImage(Qt::red), false);
        segments[index]->setIndex(index);
        segments[index]->select();
        // Replacing the backing image does not refresh what is shown, as index 7 and the
        // unselected segment prove below. The notification is what makes index 2 pick it up.
        segments[index]->setBackingImage(halfOpaque);
    }
    auto unselected = std::make_unique<VSKSegmentedControlCell>(solidImage(Qt::red), false);
    unselected->setBackingImage(halfOpaque);

    // The checks follow without running an event loop, so observers have to be called during the
    // post. The green sent along does not become the tint: index 2 still turns white.
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskDefaultColorChanged"), {},
                                             {{QStringLiteral("color"), QColor(Qt::green)}});
    // The colourising segment tinted its new picture: the clear half stays clear.
    EXPECT_EQ(segments[2]->shownImage().pixelColor(12, 8).alpha(), 0);
    EXPECT_EQ(segments[2]->shownImage().pixelColor(2, 8).rgb(), QColor(Qt::white).rgb());
    // Index 7 does not colourise, an unselected segment keeps what it shows.
    EXPECT_EQ(segments[7]->shownImage().pixelColor(12, 8).alpha(), 255);
    // Red at x 12 means that the old picture is still shown, even though a new backing image was
    // set.
    EXPECT_EQ(unselected->shownImage().pixelColor(12, 8).rgb(), QColor(Qt::red).rgb());

    // Freed segments stop observing.
    segments.clear();
    unselected.reset();
    // Were a destroyed segment still registered, this post would call into freed memory. It also
    // carries no colour, unlike the first one.
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskDefaultColorChanged"));
}

} // namespace
