#include "video/ui/VeskVideoEditController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "foundation/ui/cells/VeskDefaultButtonCell.h"
#include "foundation/ui/controls/GlowingNSView.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"
#include "video/VeskMediaInfo.h"
#include "video/VeskRecoveryCopy.h"
#include "video/VeskTrimVideoJobManager.h"
#include "video/VideoEdit.h"
#include "video/VideoEditWorkFolder.h"
#include "video/ui/VeskAVPlayer.h"
#include "video/ui/VeskPreviewerView.h"
#include "video/ui/VeskTerminalsControl.h"
#include "video/ui/VeskTimeLabel.h"
#include "video/ui/VeskVideoView.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString editErrorText = QStringLiteral(
    "Your edits could not be performed at this time. If this problem persists, please contact support.");

QVariant dropObject(const VSKDropRef& drop)
{
    return QVariant::fromValue(drop);
}

// The trim job, one manager per edit, writing into the editor's own folder.
VeskVideoEditController::TrimCutRunner trimJobRunner(const std::shared_ptr<VideoEditWorkFolder>& folder)
{
    const QString output = folder ? folder->path() : QString();
    return [output](const QUrl& input, VeskTimeRange fromTime, VeskTimeRange toTime, bool isCut,
                    std::function<void(const QUrl&)> completion) {
        VeskTrimVideoJobManager manager;
        manager.processVideo(
            input, fromTime, toTime, isCut, [completion](const QUrl& result) { completion(result); }, output);
    };
}

QToolButton* toolButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setMinimumSize(32, 28);
    return button;
}

VeskButton* styledButton(const QString& name, const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new VeskButton(text, parent);
    button->setCell(std::make_unique<VeskDefaultButtonCell>());
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setMinimumSize(72, 28);
    return button;
}

} // namespace

VeskVideoEditController::VeskVideoEditController(const VSKDropRef& drop, QWidget* parent)
    : QWidget(parent), m_drop(drop),
      m_workFolder(VideoEditWorkFolder::create(drop ? (drop->uuid().isEmpty() ? drop->slug() : drop->uuid())
                                                    : QString())),
      m_runner(trimJobRunner(m_workFolder))
{
    setObjectName(QStringLiteral("VeskVideoEditController"));
    if (m_drop && m_drop->isHLSStream())
        m_drop->setName(URLs::replaceExtensionWithMP4(m_drop->name()));
    m_annotationURL = QUrl();
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);

    // Edits go to this editor's own, fresh folder: no other editor's result is found there.
    buildInterface();
    viewDidLoad();
}

QString VeskVideoEditController::workFolder() const
{
    return m_workFolder ? m_workFolder->path() : QString();
}

VeskVideoEditController::~VeskVideoEditController()
{
    if (m_videoViewControl)
        m_videoViewControl->tearDown();
}

void VeskVideoEditController::buildInterface()
{
    auto* stage = new QWidget(this);
    stage->setObjectName(QStringLiteral("stage"));
    auto* stageLayout = new QGridLayout(stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    auto* videoView = new VeskVideoView(stage);
    auto* previewer = new VeskPreviewerView(stage);
    stageLayout->addWidget(videoView, 0, 0);
    stageLayout->addWidget(previewer, 0, 0);
    previewer->setVisible(false);

    m_trackArea = new QWidget(this);
    m_trackArea->setObjectName(QStringLiteral("trackArea"));
    m_trackArea->setFixedHeight(66);
    m_trackArea->setMinimumWidth(200);
    m_container = new QWidget(m_trackArea);
    m_container->setObjectName(QStringLiteral("containerView"));
    auto* timeline = new VeskTerminalTimeline(m_trackArea);
    auto* leftShadow = new GlowingNSView(m_trackArea);
    auto* middleShadow = new GlowingNSView(m_trackArea);
    auto* rightShadow = new GlowingNSView(m_trackArea);
    leftShadow->setObjectName(QStringLiteral("lTimelineShadow"));
    middleShadow->setObjectName(QStringLiteral("middleTimelineShadow"));
    rightShadow->setObjectName(QStringLiteral("rTimelineShadow"));
    for (GlowingNSView* shadow : {leftShadow, middleShadow, rightShadow})
        shadow->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* playHead = new QLabel(m_trackArea);
    playHead->setObjectName(QStringLiteral("playHead"));
    playHead->setAutoFillBackground(true);
    QPalette headColours = playHead->palette();
    headColours.setColor(QPalette::Window, QColor(255, 255, 255));
    playHead->setPalette(headColours);
    playHead->setGeometry(0, 14, 3, 52);
    playHead->setAttribute(Qt::WA_TransparentForMouseEvents);
    playHead->hide();
    auto* leftTerminal = new VeskTerminal(m_trackArea);
    auto* rightTerminal = new VeskTerminal(m_trackArea);
    leftTerminal->setObjectName(QStringLiteral("lTerminal"));
    rightTerminal->setObjectName(QStringLiteral("rTerminal"));
    leftTerminal->move(0, 18);
    rightTerminal->move(0, 18);
    for (VeskTerminal* terminal : {leftTerminal, rightTerminal}) {
        auto* label = new VeskTimeLabel(m_trackArea);
        label->setObjectName(terminal->objectName() + QStringLiteral("TimeLabel"));
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.8);
        label->setFont(small);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        terminal->setTimeLabel(label);
        terminal->raise();
    }

    auto* terminals = new VeskTerminalsControl(this);
    terminals->setContainerView(m_container);
    terminals->setTimeline(timeline);
    terminals->setLTimelineShadow(leftShadow);
    terminals->setMiddleTimelineShadow(middleShadow);
    terminals->setRTimelineShadow(rightShadow);
    terminals->setPlayHead(playHead);
    terminals->setLTerminal(leftTerminal);
    terminals->setRTerminal(rightTerminal);
    terminals->setDelegate(this);
    m_terminalsControl = terminals;
    m_trackArea->installEventFilter(this);

    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    auto* play = toolButton(QStringLiteral("playButton"), QStringLiteral("\u25B6"), tr("Play"), controls);
    auto* pause =
        toolButton(QStringLiteral("pauseButton"), QStringLiteral("\u275A\u275A"), tr("Pause"), controls);
    m_stopButton = toolButton(QStringLiteral("stopButton"), QStringLiteral("\u25A0"), tr("Stop"), controls);
    m_timeLabel = new VeskTimeLabel(controls);
    // The application's own buttons, readable on the black stage in light and
    // dark appearance: crop is the main action.
    // Crop and cut share a group of their own width, so that crop alone (an
    // .mp3 has no cut) stands in its middle.
    auto* editGroup = new QWidget(controls);
    editGroup->setObjectName(QStringLiteral("editButtons"));
    auto* editRow = new QHBoxLayout(editGroup);
    editRow->setContentsMargins(0, 0, 0, 0);
    auto* crop = styledButton(QStringLiteral("cropButton"), tr("Crop"), tr("Keep the selection"), editGroup);
    VeskButtonStyleHelper::setVeskPrimaryStyle(crop);
    auto* cut = styledButton(QStringLiteral("cutButton"), tr("Cut"), tr("Remove the selection"), editGroup);
    VeskButtonStyleHelper::setVeskSecondaryStyle(cut);
    editRow->addStretch(1);
    editRow->addWidget(crop);
    editRow->addWidget(cut);
    editRow->addStretch(1);
    editGroup->setFixedWidth(editRow->sizeHint().width());
    row->addWidget(play);
    row->addWidget(pause);
    row->addWidget(m_stopButton);
    row->addWidget(m_timeLabel);
    row->addStretch(1);
    row->addWidget(editGroup);
    pause->hide();

    auto* playback = new VeskPlaybackButtonsControl(this);
    playback->setPlayButton(play);
    playback->setPauseButton(pause);
    playback->setPlaybackDelegate(this);
    connect(play, &QAbstractButton::clicked, playback, &VeskPlaybackButtonsControl::playButtonTouched);
    connect(pause, &QAbstractButton::clicked, playback, &VeskPlaybackButtonsControl::pauseButtonTouched);
    connect(m_stopButton, &QAbstractButton::clicked, playback,
            &VeskPlaybackButtonsControl::stopButtonTouched);
    m_playbackButtonsControl = playback;

    auto* edits = new VeskEditButtonsControl(this);
    edits->setCropButton(crop);
    edits->setTrimButton(cut);
    edits->setDelegate(this);
    connect(crop, &QAbstractButton::clicked, this, &VeskVideoEditController::performTrim);
    connect(cut, &QAbstractButton::clicked, this, &VeskVideoEditController::performCut);
    m_editButtonsControl = edits;

    auto* video = new VeskVideoViewControl(this);
    video->setVideoView(videoView);
    video->setPreviewerView(previewer);
    video->setVideoViewDelegate(this);
    m_videoViewControl = video;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stage, 1);
    layout->addWidget(m_trackArea);
    layout->addWidget(controls);
    resize(640, 480);
}

void VeskVideoEditController::setCustomAnnotationURLWithUrl(const QUrl& url)
{
    m_annotationURL = url;
    const QUrl own = m_drop ? m_drop->localURL() : QUrl();
    if (!m_videoViewControl || url.isEmpty() || QFileInfo(url.toLocalFile()) == QFileInfo(own.toLocalFile()))
        return;
    m_videoViewControl->setVideoURL(url);
    m_videoViewControl->loadVideo();
}

void VeskVideoEditController::viewDidLoad()
{
    if (m_videoViewControl) {
        m_videoViewControl->setVideoURL(m_drop ? m_drop->localURL() : QUrl());
        m_videoViewControl->loadVideo();
    }
    if (!m_editButtonsControl)
        return;
    m_editButtonsControl->installTrackingAreas();
    if (m_drop && m_drop->name().contains(QStringLiteral(".mp3"))) {
        if (QAbstractButton* cut = m_editButtonsControl->trimButton()) {
            cut->setEnabled(false);
            VeskEditButtonsControl::setTransparent(cut, true);
            // Out of the group's layout too: crop takes the middle alone.
            cut->hide();
        }
    }
}

bool VeskVideoEditController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_trackArea && event->type() == QEvent::Resize)
        layoutTrack();
    return QWidget::eventFilter(watched, event);
}

void VeskVideoEditController::layoutTrack()
{
    if (!m_trackArea || !m_container || !m_terminalsControl)
        return;
    const QRect track(0, 18, m_trackArea->width(), 48);
    m_container->setGeometry(track);
    if (VeskTerminalTimeline* timeline = m_terminalsControl->timeline())
        timeline->setGeometry(track);
    // The terminals keep their times on a track of a new width.
    for (VeskTerminal* terminal : {m_terminalsControl->lTerminal(), m_terminalsControl->rTerminal()})
        if (terminal)
            terminal->setCenterX(m_terminalsControl->xPosition(terminal->timePosition(), QRectF(track)),
                                 terminal->lastLegalMousePointLoc());
    m_terminalsControl->layoutShadows();
}

void VeskVideoEditController::setClipDuration(qint64 value, qint64 timescale)
{
    if (timescale == 1000 || timescale <= 0) {
        m_clipDuration = value;
    } else {
        const double scaled = double(value) * 1000.0 / double(timescale);
        m_clipDuration = qint64(std::llround(scaled));
    }
    if (m_terminalsControl)
        m_terminalsControl->resetTerminals();
}

qint64 VeskVideoEditController::leftTime() const
{
    return m_terminalsControl && m_terminalsControl->lTerminal()
               ? m_terminalsControl->lTerminal()->timePosition()
               : 0;
}

qint64 VeskVideoEditController::rightTime() const
{
    return m_terminalsControl && m_terminalsControl->rTerminal()
               ? m_terminalsControl->rTerminal()->timePosition()
               : 0;
}

void VeskVideoEditController::setPlayHeadVisible(bool visible)
{
    if (m_terminalsControl && m_terminalsControl->playHead()) {
        m_terminalsControl->playHead()->setVisible(visible);
        if (visible)
            m_terminalsControl->playHead()->raise();
    }
}

// ---- Player

void VeskVideoEditController::showFramePictures()
{
    VeskTerminalTimeline* timeline = m_terminalsControl ? m_terminalsControl->timeline() : nullptr;
    const QUrl local = m_drop ? m_drop->localURL() : QUrl();
    const QUrl movie = m_annotationURL.isEmpty() ? local : m_annotationURL;
    if (!timeline || !movie.isLocalFile() || URLs::isAudioExtension(QFileInfo(movie.path()).suffix()))
        return;
    timeline->setSource(movie.toLocalFile(), m_clipDuration);
}

void VeskVideoEditController::viewDidReadyToPlayWithItem(qint64 duration)
{
    setClipDuration(qMax<qint64>(0, duration));
    showFramePictures();
    if (m_videoViewControl) {
        QPointer<VeskVideoEditController> self(this);
        m_videoViewControl->replacePeriodicTimeObserver(10, [self](qint64 time) {
            if (self)
                self->playbackProgressed(time);
        });
    }
    refreshAfterTerminalMove(0);
}

void VeskVideoEditController::seekPlayer(qint64 time)
{
    VeskAVPlayer* player = m_videoViewControl ? m_videoViewControl->avPlayer() : nullptr;
    if (!player)
        return;
    player->pause();
    // The newest time is always kept; a running seek goes on to it.
    player->chase(time);
}

void VeskVideoEditController::startPlayback()
{
    VeskAVPlayer* player = m_videoViewControl ? m_videoViewControl->avPlayer() : nullptr;
    const qint64 now = player ? player->position() : 0;
    if (rightTime() <= now)
        seekPlayer(leftTime());
    if (player)
        player->play();
    playbackBegan();
    if (m_videoViewControl && m_videoViewControl->previewerView())
        m_videoViewControl->previewerView()->setVisible(false);
}

void VeskVideoEditController::playbackBegan()
{
    if (m_playbackButtonsControl)
        m_playbackButtonsControl->showPlaying();
    setPlayHeadVisible(true);
}

void VeskVideoEditController::pausePlayback()
{
    if (m_videoViewControl && m_videoViewControl->avPlayer())
        m_videoViewControl->avPlayer()->pause();
    playbackPaused();
}

void VeskVideoEditController::playbackPaused()
{
    if (m_playbackButtonsControl)
        m_playbackButtonsControl->showPaused();
}

void VeskVideoEditController::playbackEnded()
{
    if (m_playbackButtonsControl)
        m_playbackButtonsControl->showPaused();
}

void VeskVideoEditController::stopPlayback()
{
    pausePlayback();
    seekPlayer(leftTime());
}

void VeskVideoEditController::hideEvent(QHideEvent* event)
{
    stopPlayback();
    QWidget::hideEvent(event);
}

void VeskVideoEditController::playbackProgressed(qint64 time)
{
    if (m_terminalsControl)
        m_terminalsControl->movePlayHead(time);
    if (m_timeLabel) {
        m_timeLabel->setDuration(m_clipDuration);
        m_timeLabel->updateText();
        m_timeLabel->setTime(time);
        m_timeLabel->updateText();
    }
    VeskAVPlayer* player = m_videoViewControl ? m_videoViewControl->avPlayer() : nullptr;
    if (time >= rightTime() && player && player->playbackState() == QMediaPlayer::PlayingState)
        pausePlayback();
}

void VeskVideoEditController::playheadDraggedToTime(qint64 time)
{
    pausePlayback();
    seekPlayer(time);
    setPlayHeadVisible(true);
}

void VeskVideoEditController::leftTerminalWasDraggedTo(const QPointF&, qint64 time)
{
    refreshAfterTerminalMove(time);
}

void VeskVideoEditController::rightTerminalWasDraggedTo(const QPointF&, qint64 time)
{
    refreshAfterTerminalMove(time);
}

void VeskVideoEditController::refreshAfterTerminalMove(qint64 time)
{
    stopPlayback();
    setPlayHeadVisible(false);
    seekPlayer(leftTime());
    if (m_videoViewControl)
        m_videoViewControl->showPreview(time);
    if (m_editButtonsControl)
        m_editButtonsControl->updateEnabled(double(m_clipDuration) / 1000.0,
                                            double(rightTime() - leftTime()) / 1000.0);
    if (m_timeLabel) {
        m_timeLabel->setDuration(m_clipDuration);
        m_timeLabel->updateText();
        m_timeLabel->setTime(time);
        m_timeLabel->updateText();
    }
}

void VeskVideoEditController::hoveredOverCrop()
{
    if (m_terminalsControl)
        m_terminalsControl->highlightForCrop();
}

void VeskVideoEditController::hoveredOverCut()
{
    if (m_terminalsControl)
        m_terminalsControl->highlightForCut();
}

void VeskVideoEditController::hoverStopped()
{
    if (m_terminalsControl)
        m_terminalsControl->clearHighlight();
}

// ---- Editing

void VeskVideoEditController::performTrim()
{
    // The whole clip selected: nothing to trim.
    if (leftTime() == 0 && m_clipDuration - rightTime() == 0)
        return;
    runEdit(false);
}

void VeskVideoEditController::performCut()
{
    runEdit(true);
}

void VeskVideoEditController::runEdit(bool isCut)
{
    if (!m_drop || m_drop->localURL().isEmpty()) {
        VeskNotification::notifyErrorWithTitle(QStringLiteral("Video edit error"), editErrorText);
        return;
    }
    NotificationCenter::defaultCenter().post(VideoEdit::UserRequestedTrimCut(), dropObject(m_drop));
    const QUrl input = m_annotationURL.isEmpty() ? m_drop->localURL() : m_annotationURL;
    const VeskTimeRange fromTime = VeskTimeRange::fromStartToEnd(0, leftTime());
    const VeskTimeRange toTime = VeskTimeRange::fromStartToEnd(rightTime(), m_clipDuration);
    Log::info(QStringLiteral("[videoedit] %1 of %2: selection %3 .. %4 ms of %5 ms")
                  .arg(isCut ? QStringLiteral("cut") : QStringLiteral("crop"), m_drop->name())
                  .arg(leftTime())
                  .arg(rightTime())
                  .arg(m_clipDuration));
    QPointer<VeskVideoEditController> self(this);
    const VSKDropRef drop = m_drop;
    m_runner(input, fromTime, toTime, isCut, [self, drop, isCut](const QUrl& output) {
        QMetaObject::invokeMethod(
            qApp,
            [self, drop, isCut, output] {
                if (self)
                    self->finishEdit(output, isCut);
                else
                    NotificationCenter::defaultCenter().post(VideoEdit::TrimCutCompleted(), dropObject(drop));
            },
            Qt::QueuedConnection);
    });
}

void VeskVideoEditController::finishEdit(const QUrl& output, bool isCut)
{
    if (output.isEmpty() || !QFileInfo(output.toLocalFile()).isFile()) {
        NotificationCenter::defaultCenter().post(VideoEdit::TrimCutCompleted(), dropObject(m_drop));
        return;
    }
    // The player plays the edited file itself: what is shown is what a save uploads.
    if (m_videoViewControl) {
        m_videoViewControl->setVideoURL(output);
        m_videoViewControl->loadVideo();
    }
    m_annotationURL = output;
    AnalyticsReporter::shared().trackEvent(isCut ? KivraConstants::TrackIdVideoEditCutPerformed
                                                 : KivraConstants::TrackIdVideoEditCropPerformed,
                                           {}, {});
    reloadAfterEdit();
    NotificationCenter::defaultCenter().post(VideoEdit::TrimCutCompleted(), dropObject(m_drop));
}

void VeskVideoEditController::reloadAfterEdit()
{
    const QUrl local = m_drop ? m_drop->localURL() : QUrl();
    if (!local.isEmpty() && !URLs::isAudioExtension(QFileInfo(local.path()).suffix())) {
        // The new source's own length; the reloaded player confirms it when ready.
        const QString source =
            m_annotationURL.isEmpty() ? local.toLocalFile() : m_annotationURL.toLocalFile();
        const auto info = VeskMediaInfo::read(source);
        setClipDuration(info ? info->durationMs : 0);
        showFramePictures();
        seekPlayer(0);
        if (m_videoViewControl)
            m_videoViewControl->showPreview(0);
    }
    if (m_terminalsControl)
        m_terminalsControl->resetTerminals();
    setPlayHeadVisible(true);
    refreshAfterTerminalMove(0);
    NotificationCenter::defaultCenter().post(VideoEdit::UserMadeEdit(), dropObject(m_drop));
}

// ---- Saving

void VeskVideoEditController::saveTapped(bool copyContent)
{
    if (m_annotationURL.isEmpty() && m_drop)
        m_annotationURL = m_drop->localURL();
    if (m_annotationURL.isEmpty()) {
        VeskNotification::notifyErrorWithTitle(QStringLiteral("Video annotation error"), editErrorText);
        return;
    }
    // The current source is saved as it is: terminals moved without Crop or
    // Cut select, they do not edit, so the drop's own file goes up unchanged.
    saveMovie(m_annotationURL, copyContent);
}

void VeskVideoEditController::saveMovie(const QUrl& movie, bool copyContent)
{
    const QString path = movie.toLocalFile();
    if (!VeskRecoveryCopy::isInRecoveryFolder(path)) {
        updateDropWithMovie(movie, copyContent);
        return;
    }
    if (!m_drop || m_drop->name().isEmpty())
        return;
    // Named by the drop's slug, as the Version History finds its copies.
    const QString suffix = QFileInfo(m_drop->name()).suffix();
    const QString copyName = m_drop->slug().isEmpty() ? m_drop->name()
                             : suffix.isEmpty()       ? m_drop->slug()
                                                      : m_drop->slug() + QLatin1Char('.') + suffix;
    QString destination;
    QString error;
    switch (VeskRecoveryCopy::copyIntoRecoveryFolder(path, copyName, &destination, &error)) {
    case VeskRecoveryCopy::Result::Copied:
        updateDropWithMovie(QUrl::fromLocalFile(destination), copyContent);
        break;
    case VeskRecoveryCopy::Result::NoName:
        break;
    case VeskRecoveryCopy::Result::Failed:
        Log::info(QStringLiteral("Error saving a older file version ") + error);
        break;
    }
}

void VeskVideoEditController::updateDropWithMovie(const QUrl& movie, bool copyContent)
{
    Log::info(QStringLiteral("Updating drop with movie at path: ") + movie.toString(QUrl::FullyEncoded));
    if (!m_drop) {
        Log::error(QStringLiteral("Tried to update nil drop in VeskVideoEditController.\nCanceling upload!"));
        NotificationCenter::defaultCenter().post(VideoEdit::VideoEditUploadFailed());
        return;
    }
    const VeskUploadRef upload = VeskUpload::uploadForDrop(m_drop);
    upload->setFileURL(movie);
    upload->setUploadActionType(4);
    // The editor's window tells how the save failed (VideoEditUploadFinished).
    upload->setFailureToldByWindow(true);
    if (copyContent)
        upload->setUploadInfo(
            {{VeskUpload::IgnoredPreferencesKey, QStringList{QStringLiteral("copyLinkToClipboard")}}});
    NotificationCenter::defaultCenter().post(VideoEdit::VideoEditUploadBegan(), dropObject(m_drop));
    const VSKDropRef drop = m_drop;
    // The result stays until its upload has ended, even when the editor closes before.
    VeskUploadController::sharedController().updateDropWithUpload(
        upload, true,
        [drop, movie, folder = m_workFolder](bool success, const std::optional<VSKError>& error) {
            uploadFinished(success, drop, movie, error ? error->error() : std::nullopt);
        });
}

void VeskVideoEditController::uploadFinished(bool success, const VSKDropRef& drop, const QUrl& movie,
                                             const std::optional<PlatformError>& error)
{
    if (success && drop) {
        const QUrl cache = drop->prepareCacheURL();
        const QString target = cache.toLocalFile();
        if (!target.isEmpty() && QFileInfo(movie.toLocalFile()) != QFileInfo(target)) {
            // The edited movie takes the cached file's place in one step.
            QFile source(movie.toLocalFile());
            QSaveFile replacement(target);
            QString failure;
            if (!source.open(QIODevice::ReadOnly))
                failure = source.errorString();
            else if (!replacement.open(QIODevice::WriteOnly))
                failure = replacement.errorString();
            else {
                while (!source.atEnd() && failure.isEmpty()) {
                    const QByteArray block = source.read(1 << 20);
                    if (block.isEmpty() && !source.atEnd())
                        failure = source.errorString();
                    else if (replacement.write(block) != block.size())
                        failure = replacement.errorString();
                }
                if (failure.isEmpty() && !replacement.commit())
                    failure = replacement.errorString();
            }
            if (!failure.isEmpty())
                Log::error(QStringLiteral("Failed to replace drop: ") + failure);
        }
    }
    NotificationCenter::defaultCenter().post(VideoEdit::VideoEditUploadFinished(), dropObject(drop),
                                             VideoEdit::finishedUserInfo(success, error));
}
