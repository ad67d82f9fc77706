/*
 * Lays out segments supplied by a data source and keeps one of them selected. Gaining a parent
 * triggers the build: old segments are deleted, new cells are made one by one and placed in the
 * grid. Clicks on cells and calls from code meet in setSelectedIndex(), which moves the highlight,
 * stores the index, tells the delegate and then emits the signal. Each rebuild clears the
 * selection without telling the delegate.
 */
#include "foundation/ui/controls/VSKSegmentedControl.h"

#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControlDataSource.h"
#include "foundation/ui/controls/VSKSegmentedControlDelegate.h"

#include <QEvent>
#include <QGridLayout>

namespace {

constexpr int kSegmentSpacing = 16;
// A column is two segments wide, so every tool fits a window of the editor's
// smallest height; a segment wider than one of them (the colour and sizes)
// takes a row of its own.
constexpr int kColumnSegments = 2;
constexpr int kColumnSpacing = 10;
constexpr int kWideSegment = 48;

} // namespace

VSKSegmentedControl::VSKSegmentedControl(Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation)
{
    m_stack = new QGridLayout(this);
    // In a grid this sets the gap between columns and between rows alike.
    m_stack->setSpacing(orientation == Vertical ? kColumnSpacing : kSegmentSpacing);
    const int padding = int(orientationPaddingConstraintsConstant());
    m_stack->setContentsMargins(padding, padding, padding, padding);
}

VSKSegmentedControl::~VSKSegmentedControl() = default;

qreal VSKSegmentedControl::orientationPaddingConstraintsConstant() const
{
    return m_orientation == Vertical ? 10 : 3;
}

bool VSKSegmentedControl::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Losing the parent sends the same event, so the parent is checked to build only on placing. A
    // parent given to the constructor builds nothing, as no data source is set yet.
    if (event->type() == QEvent::ParentChange && parentWidget())
        buildSegments();
    return handled;
}

void VSKSegmentedControl::buildSegments()
{
    if (!m_dataSource)
        return;
    const int count = m_dataSource->numberOfSegmentsInSegmentedControl(this);
    // With no segments to read, the ones from an earlier placing stay.
    if (count <= 0)
        return;
    // Placed again: the segments are read afresh rather than added twice.
    qDeleteAll(m_segments);
    m_segments.clear();
    // The cell it pointed to has just been deleted, and -1 lets any valid index, 0 included, count
    // as a new selection.
    m_lastSelectedCell = nullptr;
    m_selectedIndex = -1;
    int row = 0;
    int column = 0;
    for (int i = 0; i < count; ++i) {
        VSKSegmentedControlCell* segment = makeSegment(i);
        if (!segment)
            continue;
        m_segments.append(segment);
        if (m_orientation == Horizontal) {
            m_stack->setColumnStretch(column, 1);
            m_stack->addWidget(segment, 0, column++, Qt::AlignVCenter);
            continue;
        }
        // Widths of 30, 60 and 30 give three rows: the first segment sits at row 0, column 0; the
        // wide one moves to row 1 and spans both columns; the last starts row 2. A width of
        // exactly 48 is still narrow.
        const bool wide = segment->sizeHint().width() > kWideSegment;
        if (wide && column > 0) {
            ++row;
            column = 0;
        }
        m_stack->addWidget(segment, row, column, 1, wide ? kColumnSegments : 1, Qt::AlignCenter);
        column += wide ? kColumnSegments : 1;
        if (column >= kColumnSegments) {
            ++row;
            column = 0;
        }
    }
}

VSKSegmentedControlCell* VSKSegmentedControl::makeSegment(int index)
{
    const QImage image = m_dataSource->imageForSegmentAtIndex(this, index);
    QWidget* customView = m_dataSource->customViewForSegmentAtIndex(this, index);
    const QString title = m_dataSource->titleForSegmentAtIndex(this, index);

    VSKSegmentedControlCell* segment = nullptr;
    // A title comes before a custom view, and a custom view before an image. Only a null title is
    // passed over; an empty but non-null one still makes a title segment.
    if (!title.isNull()) {
        segment = new VSKSegmentedControlCell(title, this);
        segment->setAccessibleName(title);
        // A custom view the title won over is not used.
        if (customView && !customView->parent())
            customView->deleteLater();
    } else if (customView) {
        segment = new VSKSegmentedControlCell(customView, this);
    } else if (!image.isNull()) {
        segment = new VSKSegmentedControlCell(image, false, this);
    } else {
        // With nothing to show, no cell is made and buildSegments() leaves the segment out.
        return nullptr;
    }
    // Custom cells get no click handler here, so a click inside one does not select it through
    // this control.
    if (segment->kind() != VSKSegmentedControlCell::Kind::Custom)
        segment->setClickHandler([this](VSKSegmentedControlCell* clicked) { cellClicked(clicked); });
    segment->setIndex(index);
    segment->setProperty("tag", index);
    const QString tooltip = m_dataSource->tooltipForSegmentAtIndex(this, index);
    if (!tooltip.isNull())
        segment->setToolTip(tooltip);
    segment->setImageAccessibilityIdentifier(image.text(QStringLiteral("name")));
    return segment;
}

void VSKSegmentedControl::cellClicked(VSKSegmentedControlCell* segment)
{
    setSelectedIndex(segment->property("tag").toInt());
}

void VSKSegmentedControl::setSelectedIndex(int index)
{
    // Choosing the selected segment again neither tells the delegate nor emits the signal.
    if (index == m_selectedIndex)
        return;
    // Indexes out of range are ignored, so passing -1 does not clear a selection.
    if (index < 0 || index >= m_segments.size())
        return;
    if (m_lastSelectedCell)
        m_lastSelectedCell->deSelect();
    m_lastSelectedCell = m_segments.at(index);
    m_lastSelectedCell->select();
    // Stored before the delegate is told, so selectedIndex() already gives the new value there,
    // and setting the same index again returns at once.
    m_selectedIndex = index;
    if (m_delegate)
        m_delegate->segmentedControlDidSelectSegmentatIndex(this, index);
    emit actionSent();
}
