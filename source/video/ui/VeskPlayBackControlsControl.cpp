/*
 * Builds a media control bar and keeps its buttons, slider and time labels in step with a media
 * player. The player's position signals move the slider and labels; a drag works the other way,
 * pausing the player, seeking with each move and resuming on release if playback was on. Play and
 * stop taps go to the owner's callbacks instead of the player. m_isPlaying remembers the wanted
 * state across the pauses a drag causes, and m_dragging keeps position reports from moving the
 * slider under the pointer.
 */
#include "video/ui/VeskPlayBackControlsControl.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/ui/controls/VeskSlider.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimeZone>
#include <QToolButton>

namespace {

QLabel* timeField(const QString& name, QWidget* parent)
{
    auto* field = new QLabel(QStringLiteral("00:00:00"), parent);
    field->setObjectName(name);
    // The fixed width keeps the row from shifting as the digits change.
    field->setFixedWidth(70);
    field->setAlignment(Qt::AlignCenter);
    QPalette colours = field->palette();
    colours.setColor(QPalette::WindowText, Qt::white);
    field->setPalette(colours);
    return field;
}

void track(const QString& name, const QObject* source)
{
    // The source is named by its class, as the analytics client names sources.
    AnalyticsReporter::shared().trackEvent(
        name, {}, source ? QString::fromLatin1(source->metaObject()->className()) : QString());
}

} // namespace

VeskPlayBackControlsControl::VeskPlayBackControlsControl(QMediaPlayer* player, QWidget* parent)
    : QWidget(parent), m_player(player)
{
    setObjectName(QStringLiteral("controlsView"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_playPauseButton = new QToolButton(this);
    m_playPauseButton->setObjectName(QStringLiteral("playPauseButton"));
    m_playPauseButton->setCheckable(true);
    m_playPauseButton->setAutoRaise(true);
    m_playPauseButton->setFixedSize(50, 50);
    m_playPauseButton->setIconSize(QSize(24, 24));
    m_playPauseButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    // toggled also fires for setChecked(), so the icon follows changes made in code. clicked does
    // not, so those changes never reach the owner's callback.
    connect(m_playPauseButton, &QToolButton::toggled, this, [this](bool on) {
        m_playPauseButton->setIcon(style()->standardIcon(on ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    });
    connect(m_playPauseButton, &QToolButton::clicked, this,
            &VeskPlayBackControlsControl::playPauseButtonTapped);

    m_stopButton = new QToolButton(this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setAutoRaise(true);
    m_stopButton->setFixedSize(50, 50);
    m_stopButton->setIconSize(QSize(24, 24));
    m_stopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    connect(m_stopButton, &QToolButton::clicked, this, [this] { stopButtonTapped(m_stopButton); });

    m_slider = new VeskSlider(this);
    m_slider->setObjectName(QStringLiteral("slider"));
    m_slider->setFixedSize(200, 19);
    m_slider->setMinimum(0);
    m_slider->setTracking(true);
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        m_dragging = true;
        if (m_player)
            m_player->pause();
    });
    connect(m_slider, &QSlider::sliderMoved, this, &VeskPlayBackControlsControl::sliderMovedTo);
    connect(m_slider, &QSlider::sliderReleased, this, &VeskPlayBackControlsControl::sliderReleased);
    // A click on the groove or a key moves the slider in one step.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        // Drags are left to the pressed, moved and released handlers above, which would otherwise
        // seek twice.
        if (action == QAbstractSlider::SliderMove || m_dragging)
            return;
        // actionTriggered is emitted before the slider's value is updated, so reading it waits for
        // the event loop. The step then runs through the same move and release code as a drag,
        // including the resume.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_player)
                    m_player->pause();
                sliderMovedTo(m_slider->value());
                sliderReleased();
            },
            Qt::QueuedConnection);
    });

    m_remainingTimeTextField = timeField(QStringLiteral("remainingTimeTextField"), this);
    m_currentTimeTextField = timeField(QStringLiteral("currentTimeTextField"), this);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setVerticalSpacing(0);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(m_playPauseButton);
    buttons->addWidget(m_stopButton);
    buttons->addStretch(1);
    layout->addLayout(buttons, 0, 0, 1, 3);
    layout->addWidget(m_currentTimeTextField, 1, 0);
    layout->addWidget(m_slider, 1, 1);
    layout->addWidget(m_remainingTimeTextField, 1, 2);

    if (m_player) {
        connect(m_player, &QMediaPlayer::durationChanged, this, &VeskPlayBackControlsControl::durationKnown);
        connect(m_player, &QMediaPlayer::positionChanged, this,
                &VeskPlayBackControlsControl::positionChanged);
        // A player handed over with its media already loaded may not signal its duration again, so
        // it is read once here.
        durationKnown(m_player->duration());
    }
}

void VeskPlayBackControlsControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The translucent background set in the constructor leaves the corners outside this path
    // clear.
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, Qt::black);
}

QString VeskPlayBackControlsControl::timeToString(qint64 milliseconds)
{
    // Drops the part below a second and formats the rest as a time of day; UTC keeps the local
    // offset out. 3725900 ms becomes 3725 s and reads "01:02:05".
    const qint64 seconds = milliseconds / 1000;
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString(QStringLiteral("HH:mm:ss"));
}

void VeskPlayBackControlsControl::setCurrentTime(qint64 time)
{
    // The field keeps the milliseconds while the label shows whole seconds.
    m_currentTime = time;
    m_currentTimeTextField->setText(timeToString(time));
}

void VeskPlayBackControlsControl::setRemainingTime(qint64 time)
{
    m_remainingTime = time;
    m_remainingTimeTextField->setText(timeToString(time));
}

void VeskPlayBackControlsControl::durationKnown(qint64 duration)
{
    m_duration = qMax<qint64>(0, duration);
    // The slider works in int, so a longer duration is capped at its largest value; m_duration
    // keeps the full one.
    m_slider->setMaximum(int(qMin<qint64>(m_duration, std::numeric_limits<int>::max())));
    // Away from the start, the remaining time is left to positionChanged(), which subtracts the
    // position.
    if (!m_player || m_player->position() == 0)
        setRemainingTime(m_duration);
}

void VeskPlayBackControlsControl::positionChanged(qint64 position)
{
    // During a drag sliderMovedTo() sets the labels, and the slider belongs to the pointer.
    if (m_dragging)
        return;
    setCurrentTime(position);
    // At 15000 ms of a 60000 ms clip, 45000 ms remain and the label reads "00:00:45".
    setRemainingTime(m_duration - position);
    // Blocking the signals keeps the player's own progress from looking like a slider change to
    // listeners; the slider still repaints.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(position));
}

void VeskPlayBackControlsControl::playPauseButtonTapped()
{
    if (!didClickPlayPauseButton)
        return;
    // The button has already toggled when clicked arrives, so checked means the user has just
    // asked to play.
    const int state = m_playPauseButton->isChecked() ? 1 : 0;
    didClickPlayPauseButton(state);
    m_isPlaying = state != 0;
    track(state == 1 ? KivraConstants::TrackIdVideoPlayButtonClicked
                     : KivraConstants::TrackIdVideoPauseButtonClicked,
          m_playPauseButton);
}

void VeskPlayBackControlsControl::stopButtonTapped(QObject* sender)
{
    // Unchecking brings the play icon back through toggled without calling the play/pause
    // callback. The bar is fully reset before the stop callback runs, so the owner finds it at
    // rest. The player itself is not touched here; the sender only names the source for tracking.
    m_playPauseButton->setChecked(false);
    m_isPlaying = false;
    {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(0);
    }
    setCurrentTime(0);
    setRemainingTime(m_duration);
    if (didClickStopButton)
        didClickStopButton();
    track(KivraConstants::TrackIdVideoStopButtonClicked, sender);
}

void VeskPlayBackControlsControl::sliderMovedTo(int value)
{
    if (!m_player)
        return;
    // Pauses the player but leaves m_isPlaying alone, so that sliderReleased() can tell whether to
    // resume.
    m_player->pause();
    m_player->setPosition(value);
    setCurrentTime(value);
    setRemainingTime(m_duration - value);
}

void VeskPlayBackControlsControl::sliderReleased()
{
    // Cleared before playback resumes, so the position reports that follow move the slider again.
    m_dragging = false;
    if (m_isPlaying && m_player) {
        // Makes the button show pause again; the player is started directly, as setChecked() does
        // not call the owner.
        m_playPauseButton->setChecked(true);
        m_player->play();
    }
}
