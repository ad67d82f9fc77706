/*
 * Feeds a segmented control with the editor's tools by acting as its data source and delegate, and
 * hosts the colour, size, emoji and fade-out controls inside some segments. The segment callbacks
 * translate an index through annotationTools(), so the flags and hidden tools behind that list
 * must be settled before the segments are built. A selection updates the current tool, then
 * reports, announces and stores it. The hosted buttons open popovers whose size, alignment and
 * font choices come back through delegate methods and go on to the controller of the surrounding
 * window. The fade-out time lives in the user defaults, not in a member.
 */
#include "annotate/controls/VSKAnnotationToolPicker.h"

#include "annotate/archive/ArchivedColor.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/canvas/AnnotationToolEventDescriptor.h"
#include "annotate/controls/AnnotateImages.h"
#include "annotate/controls/ColorBoxControl.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/ColorViewController.h"
#include "annotate/controls/EmojiButton.h"
#include "annotate/controls/VeskGraphicSizeViewController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QFont>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>

namespace {

// Every tool the editor can show, in order; 13, 14 and 15 never are.
const QList<int> kAllTools = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16};

// The container of the colour, line-size and text-size buttons.
class ColorSegmentContainer : public QWidget
{
public:
    explicit ColorSegmentContainer(QWidget* parent = nullptr) : QWidget(parent)
    {
        // The width fits three 20-pixel buttons with margins of 6 and gaps of 4: 6 + 20 + 4 + 20 +
        // 4 + 20 + 6 = 80. colorContainer() places them by the same numbers.
        setFixedSize(80, 32);
        setProperty("tag", 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.35));
        // A radius of 16 is half the height of 32, which makes both ends full half circles.
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

// Builds the style sheet of a round button. HexArgb keeps the alpha, which the plain name() would
// drop: white at 0.2 becomes #33ffffff.
QString buttonStyle(const QColor& background, qreal radius, qreal borderWidth, const QColor& border)
{
    return QStringLiteral("QPushButton { background-color: %1; border-radius: %2px; border: %3px solid %4; }")
        .arg(background.name(QColor::HexArgb))
        .arg(radius)
        .arg(borderWidth)
        .arg(border.name(QColor::HexArgb));
}

} // namespace

// The base gets no parent, because its segments need the data source set in the body. A parent
// passed here has the segments built with the default flags; a caller that hides tools or draws on
// a recording must construct without one, set the flags and then call setParent.
VSKAnnotationToolPicker::VSKAnnotationToolPicker(Orientation orientation, QWidget* parent)
    : VSKSegmentedControl(orientation, nullptr)
{
    setDataSource(this);
    setDelegate(this);
    // Placing the picker builds its segments: the data source is set first.
    if (parent)
        setParent(parent);
}

VSKAnnotationToolPicker::~VSKAnnotationToolPicker()
{
    // The base destructor runs after this class's part is gone, so the base must no longer hold
    // the picker as data source or delegate by then.
    setDataSource(nullptr);
    setDelegate(nullptr);
    // Either pointer may be null, when the popover was never opened or is already destroyed;
    // deleting null does nothing.
    delete m_colorPopover.data();
    delete m_textSizePopover.data();
}

// Returns a reference so that the recording side can assign the function. All pickers share it,
// and it is empty until then, so it must be tested before a call.
std::function<void(bool)>& VSKAnnotationToolPicker::annotationsWindowKeyStatusHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

// A segment index is a position in this list, not a tool number. In the full list index 13 is tool
// 16; taking out tool 3 alone makes index 3 mean tool 4 and leaves 12 as the last valid index.
QList<int> VSKAnnotationToolPicker::annotationTools() const
{
    QList<int> tools = kAllTools;
    if (m_hideCropTool)
        tools.removeAll(int(AnnotationTool::crop));
    if (!m_isVideoAnnotation)
        tools.removeAll(int(AnnotationTool::fadesAfter));
    for (const int hidden : m_hiddenTools)
        tools.removeAll(hidden);
    return tools;
}

// A caller that has a tool number must first find its position in annotationTools().
void VSKAnnotationToolPicker::setCurrentTool(int segmentIndex)
{
    setSelectedIndex(segmentIndex);
}

// The current tool is not changed here but in segmentedControlDidSelectSegmentatIndex.
void VSKAnnotationToolPicker::setSelectedIndex(int index)
{
    VSKSegmentedControl::setSelectedIndex(index);
}

// The search runs afresh at each call, so a picker moved to another window finds that window's
// controller. Callers must handle null.
AnnotateWindowCore* VSKAnnotationToolPicker::annotateWindowController() const
{
    for (const QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (AnnotateWindowCore* controller = AnnotateWindowCore::forWindow(widget))
            return controller;
    }
    return nullptr;
}

void VSKAnnotationToolPicker::setAnnotateWindowController(AnnotateWindowCore* controller)
{
    // Kept, never read back: the picker asks its own window.
    m_annotateWindowController = controller;
}

int VSKAnnotationToolPicker::numberOfSegmentsInSegmentedControl(VSKSegmentedControl*)
{
    return int(annotationTools().size());
}

QString VSKAnnotationToolPicker::titleForSegmentAtIndex(VSKSegmentedControl*, int)
{
    return {};
}

QString VSKAnnotationToolPicker::tooltipForSegmentAtIndex(VSKSegmentedControl*, int index)
{
    // An index outside the list becomes -1, which fails both tests below and so gets an empty
    // tooltip, as do tools beyond the two accepted ranges.
    const int tool = annotationTools().value(index, -1);
    if ((tool >= 0 && tool <= int(AnnotationTool::colorPicker)) || tool == int(AnnotationTool::fadesAfter))
        return AnnotationTools::tooltip(tool);
    return QStringLiteral("");
}

QImage VSKAnnotationToolPicker::imageForSegmentAtIndex(VSKSegmentedControl*, int index)
{
    return AnnotationTools::imageWithAnnotationTool(annotationTools().value(index, -1));
}

QWidget* VSKAnnotationToolPicker::customViewForSegmentAtIndex(VSKSegmentedControl*, int index)
{
    switch (AnnotationTool(annotationTools().value(index, -1))) {
    case AnnotationTool::colorPicker:
        // The choice depends on the recording flag at the time of the call: the bare button there,
        // the container with all three buttons elsewhere.
        if (m_isVideoAnnotation)
            return colorPickerButton();
        return colorContainer();
    case AnnotationTool::fadesAfter:
        return fadeOutTimerButton();
    case AnnotationTool::emoji:
        return emojiButton();
    default:
        return nullptr;
    }
}

// Each call makes a new container without a parent, which the caller must place or delete. The
// three buttons are cached and move into the newest container, so an earlier one loses them. If a
// container is destroyed with the buttons inside, their guarded pointers turn null and the next
// call makes new ones.
QWidget* VSKAnnotationToolPicker::colorContainer()
{
    auto* container = new ColorSegmentContainer;
    ColorPickerButton* color = colorPickerButton();
    color->setParent(container);
    color->setGeometry(6, 6, 20, 20);
    QPushButton* line = lineSizeButton();
    line->setParent(container);
    line->setGeometry(30, 6, 20, 20);
    QPushButton* text = textSizeButton();
    text->setParent(container);
    text->setGeometry(54, 6, 20, 20);
    return container;
}

void VSKAnnotationToolPicker::segmentedControlDidSelectSegmentatIndex(VSKSegmentedControl*, int index)
{
    const QList<int> tools = annotationTools();
    // An index such as -1 changes nothing: no event, no notification and no stored value.
    if (index < 0 || index >= tools.size())
        return;
    // The old tool must be saved before it is overwritten. Going from tool 0 to tool 3 leaves 0 as
    // last and 3 as current; a repeated selection reports the same number as old and new.
    m_lastTool = m_currentTool;
    m_currentTool = tools.at(index);
    AnalyticsReporter::shared().trackEvent(AnnotationToolEventDescriptor::getEventNameFor(m_currentTool), {},
                                           QString());
    // Posted after both members are updated, so an observer that asks the picker sees the same
    // tools as in the notification.
    NotificationCenter::defaultCenter().post(CurrentToolChangedNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)),
                                             {{OldToolKey, m_lastTool}, {NewToolKey, m_currentTool}});
    // The segment index is stored, not the tool number; this is also the form setCurrentTool
    // takes.
    UserDefaults::standard().setInteger(LastToolSelectedKey, index);
    UserDefaults::standard().synchronize();
    // Calling an empty std::function would throw, hence the test.
    if (m_isVideoAnnotation && annotationsWindowKeyStatusHook())
        annotationsWindowKeyStatusHook()(true);
}

// Makes the button once and returns the same one until it is destroyed, after which the guarded
// pointer is null and a new one is built. Without a stored colour that can be unarchived, the
// button keeps its initial one.
ColorPickerButton* VSKAnnotationToolPicker::colorPickerButton()
{
    if (!m_colorPickerButton) {
        auto* button = new ColorPickerButton(QRect(6, 6, 20, 20));
        button->setFixedSize(20, 20);
        button->setToolTip(QStringLiteral("Stroke Color"));
        // The default colour until the window's controller shows the selection's.
        if (const auto color = ArchivedColor::unarchive(
                UserDefaults::standard().objectForKey(QStringLiteral("color")).toByteArray()))
            button->setColor(*color);
        connect(button, &QAbstractButton::clicked, this, [this, button] { showColorPopoverTapped(button); });
        // Must come before applyAppearance, which reaches the button through this member and would
        // otherwise leave it unstyled.
        m_colorPickerButton = button;
        applyAppearance();
    }
    return m_colorPickerButton;
}

QPushButton* VSKAnnotationToolPicker::lineSizeButton()
{
    if (!m_lineSizeButton) {
        auto* button = new QPushButton;
        button->setGeometry(30, 6, 20, 20);
        connect(button, &QPushButton::clicked, this, [this, button] { showSizePopoverTapped(button); });
        m_lineSizeButton = button;
    }
    // Runs at every call, not only the first, so fetching the button also refreshes its icon and
    // its light or dark look.
    styleSizeButton(m_lineSizeButton, false);
    return m_lineSizeButton;
}

QPushButton* VSKAnnotationToolPicker::textSizeButton()
{
    if (!m_textSizeButton) {
        auto* button = new QPushButton;
        button->setGeometry(54, 6, 20, 20);
        // Both size buttons share this handler, which tells them apart by the sender.
        connect(button, &QPushButton::clicked, this, [this, button] { showSizePopoverTapped(button); });
        m_textSizeButton = button;
    }
    styleSizeButton(m_textSizeButton, true);
    return m_textSizeButton;
}

void VSKAnnotationToolPicker::styleSizeButton(QPushButton* button, bool text)
{
    button->setFlat(true);
    button->setText(QString());
    button->setIcon(AnnotateImages::icon(text ? QStringLiteral("Toolbar Text Size")
                                              : QStringLiteral("Toolbar Line Size")));
    button->setIconSize(QSize(16, 16));
    // Without focus on click, the keyboard focus stays where it was, for example in a text being
    // edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setObjectName(text ? QStringLiteral("textSize") : QStringLiteral("lineSize"));
    button->setToolTip(text ? QStringLiteral("Text Size") : QStringLiteral("Line Size"));
    // Restyles every hosted button it covers that exists so far, not just this one.
    applyAppearance();
}

EmojiButton* VSKAnnotationToolPicker::emojiButton()
{
    if (!m_emojiButton) {
        m_emojiButton = new EmojiButton(QRect(0, 0, 35, 35));
        applyAppearance();
    }
    return m_emojiButton;
}

QPushButton* VSKAnnotationToolPicker::fadeOutTimerButton()
{
    if (!m_fadeOutTimerButton) {
        auto* button = new QPushButton;
        button->setFixedSize(32, 32);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, &VSKAnnotationToolPicker::showFadeOutTimerCycle);
        m_fadeOutTimerButton = button;
        // Needs the member set just above; with a null member it returns without doing anything.
        styleFadeOutTitle();
    }
    return m_fadeOutTimerButton;
}

QString VSKAnnotationToolPicker::fadeOutTitle(int value)
{
    if (value == 0)
        return QStringLiteral("\n%1\nsec").arg(1);
    if (value == 1)
        return QStringLiteral("\n%1\nsec").arg(4);
    // Reached by any value other than 0 and 1, negative ones included.
    return QStringLiteral("\n") + QChar(0x221E);
}

void VSKAnnotationToolPicker::showFadeOutTimerCycle()
{
    UserDefaults& defaults = UserDefaults::standard();
    const qint64 value = defaults.objectForKey(FadeOutTimeKey).toLongLong();
    // Clicks cycle through 0, 1, 2 and back to 0. A stored value above 2 also returns to 0.
    defaults.setInteger(FadeOutTimeKey, value < 2 ? value + 1 : 0);
    defaults.synchronize();
    // Comes after the store, because the title is worked out from the stored value, not from a
    // parameter.
    styleFadeOutTitle();
}

void VSKAnnotationToolPicker::styleFadeOutTitle()
{
    if (!m_fadeOutTimerButton)
        return;
    const bool dark = Zovodazarize::isDarkMode();
    const int value = int(UserDefaults::standard().objectForKey(FadeOutTimeKey).toLongLong());
    const QString title = fadeOutTitle(value);
    // Trimming removes the leading line break, so "\n4\nsec" is shown as "4\nsec"; the property
    // below keeps the full title.
    m_fadeOutTimerButton->setText(title.trimmed());
    m_fadeOutTimerButton->setProperty("fadeOutTitle", title);
    // In dark mode the background has the same grey as the border, so the ring shows only in light
    // mode.
    const QColor background = dark ? QColor::fromRgbF(0.76, 0.76, 0.76) : QColor(Qt::white);
    const QColor text = QColor::fromRgbF(0.29, 0.29, 0.29);
    m_fadeOutTimerButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border-radius: 16px; border: 1px solid %2; "
                       "color: %3; font-size: 10px; }")
            .arg(background.name(), QColor::fromRgbF(0.76, 0.76, 0.76).name(),
                 dark ? text.name() : QColor(Qt::black).name()));
    QFont font = m_fadeOutTimerButton->font();
    // Only the infinity title is bold. The test mirrors the fallback in fadeOutTitle, so a new
    // timed value must be added in both places.
    font.setBold(value != 0 && value != 1);
    m_fadeOutTimerButton->setFont(font);
}

// Reads the dark mode afresh and skips controls not made yet, so it can run after each one is
// created, in any order.
void VSKAnnotationToolPicker::applyAppearance()
{
    const bool dark = Zovodazarize::isDarkMode();
    const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5, 0.2);
    const QColor whiteFaint = QColor::fromRgbF(1, 1, 1, 0.2);
    for (QPushButton* button : {m_lineSizeButton.data(), m_textSizeButton.data()}) {
        if (!button)
            continue;
        // Radius 10 is half of the 20-pixel button, which gives a circle.
        button->setStyleSheet(dark ? buttonStyle(whiteFaint, 10, 1, Qt::transparent)
                                   : buttonStyle(Qt::white, 10, 1, grey));
    }
    if (m_colorPickerButton) {
        // A round button on recordings, radius 10 elsewhere, with a faint ring.
        const QColor background = dark ? QColor(Qt::transparent) : QColor(Qt::white);
        m_colorPickerButton->setFace(background, m_isVideoAnnotation ? 16 : 10, 1, dark ? whiteFaint : grey);
    }
    if (m_emojiButton)
        m_emojiButton->setBorder(1, dark ? whiteFaint : grey);
}

void VSKAnnotationToolPicker::paintEvent(QPaintEvent* event)
{
    VSKSegmentedControl::paintEvent(event);
}

ColorViewController* VSKAnnotationToolPicker::colorPopover() const
{
    return m_colorPopover;
}

VeskGraphicSizeViewController* VSKAnnotationToolPicker::textSizePopover() const
{
    return m_textSizePopover;
}

void VSKAnnotationToolPicker::hideColorPopover()
{
    if (m_colorPopover && m_colorPopover->isVisible())
        m_colorPopover->hide();
}

// Works as a toggle: a tap while the popover is visible only hides it. Hiding keeps the object,
// and the next tap reuses it.
void VSKAnnotationToolPicker::showColorPopoverTapped(QWidget* sender)
{
    if (m_colorPopover && m_colorPopover->isVisible()) {
        m_colorPopover->hide();
        return;
    }
    if (!m_colorPopover)
        m_colorPopover = new ColorViewController(this);
    // Set again at each opening, since the picker's window, its colour button or the recording
    // flag may have changed since the last one.
    m_colorPopover->setParentVindow(window());
    m_colorPopover->setColorPickerButton(colorPickerButton());
    if (ColorBoxControl* eighth = m_colorPopover->colorEight())
        eighth->setVisible(!m_isVideoAnnotation);
    m_colorPopover->showRelativeTo(sender);
}

void VSKAnnotationToolPicker::showSizePopoverTapped(QWidget* sender)
{
    // Any sender other than the line-size button counts as text size.
    m_isText = sender != m_lineSizeButton.data();
    // Unlike the colour popover, this one is rebuilt at every opening, so pointers from
    // textSizePopover() must not be kept across taps.
    delete m_textSizePopover.data();
    auto* popover = new VeskGraphicSizeViewController(this);
    popover->setDelegate(this);
    popover->setIsText(m_isText);
    m_textSizePopover = popover;
    popover->showRelativeTo(sender);
    // Focus is requested after showing, since a hidden widget cannot take it yet.
    popover->setFocus();
}

// The text flag comes from the popover's call, not from m_isText. Outside an editor window there
// is no controller, and the choice is dropped; the two methods below do the same.
void VSKAnnotationToolPicker::didSelectSegmentAtIndexWithIndex(int index, bool isText)
{
    if (AnnotateWindowCore* controller = annotateWindowController())
        controller->changeGraphicSizeWithValue(double(index), isText);
}

void VSKAnnotationToolPicker::didSelectAlignmentSegmentAtIndexWithIndex(int index)
{
    if (AnnotateWindowCore* controller = annotateWindowController())
        controller->changeGraphicAlignmentWithValue(double(index));
}

void VSKAnnotationToolPicker::didSelectFontWithFont(const QFont& font)
{
    if (AnnotateWindowCore* controller = annotateWindowController())
        controller->changeTextFont(font);
}
