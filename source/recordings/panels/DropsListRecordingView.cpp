#include "recordings/panels/DropsListRecordingView.h"

#include "foundation/GeometryText.h"
#include "platform/Log.h"

#include "foundation/ui/VeskButtonStyleHelper.h"
#include "foundation/ui/Zovodazarize.h"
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

    m_pauseButton = new QPushButton(tr("Pause"), this);
    m_pauseButton->setObjectName(QStringLiteral("recordingPauseButton"));
    VeskButtonStyleHelper::setVeskSecondaryStyle(m_pauseButton);
    m_stopButton = new QPushButton(tr("Stop"), this);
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
    m_timeLabel->setText(manager.timerText().value_or(QStringLiteral("0:00")));
    connect(manager.recordingTimers(), &VeskRecordingTimers::timerTextChanged, m_timeLabel, &QLabel::setText);
    connect(&manager, &RecordingViewManager::recordingStateChanged, this,
            &DropsListRecordingView::updateForState);
    connect(m_pauseButton, &QPushButton::clicked, this, &DropsListRecordingView::pauseClicked);
    connect(m_stopButton, &QPushButton::clicked, this, &DropsListRecordingView::stopClicked);
    updateForState(manager.recordingState());
}

void DropsListRecordingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    logPlace();
}

void DropsListRecordingView::logPlace()
{
    // Once laid out: where in its window the time and the Stop button are.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        const QRect time(m_timeLabel->mapTo(window(), QPoint(0, 0)), m_timeLabel->size());
        const QRect stop(m_stopButton->mapTo(window(), QPoint(0, 0)), m_stopButton->size());
        Log::info(QStringLiteral("[drops list] recording shown: time at %1, Stop button at %2 in the window")
                      .arg(GeometryText::fromRect(time), GeometryText::fromRect(stop)));
    });
}

void DropsListRecordingView::updateForState(int state)
{
    const bool paused = state == RecordingViewManager::Paused;
    m_pauseButton->setText(paused ? tr("Resume") : tr("Pause"));
    m_pauseButton->setEnabled(state == RecordingViewManager::Recording || paused);
    m_stopButton->setEnabled(RecordingViewManager::isUnderWay(state));
}

void DropsListRecordingView::pauseClicked()
{
    VeskRecordingControlPanel* panel = RecordingViewManager::shared().getRecordingView();
    if (!panel)
        return;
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
