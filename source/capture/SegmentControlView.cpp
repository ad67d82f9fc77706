/*
 * Builds a row of three equal buttons that acts as a mode switch, with one index as its whole
 * state. The constructor, the setter and a click all pass through the same highlighting step,
 * which marks the button at that index. A click stores the index before it emits the signal, so a
 * slot that asks for the selected index gets the new one.
 */
#include "capture/SegmentControlView.h"

#include "capture/ScreenshotSelectionOption.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QStyle>

namespace {

struct Segment
{
    const char* title;
    const char* image;
};
// The position in this table is the segment's index, so its order must agree with
// optionForSegment() and its length with the loop in the constructor.
constexpr Segment kSegments[] = {
    {" Screenshot", "screenshot_mm"},
    {" Delayed Screenshot", "delayed_mm"},
    {" Scrolling screenshot", "scrollingss_mm"},
};

} // namespace

SegmentControlView::SegmentControlView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("segmentControl"));
    // A QWidget subclass draws no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(Height);
    setStyleSheet(
        QStringLiteral("SegmentControlView { background: rgba(255, 255, 255, 107); border-radius: 20px; }"
                       "QPushButton { color: white; border: none; border-radius: 20px;"
                       " font-size: 16px; min-height: 50px; max-height: 50px; }"
                       "QPushButton[selected=\"true\"] { background: rgba(255, 255, 255, 51); }"));
    auto* stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (int index = 0; index < 3; ++index) {
        auto* button = new QPushButton(QString::fromUtf8(kSegments[index].title), this);
        // A missing image leaves the title alone.
        const QIcon icon(QStringLiteral(":/images/%1.png").arg(QLatin1String(kSegments[index].image)));
        if (!icon.isNull())
            button->setIcon(icon);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        button->setObjectName(QStringLiteral("segment%1").arg(index));
        // The index is captured by value, so each button keeps its own number after the loop has
        // moved on.
        connect(button, &QPushButton::clicked, this, [this, index] { buttonClicked(index); });
        stack->addWidget(button, 1);
        m_buttons.append(button);
    }
    applyHighlight();
}

// The index is not checked: one without a button, such as -1, leaves all segments unmarked.
void SegmentControlView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    applyHighlight();
}

unsigned SegmentControlView::optionForSegment(int index)
{
    switch (index) {
    case 1:
        return ScreenshotSelectionDelayed;
    case 2:
        return ScreenshotSelectionScrolling;
    // Segment 0 and any index without a segment fall back to the area screenshot.
    default:
        return ScreenshotSelectionArea;
    }
}

void SegmentControlView::buttonClicked(int index)
{
    setSelectedIndex(index);
    Q_EMIT segmentChosen(index);
}

void SegmentControlView::applyHighlight()
{
    for (int index = 0; index < m_buttons.size(); ++index) {
        QPushButton* button = m_buttons.at(index);
        button->setProperty("selected", index == m_selectedIndex);
        // Qt matches property selectors such as [selected="true"] when a widget is polished, so
        // without this pair the old look would stay after the property changes.
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}
