/*
 * Builds the row of drawing tools and keeps it in step with the picker and the user defaults. A
 * tool click goes to the picker, while colour and fade choices are written to the defaults. In the
 * other direction, updateControls checks the button of the picker's current tool. The tool number
 * serves as the button's id in the group, so both directions rely on the same numbering.
 */
#include "VeskRecordingAnnotationToolPanel.h"

#include "ArchivedColor.h"
#include "Graphic.h"
#include "UserDefaults.h"
#include "VSKAnnotationToolPicker.h"
#include "Zovodazarize.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {
// One tool button: its number, its untranslated label and the name of its icon in the desktop's
// theme.
struct ToolSegment
{
    int tool;
    const char* name;
    const char* icon;
};
// QT_TRANSLATE_NOOP only marks the labels for extraction; the constructor translates them with
// tr(). The context given here must therefore stay the class name, or the lookup finds nothing.
const ToolSegment toolSegments[] = {
    {0, QT_TRANSLATE_NOOP("VeskRecordingAnnotationToolPanel", "Arrow"), "draw-arrow"},
    {1, QT_TRANSLATE_NOOP("VeskRecordingAnnotationToolPanel", "Line"), "draw-line"},
    {2, QT_TRANSLATE_NOOP("VeskRecordingAnnotationToolPanel", "Pen"), "draw-freehand"},
    {3, QT_TRANSLATE_NOOP("VeskRecordingAnnotationToolPanel", "Highlighter"), "draw-highlight"},
    {4, QT_TRANSLATE_NOOP("VeskRecordingAnnotationToolPanel", "Oval"), "draw-ellipse"},
    {5, QT_TRANSLATE_NOOP("VeskRecordingAnnotationToolPanel", "Rectangle"), "draw-rectangle"},
};

const QList<QColor>& strokeColors()
{
    static const QList<QColor> colors = {QColor(0xFF, 0x3B, 0x30), QColor(0xFF, 0xCC, 0x00), QColor(0x34, 0xC7, 0x59),
                                         QColor(0x00, 0x7A, 0xFF), QColor(Qt::black),        QColor(Qt::white)};
    return colors;
}

QIcon swatch(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::gray, 1));
    painter.setBrush(color);
    // The circle spans 1.5 to 14.5, so the 1-pixel grey outline ends at 15, inside the 16-pixel
    // pixmap. The outline keeps white and black visible on a background of the same colour.
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return QIcon(pixmap);
}
} // namespace

VeskRecordingAnnotationToolPanel::VeskRecordingAnnotationToolPanel(VSKAnnotationToolPicker* picker, QWidget* parent)
    : QWidget(parent), m_picker(picker)
{
    setObjectName(QStringLiteral("recordingAnnotationToolPanel"));
    // Leaves the corners outside the rounded background of paintEvent see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 0);
    m_row = new QWidget(this);
    outer->addWidget(m_row);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    for (const ToolSegment& segment : toolSegments) {
        auto* button = new QToolButton(m_row);
        button->setObjectName(QStringLiteral("tool%1").arg(segment.tool));
        button->setCheckable(true);
        button->setAutoRaise(true);
        const QString name = tr(segment.name);
        button->setToolTip(name);
        button->setText(name);
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(segment.icon)));
        // A theme without the icon gives a null icon, and the button then shows its name instead
        // of staying blank.
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        m_tools->addButton(button, segment.tool);
        row->addWidget(button);
        m_segments << button;
    }
    // idClicked comes from clicks and not from setChecked, so updateControls can check a button
    // without writing back to the picker.
    connect(m_tools, &QButtonGroup::idClicked, this, [this](int tool) {
        if (m_picker)
            m_picker->setCurrentTool(tool);
    });

    auto* color = new QToolButton(m_row);
    color->setObjectName(QStringLiteral("strokeColor"));
    color->setToolTip(tr("Color"));
    color->setAutoRaise(true);
    color->setPopupMode(QToolButton::InstantPopup);
    m_colorMenu = new QMenu(color);
    m_colorMenu->setObjectName(QStringLiteral("strokeColorPopover"));
    for (const QColor& c : strokeColors()) {
        QAction* action = m_colorMenu->addAction(swatch(c), c.name());
        // The captures are copies, because the loop's reference is gone by the time the action
        // fires. The button pointer stays valid, since the menu that owns the action is the
        // button's child.
        connect(action, &QAction::triggered, this, [color, c] {
            UserDefaults::standard().setData(Graphic::colorKey, ArchivedColor::archive(c, QStringLiteral("deviceRGB")));
            color->setIcon(swatch(c));
        });
    }
    color->setMenu(m_colorMenu);
    color->setIcon(swatch(Graphic::defaultColor()));
    row->addWidget(color);
    m_segments << color;

    m_fade = new QToolButton(m_row);
    m_fade->setObjectName(QStringLiteral("fadesAfter"));
    m_fade->setAutoRaise(true);
    connect(m_fade, &QToolButton::clicked, this, [this] {
        UserDefaults& defaults = UserDefaults::standard();
        // Steps 0 to 1, 1 to 2 and 2 back to 0.
        defaults.setInteger(FadeOutTimeKey, (defaults.integerForKey(FadeOutTimeKey) + 1) % 3);
        updateFadeButton();
    });
    row->addWidget(m_fade);
    m_segments << m_fade;
    // Has to follow the creation of m_fade, which it uses without a check.
    updateFadeButton();
    updateControls();
}

void VeskRecordingAnnotationToolPanel::updateFadeButton()
{
    const qint64 setting = UserDefaults::standard().integerForKey(FadeOutTimeKey);
    m_fade->setText(setting == 0 ? tr("1s") : setting == 1 ? tr("4s") : tr("∞"));
    // The tooltip reuses the text set just before, so the order matters: setting 1 shows "4s" and
    // then "Drawings fade after 4s".
    m_fade->setToolTip(setting == 2 ? tr("Drawings stay") : tr("Drawings fade after %1").arg(m_fade->text()));
}

void VeskRecordingAnnotationToolPanel::hideColorPopover()
{
    if (m_colorMenu)
        m_colorMenu->hide();
}

int VeskRecordingAnnotationToolPanel::pickerFittingWidth() const
{
    // Measures the inner row alone, without the 10-point margins that the outer layout adds at the
    // left and right.
    return m_row->sizeHint().width();
}

void VeskRecordingAnnotationToolPanel::updateControls()
{
    // Without a picker, tool 0 counts as the current one. A number that has no button also ends at
    // the first segment.
    const int tool = m_picker ? m_picker->currentTool() : 0;
    if (QAbstractButton* button = m_tools->button(tool))
        button->setChecked(true);
    else if (QAbstractButton* first = m_tools->button(0))
        first->setChecked(true); // nothing selected: the first segment
}

void VeskRecordingAnnotationToolPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Zovodazarize::isDarkMode();
    QPainterPath path;
    // Inset by half the 0.5-wide border pen, so that the outline isn't cut off at the widget's
    // edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), CornerRadius, CornerRadius);
    painter.fillPath(path, dark ? QColor(40, 40, 40, 235) : QColor(246, 246, 246, 235));
    QColor border = palette().color(QPalette::Mid);
    border.setAlphaF(0.5);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}
