/*
 * Builds the indicator's button and optional time label, places them and hands a click on to the
 * stored action. Whether there is a label is decided once, in the constructor; afterwards the
 * label pointer tells the layout and the text update which form the view has. The first time text
 * enables the button, and with it the hit test.
 */
#include "shell/VeskStatusRecordingView.h"

#include "foundation/VeskPreferences.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <cmath>

VeskStatusRecordingView::VeskStatusRecordingView(int barThickness, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VeskStatusRecordingView"));
    m_mainButton = new QToolButton(this);
    m_mainButton->setObjectName(QStringLiteral("Recording-In-Progress"));
    m_mainButton->setIcon(indicatorIcon());
    m_mainButton->setIconSize(QSize(ButtonSize, ButtonSize));
    m_mainButton->setAutoRaise(true);
    m_mainButton->setEnabled(false);
    m_mainButton->setToolTip(tr("Finish recording"));
    connect(m_mainButton, &QToolButton::clicked, this, &VeskStatusRecordingView::mainButtonAction);

    if (VeskPreferences::shouldShowTimerInMenubar()) {
        m_recordingTimer = new QLabel(this);
        m_recordingTimer->setObjectName(QStringLiteral("recordingTimer"));
        QFont font = m_recordingTimer->font();
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        m_recordingTimer->setFont(font);
        m_recordingTimer->setAutoFillBackground(false);
    }
    // With the label the width is 58: the button's left edge at 42 plus its 16 pixels.
    const int width = m_recordingTimer ? WidthWithTimer : ButtonSize;
    setFixedSize(width, std::max(ButtonSize, barThickness));
    // Qt holds back the resize event of a widget not yet shown, so the children are placed here as
    // well.
    layoutSubviews();
}

VeskStatusRecordingView::~VeskStatusRecordingView() = default;

QIcon VeskStatusRecordingView::indicatorIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xe5, 0x39, 0x35), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe5, 0x39, 0x35));
    painter.drawRoundedRect(QRectF(10, 10, 12, 12), 2, 2);
    painter.end();
    return QIcon(pixmap);
}

void VeskStatusRecordingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void VeskStatusRecordingView::layoutSubviews()
{
    // Centres the row, rounding down: a height of 25 gives 4.5 and so 4.
    const int y = std::max(0, int(std::floor((height() - ButtonSize) / 2.0)));
    if (m_recordingTimer)
        m_recordingTimer->setGeometry(0, y, TimerWidth, ButtonSize);
    m_mainButton->setGeometry(m_recordingTimer ? TimerButtonX : 0, y, ButtonSize, ButtonSize);
}

void VeskStatusRecordingView::setupRecordingTimeViewWithValue(const std::optional<QString>& value)
{
    if (!value)
        return;
    m_mainButton->setEnabled(true);
    m_lastTimerValue = value;
    if (m_recordingTimer)
        m_recordingTimer->setText(*value);
}

bool VeskStatusRecordingView::isActionButtonHitAtPoint(const QPoint& point) const
{
    if (!m_mainButton->isEnabled())
        return false;
    // The button's geometry is in this view's coordinates and the point in the parent's, so the
    // corner is mapped first.
    const QRect frame(mapToParent(m_mainButton->geometry().topLeft()), m_mainButton->size());
    return frame.contains(point);
}

void VeskStatusRecordingView::setIsEnabled(bool enabled)
{
    m_isEnabled = enabled;
    // Only mouse delivery changes; the button keeps its own enabled state, which the hit test
    // reads.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void VeskStatusRecordingView::mainButtonAction()
{
    if (QThread::currentThread() != thread()) {
        // Queued to the widget's own thread, so the action never runs on the caller's.
        QMetaObject::invokeMethod(this, &VeskStatusRecordingView::mainButtonAction, Qt::QueuedConnection);
        return;
    }
    if (m_mainAction)
        m_mainAction();
}
