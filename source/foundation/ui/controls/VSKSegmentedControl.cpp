#include "foundation/ui/controls/VSKSegmentedControl.h"

#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControlDataSource.h"
#include "foundation/ui/controls/VSKSegmentedControlDelegate.h"

#include <QBoxLayout>
#include <QEvent>

namespace {

constexpr int kSegmentSpacing = 16;

} // namespace

VSKSegmentedControl::VSKSegmentedControl(Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation)
{
    m_stack =
        new QBoxLayout(orientation == Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    m_stack->setSpacing(kSegmentSpacing);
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
    if (event->type() == QEvent::ParentChange && parentWidget())
        buildSegments();
    return handled;
}

void VSKSegmentedControl::buildSegments()
{
    if (!m_dataSource)
        return;
    const int count = m_dataSource->numberOfSegmentsInSegmentedControl(this);
    if (count <= 0)
        return;
    // Placed again: the segments are read afresh rather than added twice.
    qDeleteAll(m_segments);
    m_segments.clear();
    m_lastSelectedCell = nullptr;
    m_selectedIndex = -1;
    const Qt::Alignment across = m_orientation == Vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
    for (int i = 0; i < count; ++i) {
        VSKSegmentedControlCell* segment = makeSegment(i);
        if (!segment)
            continue;
        m_segments.append(segment);
        m_stack->addWidget(segment, 1, across);
    }
}

VSKSegmentedControlCell* VSKSegmentedControl::makeSegment(int index)
{
    const QImage image = m_dataSource->imageForSegmentAtIndex(this, index);
    QWidget* customView = m_dataSource->customViewForSegmentAtIndex(this, index);
    const QString title = m_dataSource->titleForSegmentAtIndex(this, index);

    VSKSegmentedControlCell* segment = nullptr;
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
        return nullptr;
    }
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
    if (index == m_selectedIndex)
        return;
    if (index < 0 || index >= m_segments.size())
        return;
    if (m_lastSelectedCell)
        m_lastSelectedCell->deSelect();
    m_lastSelectedCell = m_segments.at(index);
    m_lastSelectedCell->select();
    m_selectedIndex = index;
    if (m_delegate)
        m_delegate->segmentedControlDidSelectSegmentatIndex(this, index);
    emit actionSent();
}
