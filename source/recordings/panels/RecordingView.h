#pragma once

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QAbstractAnimation;
class QHBoxLayout;
class QLabel;
class VeskHoverButton;

// The control strip of the floating recording control panel: one row with the
// main start/stop button (the rounded background, its glyph and title on it),
// pause, restart, resume, drawing and notes buttons. The title reads "Start"
// before a recording, the running time during it and "Finish" at the plan's
// limit. The strip turns each state change into visibility, enabled flags,
// colours, images, the main button's width and a short animation. The panel
// (VeskRecordingControlPanel) is its only subclass. Main thread only.
class RecordingView : public QWidget
{
    Q_OBJECT

public:
    enum RecordingState : int
    {
        RecordingStateIdle = 0,
        RecordingStateReady = 1,
        RecordingStateRecording = 2,
        RecordingStatePaused = 3,
        RecordingStateStopped = 4,
        RecordingStateLimitReached = 5,
    };

    static constexpr int MainButtonWidth = 82;
    static constexpr int PausedMainButtonWidth = 36;
    static constexpr int LimitMainButtonWidth = 88;
    static constexpr qreal BackgroundCornerRadius = 12;
    static constexpr qreal DimmedAlpha = 0.5;
    static constexpr int TransitionMs = 250;

    explicit RecordingView(QWidget* parent = nullptr);
    ~RecordingView() override;

    int recordingState() const { return m_recordingState; }
    virtual void setRecordingState(int state);

    bool isAnnotationAvailable() const { return m_isAnnotationAvailable; }
    void setIsAnnotationAvailable(bool available);
    bool isUserInteractionEnabled() const { return m_isUserInteractionEnabled; }
    void setIsUserInteractionEnabled(bool enabled);

    // The strip's alpha (1.0, or 0.5 while dimmed).
    qreal stripAlpha() const;

    // The controls.
    QLabel* stopImageView() const { return m_stopImageView; }
    QImage notesImage() const { return m_notesImage; }
    QImage annotateImage() const { return m_annotateImage; }
    VeskHoverButton* annotateButton() const { return m_annotateButton; }
    VeskHoverButton* startStopButton() const { return m_startStopButton; }
    // The main button's width (its width constraint).
    int startStopButtonWidth() const { return m_startStopButtonWidth; }
    VeskHoverButton* pauseButton() const { return m_pauseButton; }
    VeskHoverButton* restartButton() const { return m_restartButton; }
    VeskHoverButton* resumeButton() const { return m_resumeButton; }
    VeskHoverButton* notesButton() const { return m_notesButton; }
    QWidget* recordingBackgroundView() const { return m_recordingBackgroundView; }
    QWidget* resumeBackgroundView() const { return m_resumeBackgroundView; }
    QLabel* recordingImageView() const { return m_recordingImageView; }
    QLabel* recordingTitle() const { return m_recordingTitle; }
    // The row that arranges all controls.
    QWidget* stackView() const { return m_stackView; }
    QHBoxLayout* stackLayout() const { return m_stackLayout; }

    // The name of the image an image view or button shows ("" for none).
    static QString imageName(const QImage& image);
    // Whether the last state change ran as an animation.
    bool lastChangeAnimated() const { return m_lastChangeAnimated; }
    // The background's colour animation into the limit state while it runs.
    QAbstractAnimation* backgroundColorAnimation() const { return m_backgroundColorAnimation; }
    // The background's colour now (invalid: clear).
    QColor recordingBackgroundColor() const;
    // The stop glyph's picture and tint.
    QImage stopGlyph() const { return m_stopGlyph; }
    QColor stopGlyphTint() const { return m_stopGlyphTint; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The strip's own state change (the panel overrides setRecordingState
    // and calls this).
    void applyRecordingState(int state);
    void applyUserInteraction();
    void setStartStopButtonWidth(int width);

    QWidget* m_stackView = nullptr;
    QHBoxLayout* m_stackLayout = nullptr;

private:
    void layoutForState(int state);
    void finishStateChange(int state, bool enteringLimit);
    void showGlyphFor(int state);
    void setStopGlyph(const QImage& image, const QColor& tint);
    void setBackgroundColor(const QColor& colour);
    void ignoreMultipleClicks(VeskHoverButton* button);

    int m_recordingState = RecordingStateIdle;
    QLabel* m_stopImageView = nullptr;
    QImage m_stopGlyph;
    QColor m_stopGlyphTint;
    QImage m_notesImage;
    QImage m_annotateImage;
    VeskHoverButton* m_annotateButton = nullptr;
    VeskHoverButton* m_startStopButton = nullptr;
    int m_startStopButtonWidth = MainButtonWidth;
    VeskHoverButton* m_pauseButton = nullptr;
    VeskHoverButton* m_restartButton = nullptr;
    VeskHoverButton* m_resumeButton = nullptr;
    VeskHoverButton* m_notesButton = nullptr;
    QWidget* m_recordingBackgroundView = nullptr;
    QWidget* m_resumeBackgroundView = nullptr;
    bool m_isAnnotationAvailable = true;
    bool m_isUserInteractionEnabled = true;
    QLabel* m_recordingImageView = nullptr;
    QLabel* m_recordingTitle = nullptr;
    bool m_lastChangeAnimated = false;
    QPointer<QVariantAnimation> m_stateAnimation;
    QPointer<QVariantAnimation> m_backgroundColorAnimation;
    quint64 m_changeGeneration = 0;
};
