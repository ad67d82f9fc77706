/*
 * Hosts the tool picker in a padded row and paints a translucent rounded plate behind it, choosing
 * the fill again at each paint.
 */
#include "recordings/panels/VeskRecordingAnnotationToolPanel.h"

#include "foundation/ui/style/Zovodazarize.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

QList<int> VeskRecordingAnnotationToolPanel::hiddenTools()
{
    // Text, crop, pixelate, both spotlights, emoji, text size, line size and the separator.
    return {6, 7, 8, 9, 10, 11, 13, 14, 15};
}

VeskRecordingAnnotationToolPanel::VeskRecordingAnnotationToolPanel(VSKAnnotationToolPicker* picker,
                                                                   QWidget* parent)
    : QWidget(parent), m_picker(picker)
{
    setObjectName(QStringLiteral("recordingAnnotationToolPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 0);
    // The layout makes the picker a child of this panel, so it is deleted with the panel. If it
    // goes earlier, the QPointer reads null and the methods below skip it.
    layout->addWidget(m_picker);
    m_picker->show();
}

void VeskRecordingAnnotationToolPanel::hideColorPopover()
{
    if (m_picker)
        m_picker->hideColorPopover();
}

int VeskRecordingAnnotationToolPanel::pickerFittingWidth() const
{
    return m_picker ? m_picker->sizeHint().width() : 0;
}

void VeskRecordingAnnotationToolPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Zovodazarize::isDarkMode();
    QPainterPath path;
    // The inset of 0.25 is half the 0.5 pen width, so the border stroke stays wholly inside the
    // widget instead of being cut at its edge.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), CornerRadius, CornerRadius);
    painter.fillPath(path, dark ? QColor(40, 40, 40, 235) : QColor(246, 246, 246, 235));
    QColor border = palette().color(QPalette::Mid);
    border.setAlphaF(0.5);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}
