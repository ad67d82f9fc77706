#pragma once

#include "drops/VSKDrop.h"
#include "foundation/PlatformError.h"
#include "video/VeskTimeRange.h"
#include "video/VideoEditorFactory.h"
#include "video/ui/VeskEditButtonsControl.h"
#include "video/ui/VeskPlaybackButtonsControl.h"
#include "video/ui/VeskTerminalsControlDelegate.h"
#include "video/ui/VeskVideoViewControl.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "video/ui/VeskTerminalsControl.h"
#include "video/ui/VeskTimeLabel.h"
#include <QAbstractButton>

// The trim-and-cut editor of a video or audio drop. It plays the drop's movie,
// lets the user select a part of it with two terminals, and keeps (crop) or
// removes (cut) the selection with a trim job on the current source file; the
// job's output becomes the new source and is played in its place. Edits
// accumulate. Save uploads the current source into the same drop and, once
// that upload succeeded, puts it in place of the drop's cached file. Progress
// is announced with the VideoEdit notifications.
//
// A host (the drop viewer, through VideoEditor) embeds the editor as a widget, calls
// setCustomAnnotationURLWithUrl with the drop's local file, forwards its Save
// actions to saveTapped, and reads annotationURL for the file to keep.
// Times are integer milliseconds.
class VideoEditWorkFolder;

class VeskVideoEditController : public QWidget,
                                public VideoEditor,
                                public VeskVideoPlaybackDelegate,
                                public VeskTerminalsControlDelegate,
                                public VeskEditButtonsDelegate,
                                public VeskVideoViewDelegate
{
    Q_OBJECT

public:
    // Runs one trim or cut of the input: fromTime is [0, left terminal],
    // toTime [right terminal, clip end]; the completion gets the output file or
    // an empty URL, once, on any thread.
    using TrimCutRunner = std::function<void(const QUrl& input, VeskTimeRange fromTime, VeskTimeRange toTime,
                                             bool isCut, std::function<void(const QUrl&)> completion)>;

    explicit VeskVideoEditController(const VSKDropRef& drop, QWidget* parent = nullptr);
    ~VeskVideoEditController() override;

    VeskTerminalsControl* terminalsControl() const { return m_terminalsControl; }
    VeskPlaybackButtonsControl* playbackButtonsControl() const { return m_playbackButtonsControl; }
    VeskEditButtonsControl* editButtonsControl() const { return m_editButtonsControl; }
    VeskVideoViewControl* videoViewControl() const { return m_videoViewControl; }
    VeskTimeLabel* timeLabel() const { return m_timeLabel; }
    QAbstractButton* stopButton() const { return m_stopButton; }
    VSKDropRef drop() const { return m_drop; }

    QWidget* editorWidget() override { return this; }
    QUrl annotationURL() const override { return m_annotationURL; }
    void setAnnotationURL(const QUrl& url) { m_annotationURL = url; }
    // The file the editor shows, trims and saves in place of the drop's own
    // (an earlier version of it): the player loads it.
    void setCustomAnnotationURLWithUrl(const QUrl& url) override;
    qint64 clipDuration() const override { return m_clipDuration; }
    // Stores the duration at timescale 1000 (rounding half away from zero) and
    // resets the terminals to the ends of the clip.
    void setClipDuration(qint64 value, qint64 timescale = 1000);

    // The editor's own folder of edit results (0700, removed with the editor
    // once no save still uploads from it); empty when it could not be made.
    QString workFolder() const;

    // Replaces how edits run (the trim job by default).
    void setTrimCutRunner(TrimCutRunner runner) { m_runner = std::move(runner); }

    // ---- Edit actions
    void performTrim();
    void performCut();

    // ---- Saving
    // Uploads the current source into the drop: the output of the last Crop
    // or Cut, an earlier version given to the editor, else the drop's file.
    void saveTapped(bool copyContent = false) override;
    void updateDropWithMovie(const QUrl& movie, bool copyContent);

    // ---- Playback
    void startPlayback() override;
    void pausePlayback() override;
    void stopPlayback() override;
    void seekPlayer(qint64 time);
    void refreshAfterTerminalMove(qint64 time);
    void playbackProgressed(qint64 time);
    void reloadAfterEdit();
    // The timeline's pictures of the movie being edited.
    void showFramePictures();

    // ---- Delegate answers
    void playbackBegan() override;
    void playbackPaused() override;
    void playbackEnded() override;
    void viewDidReadyToPlayWithItem(qint64 duration) override;
    void leftTerminalWasDraggedTo(const QPointF& point, qint64 time) override;
    void rightTerminalWasDraggedTo(const QPointF& point, qint64 time) override;
    void playheadDraggedToTime(qint64 time) override;
    void hoveredOverCrop() override;
    void hoveredOverCut() override;
    void hoverStopped() override;

    // The terminals' times (zero without the control).
    qint64 leftTime() const;
    qint64 rightTime() const;

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildInterface();
    void viewDidLoad();
    void layoutTrack();
    void runEdit(bool isCut);
    void finishEdit(const QUrl& output, bool isCut);
    void saveMovie(const QUrl& movie, bool copyContent);
    static void uploadFinished(bool success, const VSKDropRef& drop, const QUrl& movie,
                               const std::optional<PlatformError>& error);
    void setPlayHeadVisible(bool visible);

    QPointer<VeskTerminalsControl> m_terminalsControl;
    QPointer<VeskPlaybackButtonsControl> m_playbackButtonsControl;
    QPointer<VeskEditButtonsControl> m_editButtonsControl;
    QPointer<VeskVideoViewControl> m_videoViewControl;
    QPointer<VeskTimeLabel> m_timeLabel;
    QPointer<QAbstractButton> m_stopButton;
    QPointer<QWidget> m_trackArea;
    QPointer<QWidget> m_container;
    VSKDropRef m_drop;
    std::shared_ptr<VideoEditWorkFolder> m_workFolder;
    QUrl m_annotationURL;
    qint64 m_clipDuration = 0;
    TrimCutRunner m_runner;
};
