/*
 * Runs one popover in two modes, chosen by setIsText before the rows are built. The class is both
 * data source and delegate of its rows, and tells them apart by comparing the control with
 * m_segmentedControl2. viewDidLoad lays the rows out once and raises m_isUpdating; viewDidAppear
 * selects the stored value and lowers it, and from then on selections reach the delegate. The font
 * segment takes a longer way, through the shared panel and changeFont.
 */
#include "annotate/controls/VeskGraphicSizeViewController.h"

#include "annotate/controls/AnnotateImages.h"
#include "annotate/controls/SharedPanels.h"
#include "annotate/controls/VeskGraphicSizeViewControllerDelegate.h"
#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "platform/UserDefaults.h"

#include <QFontDialog>
#include <QScreen>

namespace {

// Point sizes in the order of the first three text segments, so the position of a stored size is
// its segment index.
const QList<int> kTextSizes = {20, 28, 43};

} // namespace

VeskGraphicSizeViewController::VeskGraphicSizeViewController(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("SizeViewController"));
}

VeskGraphicSizeViewController::~VeskGraphicSizeViewController()
{
    // The shared panel can outlive the popover, and child rows are deleted only after this class's
    // part is gone, so neither may call back here.
    disconnect(m_fontConnection);
    if (m_segmentedControl)
        m_segmentedControl->setDelegate(nullptr);
    if (m_segmentedControl2)
        m_segmentedControl2->setDelegate(nullptr);
}

void VeskGraphicSizeViewController::setIsText(bool isText)
{
    m_isText = isText;
    const QString key = isText ? QStringLiteral("fontSize") : QStringLiteral("size");
    // The fraction is dropped: 28.7 becomes 28, which still matches the second text size.
    m_currentValue = int(UserDefaults::standard().objectForKey(key).toDouble());
}

VSKSegmentedControl* VeskGraphicSizeViewController::segmentedControl()
{
    if (!m_segmentedControl) {
        m_segmentedControl = new VSKSegmentedControl(VSKSegmentedControl::Horizontal);
        m_segmentedControl->setObjectName(QStringLiteral("sizeRow"));
        m_segmentedControl->setDataSource(this);
        m_segmentedControl->setDelegate(this);
    }
    return m_segmentedControl;
}

VSKSegmentedControl* VeskGraphicSizeViewController::segmentedControl2()
{
    if (!m_segmentedControl2) {
        // The member is set before the data source, because the data source methods recognise this
        // row by comparing with it.
        m_segmentedControl2 = new VSKSegmentedControl(VSKSegmentedControl::Horizontal);
        m_segmentedControl2->setObjectName(QStringLiteral("alignmentRow"));
        m_segmentedControl2->setDataSource(this);
        m_segmentedControl2->setDelegate(this);
    }
    return m_segmentedControl2;
}

bool VeskGraphicSizeViewController::showsAlignmentRow() const
{
    // The accessor can create the row without placing it, so having this widget as parent is what
    // counts.
    return m_segmentedControl2 && m_segmentedControl2->parentWidget() == this;
}

void VeskGraphicSizeViewController::viewDidLoad()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // Stays set until viewDidAppear has run: it silences the delegate and tells showEvent that the
    // first selection is still due.
    m_isUpdating = true;
    VSKSegmentedControl* sizeRow = segmentedControl();
    sizeRow->setParent(this);
    sizeRow->adjustSize();
    if (m_isText) {
        VSKSegmentedControl* alignmentRow = segmentedControl2();
        alignmentRow->setParent(this);
        alignmentRow->adjustSize();
        const int width = qMax(sizeRow->width(), alignmentRow->width()) + 10;
        // With two rows 30 high, 30 + 30 + 20 is 80, so the height is 110; the rows' tops land at
        // 15 and 65.
        const int height = qMax(110, sizeRow->height() + alignmentRow->height() + 20);
        setFixedSize(width, height);
        // Leading edges 5 points in; the rows' centres 25 points above and
        // below the view's.
        sizeRow->move(5, height / 2 - 25 - sizeRow->height() / 2);
        alignmentRow->move(5, height / 2 + 25 - alignmentRow->height() / 2);
        alignmentRow->show();
    } else {
        setFixedSize(146, 55);
        sizeRow->move((146 - sizeRow->width()) / 2, (55 - sizeRow->height()) / 2);
    }
    // setParent() hides a widget, so a placed row has to be shown explicitly.
    sizeRow->show();
}

void VeskGraphicSizeViewController::viewDidAppear()
{
    m_isUpdating = true;
    VSKSegmentedControl* sizeRow = segmentedControl();
    if (m_isText) {
        // A stored size outside the list, such as 30, gives -1 and leaves the row without a
        // selection.
        const int index = int(kTextSizes.indexOf(m_currentValue));
        if (index >= 0)
            sizeRow->setSelectedIndex(index);
    } else {
        // An index outside the row selects nothing.
        sizeRow->setSelectedIndex(m_currentValue);
    }
    m_isUpdating = false;
}

void VeskGraphicSizeViewController::showEvent(QShowEvent* event)
{
    // Covers a plain show() that did not come through showRelativeTo; after that call it does
    // nothing.
    viewDidLoad();
    QWidget::showEvent(event);
    if (m_isUpdating)
        viewDidAppear();
}

void VeskGraphicSizeViewController::showRelativeTo(QWidget* anchor)
{
    // The size is fixed in here, and the placement below needs it.
    viewDidLoad();
    if (anchor) {
        const QPoint right = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() / 2));
        QPoint topLeft(right.x() + 4, right.y() - height() / 2);
        if (const QScreen* screen = anchor->screen()) {
            // If the right side has no room, the popover flips to the left. With an area ending at
            // 1919, an anchor from 1870 to 1900 and a width of 146, 1904 + 146 is too far, so x
            // becomes 1870 - 146 - 4 = 1720.
            const QRect area = screen->availableGeometry();
            if (topLeft.x() + width() > area.right())
                topLeft.setX(anchor->mapToGlobal(QPoint(0, 0)).x() - width() - 4);
            // The inner qMax keeps the upper bound from falling below the lower one; a popover
            // taller than the screen starts at its top.
            topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height())));
        }
        move(topLeft);
    }
    show();
    raise();
}

int VeskGraphicSizeViewController::numberOfSegmentsInSegmentedControl(VSKSegmentedControl* control)
{
    if (control == m_segmentedControl2)
        return int(arrayWithTextAlignImagesNames.size());
    return m_isText ? int(arrayWithTextImagesNames.size()) : int(arrayWithLinesImagesNames.size());
}

QString VeskGraphicSizeViewController::titleForSegmentAtIndex(VSKSegmentedControl*, int)
{
    return {};
}

QString VeskGraphicSizeViewController::tooltipForSegmentAtIndex(VSKSegmentedControl*, int)
{
    return QStringLiteral("");
}

QImage VeskGraphicSizeViewController::imageForSegmentAtIndex(VSKSegmentedControl* control, int index)
{
    const QStringList& names = control == m_segmentedControl2 ? arrayWithTextAlignImagesNames
                               : m_isText                     ? arrayWithTextImagesNames
                                                              : arrayWithLinesImagesNames;
    // value() returns an empty name for an index past the list instead of reading beyond it.
    return AnnotateImages::image(names.value(index), QSize(24, 24));
}

void VeskGraphicSizeViewController::segmentedControlDidSelectSegmentatIndex(VSKSegmentedControl* control,
                                                                            int index)
{
    if (m_isUpdating)
        return;
    if (control == m_segmentedControl2) {
        if (m_delegate)
            m_delegate->didSelectAlignmentSegmentAtIndexWithIndex(index);
        return;
    }
    // The fourth text segment stands for no size: the delegate hears nothing until a font is
    // picked.
    if (m_isText && index == 3) {
        openFontPanel();
        return;
    }
    if (m_delegate)
        m_delegate->didSelectSegmentAtIndexWithIndex(index, m_isText);
}

void VeskGraphicSizeViewController::openFontPanel()
{
    QFontDialog* panel = SharedPanels::fontPanel();
    QFont selected = panel->currentFont();
    // An open panel keeps the font it shows; a closed one starts from the default font at 15
    // points.
    if (!panel->isVisible()) {
        selected = QFont();
        selected.setPointSize(15);
    }
    m_font = selected;
    panel->setCurrentFont(selected);
    // Dropping the former connection keeps one choice from being reported once per opening of the
    // panel.
    disconnect(m_fontConnection);
    m_fontConnection =
        connect(panel, &QFontDialog::currentFontChanged, this, &VeskGraphicSizeViewController::changeFont);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void VeskGraphicSizeViewController::changeFont(const QFont& chosen)
{
    // Without a font kept by openFontPanel there is nothing to convert.
    if (!m_font)
        return;
    // The panel's answer keeps what it does not say from the kept font.
    const QFont converted = chosen.resolve(*m_font);
    // The result becomes the base of the next choice, so attributes carry over from one pick to
    // the next.
    m_font = converted;
    if (m_delegate)
        m_delegate->didSelectFontWithFont(converted);
}
