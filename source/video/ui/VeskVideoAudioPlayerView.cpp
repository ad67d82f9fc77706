/*
 * Plays one media URL in a video widget under a control bar that fades away when the pointer
 * rests. The bar's callbacks drive the player, and the end of the media is sent through the bar's
 * stop handling. Pointer moves, both the view's own and those caught by the event filter over the
 * bar, restart a countdown in pointerMoved; checkTimer runs it down and controlsViewHidden does
 * the fading. The player is created on first use, which configureView already causes during
 * construction.
 */
#include "video/ui/VeskVideoAudioPlayerView.h"

#include "video/ui/VeskPlayBackControlsControl.h"

#include "video/ui/VideoAudioOutput.h"
#include <QApplication>

#include <QAudioOutput>
#include <QGraphicsOpacityEffect>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVideoWidget>

VeskVideoAudioPlayerView::VeskVideoAudioPlayerView(const QUrl& mediaURL, QWidget* parent)
    : QWidget(parent), m_url(mediaURL)
{
    setObjectName(QStringLiteral("videoAudioPlayerView"));
    m_internalTimer.setInterval(1000);
    connect(&m_internalTimer, &QTimer::timeout, this, &VeskVideoAudioPlayerView::checkTimer);
    configureView();
}

VeskVideoAudioPlayerView::~VeskVideoAudioPlayerView()
{
    if (m_player) {
        // Disconnected first, so that stopping cannot report back into a view being destroyed. The
        // output is unset while the video widget, a child that QWidget's destructor deletes later,
        // still exists.
        m_player->disconnect(this);
        m_player->stop();
        m_player->setVideoOutput(nullptr);
    }
}

// Creates the player on the first call and returns the same one afterwards. When no audio output
// can be made, the player is used without one. pause() tests m_player itself, so it does not
// create a player just to pause it.
QMediaPlayer* VeskVideoAudioPlayerView::player()
{
    if (!m_player) {
        m_player = std::make_unique<QMediaPlayer>();
        m_audio = VideoAudioOutput::make();
        if (m_audio)
            m_player->setAudioOutput(m_audio.get());
        m_player->setSource(m_url);
    }
    return m_player.get();
}

void VeskVideoAudioPlayerView::configureView()
{
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgbF(0.12, 0.12, 0.12, 1));
    setPalette(colours);

    m_layerView = new QVideoWidget(this);
    m_layerView->setObjectName(QStringLiteral("layerView"));
    // Lets pointer moves and clicks over the picture reach this view, where they drive the
    // countdown.
    m_layerView->setAttribute(Qt::WA_TransparentForMouseEvents);
    player()->setVideoOutput(m_layerView.data());

    // Handled on a later turn of the main loop: the player finishes its own
    // handling of the end after it reports it, and a pause and seek made
    // inside the report start it playing to the end again, over and over.
    connect(
        player(), &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                didFinishPlayVideo();
        },
        Qt::QueuedConnection);

    m_controlsView = new VeskPlayBackControlsControl(player(), this);
    m_controlsView->didClickPlayPauseButton = [this](int state) { didClickPlayPauseButton(state); };
    m_controlsView->didClickStopButton = [this] { didClickStopButton(); };
    m_controlsView->setRemainingTime(m_controlsView->duration());
    // controlsViewHidden animates this effect and does nothing if the bar has none.
    auto* effect = new QGraphicsOpacityEffect(m_controlsView);
    effect->setOpacity(1.0);
    m_controlsView->setGraphicsEffect(effect);

    // The picture fills the view; the bar sits at the bottom, centred.
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_controlsView, 0, Qt::AlignHCenter | Qt::AlignBottom);
    layout->setContentsMargins(20, 20, 20, 8);
    // Keeps the picture beneath the bar, which shares the same parent.
    m_layerView->lower();

    // Without tracking, Qt sends moves only while a button is held, and the bar would not come
    // back on a plain move.
    setMouseTracking(true);
    trackPointerIn(m_controlsView);
}

// Children are looked up once, so this must run after the bar is built; widgets added to it later
// are not watched.
void VeskVideoAudioPlayerView::trackPointerIn(QWidget* widget)
{
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

void VeskVideoAudioPlayerView::pause()
{
    if (m_player)
        m_player->pause();
}

void VeskVideoAudioPlayerView::didFinishPlayVideo()
{
    // The end of play looks like a stop.
    if (m_controlsView)
        m_controlsView->stopButtonTapped(nullptr);
}

void VeskVideoAudioPlayerView::didClickPlayPauseButton(int state)
{
    // Only 1 and 0 act; other states leave the player as it is.
    if (state == 1)
        player()->play();
    else if (state == 0)
        player()->pause();
}

void VeskVideoAudioPlayerView::didClickStopButton()
{
    // Paused before rewinding, so the next play starts from the beginning.
    player()->pause();
    player()->setPosition(0);
}

void VeskVideoAudioPlayerView::checkTimer()
{
    // One tick a second: from 2 the first tick leaves 1, and the second reaches 0 and starts the
    // fade. The count is then set back for the next round.
    --m_countdownFrom;
    if (m_countdownFrom < 1) {
        controlsViewHidden(true);
        m_countdownFrom = 2;
        m_internalTimer.stop();
    }
}

void VeskVideoAudioPlayerView::controlsViewHidden(bool hide)
{
    if (!m_controlsView)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_controlsView->graphicsEffect());
    if (!effect)
        return;
    // An animation stopped early does not emit finished, so an interrupted fade-out cannot hide
    // the bar afterwards.
    if (m_fade)
        m_fade->stop();
    // A hidden widget is not painted, so the bar must be shown before it fades in; when fading out
    // it is hidden only at the end.
    if (!hide)
        m_controlsView->setHidden(false);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(hide ? 1000 : 300);
    // Starting from the present opacity avoids a jump when a fade is replaced halfway, for
    // instance at 0.4.
    fade->setStartValue(effect->opacity());
    fade->setEndValue(hide ? 0.0 : 1.0);
    // The effect may be deleted while the fade runs, so the handler checks a guarded pointer.
    QPointer<QGraphicsOpacityEffect> target(effect);
    connect(fade, &QPropertyAnimation::finished, this, [this, hide, target] {
        if (!m_controlsView || !target)
            return;
        m_controlsView->setHidden(hide);
        target->setOpacity(hide ? 0.0 : 1.0);
        m_internalTimer.stop();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void VeskVideoAudioPlayerView::pointerEntered()
{
    m_internalTimer.stop();
    m_countdownFrom = 2;
}

// Takes a position in this view's coordinates, as the comparison with the bar's geometry needs.
void VeskVideoAudioPlayerView::pointerMoved(const QPoint& position)
{
    m_internalTimer.stop();
    m_countdownFrom = 2;
    if (m_controlsView && m_controlsView->isHidden())
        controlsViewHidden(false);
    m_internalTimer.start();
    // Over the bar the timer just started is stopped again, so the controls stay while the pointer
    // rests on them.
    if (m_controlsView && m_controlsView->isVisible() && m_controlsView->geometry().contains(position)) {
        m_countdownFrom = 2;
        m_internalTimer.stop();
    }
}

void VeskVideoAudioPlayerView::pointerLeft()
{
    m_internalTimer.stop();
    // After a rest on the bar the timer is stopped with the count at 2, so leaving from there
    // gives about two seconds before the fade.
    m_internalTimer.start();
}

void VeskVideoAudioPlayerView::enterEvent(QEnterEvent* event)
{
    pointerEntered();
    QWidget::enterEvent(event);
}

void VeskVideoAudioPlayerView::leaveEvent(QEvent* event)
{
    pointerLeft();
    QWidget::leaveEvent(event);
}

void VeskVideoAudioPlayerView::mouseMoveEvent(QMouseEvent* event)
{
    pointerMoved(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void VeskVideoAudioPlayerView::mousePressEvent(QMouseEvent* event)
{
    // A click ends text editing in the window.
    if (QWidget* focus = QApplication::focusWidget(); focus && window()->isAncestorOf(focus))
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

bool VeskVideoAudioPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        // The filter is installed by trackPointerIn on widgets only, which makes this cast valid.
        auto* widget = static_cast<QWidget*>(watched);
        const auto* move = static_cast<QMouseEvent*>(event);
        // mapTo needs this view to be an ancestor of the widget, which holds for the bar and its
        // children.
        pointerMoved(widget->mapTo(this, move->position().toPoint()));
    }
    // The move is only observed and passed on, so the bar's own widgets still receive it.
    return QWidget::eventFilter(watched, event);
}
