/*
 * Shows a recording in a row of fixed height, with its time and buttons to pause or resume and to
 * stop. The row keeps no recording state of its own: the time comes from the manager's timers and
 * the state from its recordingStateChanged signal. Clicks go to the control panel that the manager
 * returns, so the buttons change only when the manager reports a new state.
 */
#include "recordings/panels/DropsListRecordingView.h"

#include "foundation/GeometryText.h"
#include "platform/Log.h"

#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VeskRecordingTimers.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

DropsListRecordingView::DropsListRecordingView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dropsListRecordingView"));
    setAccessibleName(QStringLiteral("recordingView"));
    setFixedHeight(ViewHeight);

    auto* dot = new QLabel(QStringLiteral("\u25CF"), this);
    dot->setStyleSheet(QStringLiteral("color: #e5484d;"));
    auto* title = new QLabel(tr("Recording"), this);
    QFont font(Zovodazarize::defaultMediumFontName());
    font.setPixelSize(14);
    title->setFont(font);

    m_timeLabel = new QLabel(this);
    m_timeLabel->setObjectName(QStringLiteral("recordingTimeLabel"));
    m_timeLabel->setAccessibleName(QStringLiteral("recordingTime"));
    m_timeLabel->setFont(font);

    // Titled by the recording's state (updateForState).
    m_pauseButton = VeskButtonStyleHelper::defaultCellButton(QString(), this);
    m_pauseButton->setObjectName(QStringLiteral("recordingPauseButton"));
    VeskButtonStyleHelper::setVeskSecondaryStyle(m_pauseButton);
    m_stopButton = VeskButtonStyleHelper::defaultCellButton(tr("Stop"), this);
    m_stopButton->setObjectName(QStringLiteral("recordingStopButton"));
    VeskButtonStyleHelper::setVeskRedStyle(m_stopButton);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(8);
    layout->addWidget(dot);
    layout->addWidget(title);
    layout->addWidget(m_timeLabel);
    layout->addStretch(1);
    layout->addWidget(m_pauseButton);
    layout->addWidget(m_stopButton);

    RecordingViewManager& manager = RecordingViewManager::shared();
    // The next text comes only with a tick or a new start, so the label is filled at once; "0:00"
    // stands in when the manager has none.
    m_timeLabel->setText(manager.timerText().value_or(QStringLiteral("0:00")));
    connect(manager.recordingTimers(), &VeskRecordingTimers::timerTextChanged, m_timeLabel, &QLabel::setText);
    connect(&manager, &RecordingViewManager::recordingStateChanged, this,
            &DropsListRecordingView::updateForState);
    connect(m_pauseButton, &QPushButton::clicked, this, &DropsListRecordingView::pauseClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &DropsListRecordingView::stopClicked);
    // The signal reports later changes only. Without this call a row created during a recording
    // would have a pause button with no title.
    updateForState(manager.recordingState());
}

void DropsListRecordingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    logPlace();
}

// The timer is bound to this view, so the call is dropped if the view is deleted first; if it was
// merely hidden again, nothing is logged.
void DropsListRecordingView::logPlace()
{
    // Once laid out: where in its window the time and the buttons are.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        const auto place = [this](const QWidget* widget) {
            return GeometryText::fromRect(QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size()));
        };
        Log::info(
            QStringLiteral("[drops list] recording shown: time at %1, Pause button at %2, Stop button at "
                           "%3 in the window")
                .arg(place(m_timeLabel), place(m_pauseButton), place(m_stopButton)));
    });
}

void DropsListRecordingView::updateForState(int state)
{
    const bool paused = state == RecordingViewManager::Paused;
    const QString pauseTitle = paused ? tr("Resume") : tr("Pause");
    // Compared before the text is set, so that a state change that leaves the title as it is
    // writes no log line.
    if (pauseTitle != m_pauseButton->text())
        Log::info(
            QStringLiteral("[drops list] recording view: the pause button reads \"%1\"").arg(pauseTitle));
    m_pauseButton->setText(pauseTitle);
    // Pausing or resuming is possible in two states only, while Stop works in each state that
    // isUnderWay accepts.
    m_pauseButton->setEnabled(state == RecordingViewManager::Recording || paused);
    m_stopButton->setEnabled(RecordingViewManager::isUnderWay(state));
}

void DropsListRecordingView::pauseClicked()
{
    VeskRecordingControlPanel* panel = RecordingViewManager::shared().getRecordingView();
    if (!panel)
        return;
    // The manager's state decides, not the button's title, which is translated. Without a panel
    // the click does nothing.
    if (RecordingViewManager::shared().recordingState() == RecordingViewManager::Paused)
        panel->resumeButtonClicked();
    else
        panel->pauseButtonClicked();
}

void DropsListRecordingView::stopClicked()
{
    Log::info(QStringLiteral("[drops list] Stop clicked"));
    if (VeskRecordingControlPanel* panel = RecordingViewManager::shared().getRecordingView())
        panel->startStopButtonClicked();
}
