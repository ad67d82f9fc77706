/*
 * Shows the button row of a recording and reshapes it whenever the recording state changes. A
 * change first sets glyph, title and button access, then layoutForState decides what is shown and
 * the target width, and finishStateChange applies the final colours and images. Two kinds of
 * change are animated while the view is visible, and for them the last step waits until the
 * animation ends; others finish within the same call. The stored main button width, the animated
 * flag and a change counter link these steps, so their order matters.
 */
#include "recordings/panels/RecordingView.h"

#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/panels/RecordingPanelImages.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVariantAnimation>

namespace {

QColor named(const char* name)
{
    return AssetColors::colorNamed(QString::fromLatin1(name));
}

bool isReadyOrRecording(int state)
{
    return state == RecordingView::RecordingStateReady || state == RecordingView::RecordingStateRecording;
}

} // namespace

RecordingView::RecordingView(QWidget* parent) : QWidget(parent)
{
    m_stackView = new QWidget(this);
    m_stackView->setObjectName(QStringLiteral("stackView"));
    m_stackLayout = new QHBoxLayout(m_stackView);
    m_stackLayout->setContentsMargins(6, 6, 6, 6);
    m_stackLayout->setSpacing(4);

    // The main button is the whole rounded background: its glyph (the record
    // image before a start, the stop glyph during a recording, the tick at the
    // limit) and the title lie on it, so a click anywhere on what is drawn
    // reaches it and nowhere beyond.
    m_recordingBackgroundView = new QWidget(m_stackView);
    m_recordingBackgroundView->setObjectName(QStringLiteral("recordingBackgroundView"));
    // As wide as the button, whatever room the row has.
    m_recordingBackgroundView->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* background = new QHBoxLayout(m_recordingBackgroundView);
    background->setContentsMargins(0, 0, 0, 0);
    background->setSpacing(0);
    m_startStopButton =
        RecordingPanelImages::barButton(m_recordingBackgroundView, QStringLiteral("startStopButton"), {},
                                        tr("Start or finish the recording"));
    // The factory makes buttons of 30 by 30; this changes the width and leaves the height at 30.
    // The corner radius matches the background view's, so the hover colour keeps to the same
    // rounded shape.
    m_startStopButton->setFixedWidth(MainButtonWidth);
    m_startStopButton->setCornerRadius(BackgroundCornerRadius);
    auto* face = new QHBoxLayout(m_startStopButton);
    face->setContentsMargins(8, 0, 8, 0);
    face->setSpacing(4);
    m_stopImageView = new QLabel(m_startStopButton);
    m_stopImageView->setObjectName(QStringLiteral("stopImageView"));
    // The labels lie inside the button and would otherwise be the target of clicks on the glyph or
    // title. With this attribute the mouse events go to the button below them.
    m_stopImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stopImageView->setAlignment(Qt::AlignCenter);
    m_recordingImageView = new QLabel(m_startStopButton);
    m_recordingImageView->setObjectName(QStringLiteral("recordingImageView"));
    m_recordingImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_recordingImageView->setAlignment(Qt::AlignCenter);
    m_recordingTitle = new QLabel(tr("Start"), m_startStopButton);
    m_recordingTitle->setObjectName(QStringLiteral("recordingTitle"));
    m_recordingTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = m_recordingTitle->font();
    titleFont.setBold(true);
    m_recordingTitle->setFont(titleFont);
    // White on the pill (in a button, a label would take the button's text role).
    m_recordingTitle->setForegroundRole(QPalette::WindowText);
    QPalette titlePalette = m_recordingTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    m_recordingTitle->setPalette(titlePalette);
    face->addStretch(1);
    face->addWidget(m_recordingImageView);
    face->addWidget(m_stopImageView);
    face->addWidget(m_recordingTitle);
    face->addStretch(1);
    background->addWidget(m_startStopButton);
    m_recordingBackgroundView->setVisible(true);
    ViewLayer* backgroundLayer = ViewLayer::of(m_recordingBackgroundView);
    backgroundLayer->setBackgroundColor(named("KivraPink"));
    backgroundLayer->setCornerRadius(BackgroundCornerRadius);

    m_resumeBackgroundView = new QWidget(m_stackView);
    m_resumeBackgroundView->setObjectName(QStringLiteral("resumeBackgroundView"));
    auto* resume = new QHBoxLayout(m_resumeBackgroundView);
    resume->setContentsMargins(0, 0, 0, 0);
    m_resumeButton = RecordingPanelImages::barButton(m_resumeBackgroundView, QStringLiteral("resumeButton"),
                                                     QStringLiteral("pellmar_record"), tr("Resume"));
    // The hover colour is the resume background made 15 percent brighter. finishStateChange also
    // reads it back from this button as the main button's hover colour, so a change here shows in
    // both.
    m_resumeButton->setBackHoverColor(named("pauseBackground").lighter(115));
    resume->addWidget(m_resumeButton);
    ViewLayer* resumeLayer = ViewLayer::of(m_resumeBackgroundView);
    resumeLayer->setBackgroundColor(named("pauseBackground"));
    resumeLayer->setCornerRadius(BackgroundCornerRadius);
    m_resumeBackgroundView->setVisible(false);

    m_pauseButton = RecordingPanelImages::barButton(m_stackView, QStringLiteral("pauseButton"),
                                                    QStringLiteral("pellmar_pause"), tr("Pause"));
    m_restartButton = RecordingPanelImages::barButton(m_stackView, QStringLiteral("restartButton"),
                                                      QStringLiteral("pellmar_restart"), tr("Restart"));
    m_annotateButton = RecordingPanelImages::barButton(m_stackView, QStringLiteral("annotateButton"),
                                                       QStringLiteral("pellmar_annotate"), tr("Draw"));
    m_notesButton = RecordingPanelImages::barButton(m_stackView, QStringLiteral("notesButton"),
                                                    QStringLiteral("pellmar_notes"), tr("Notes"));
    m_annotateImage = m_annotateButton->image();
    m_notesImage = m_notesButton->image();
    m_pauseButton->setVisible(false);
    m_restartButton->setVisible(false);

    // Each of these buttons gets this view as its event filter, which eventFilter relies on to see
    // their double clicks. A button added to the row later needs the same call.
    for (VeskHoverButton* button :
         {m_startStopButton, m_pauseButton, m_restartButton, m_resumeButton, m_annotateButton, m_notesButton})
        ignoreMultipleClicks(button);

    m_stackLayout->addWidget(m_recordingBackgroundView);
    m_stackLayout->addWidget(m_resumeBackgroundView);
    m_stackLayout->addWidget(m_pauseButton);
    m_stackLayout->addWidget(m_restartButton);
    m_stackLayout->addWidget(m_annotateButton);
    m_stackLayout->addWidget(m_notesButton);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_stackView);

    setStopGlyph(RecordingPanelImages::image(QStringLiteral("pellmar_stop")), Qt::white);
    m_recordingImageView->setPixmap(
        QPixmap::fromImage(RecordingPanelImages::image(QStringLiteral("pellmar_record"))));
    // The name stamped into a QImage cannot be asked of a QPixmap, so it is kept on the label as a
    // property. applyRecordingState updates both together.
    m_recordingImageView->setProperty("imageName", QStringLiteral("pellmar_record"));
}

RecordingView::~RecordingView() = default;

void RecordingView::ignoreMultipleClicks(VeskHoverButton* button)
{
    button->installEventFilter(this);
}

// Qt reports the second press of a double click as MouseButtonDblClick in place of a normal press.
// Returning true stops that event before the button handles it; presses, releases and other events
// pass through unchanged.
bool RecordingView::eventFilter(QObject* watched, QEvent* event)
{
    // The buttons take one click at a time: the second click of a double
    // click does nothing.
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<VeskHoverButton*>(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}

QString RecordingView::imageName(const QImage& image)
{
    return RecordingPanelImages::nameOf(image);
}

qreal RecordingView::stripAlpha() const
{
    return WidgetAlpha::alpha(this);
}

// An invalid colour means that the background has no layer or that its layer has no colour, as in
// the paused state. finishStateChange tests for this before it uses the result as the start of an
// animation.
QColor RecordingView::recordingBackgroundColor() const
{
    const ViewLayer* layer = ViewLayer::existing(m_recordingBackgroundView);
    return layer && layer->backgroundColor() ? *layer->backgroundColor() : QColor();
}

void RecordingView::setBackgroundColor(const QColor& colour)
{
    // A running fade would overwrite the new colour on its next step, so it is stopped first. The
    // finish colour is the exception, because the fade ends on that colour anyway. Stopping a fade
    // before its end does not emit finished, so its last step is not applied either.
    if (m_backgroundColorAnimation && colour != named("finishBackground"))
        m_backgroundColorAnimation->stop();
    // An invalid or fully transparent colour removes the layer's colour instead of storing it,
    // which is how the paused state drops the pill.
    ViewLayer::of(m_recordingBackgroundView)
        ->setBackgroundColor(colour.isValid() && colour.alpha() > 0 ? std::optional<QColor>(colour)
                                                                    : std::nullopt);
}

void RecordingView::setStopGlyph(const QImage& image, const QColor& tint)
{
    // The untinted image is kept, so a later state change can pass m_stopGlyph in again with
    // another tint. An invalid tint shows the image in its own colours.
    m_stopGlyph = image;
    m_stopGlyphTint = tint;
    const QImage shown = tint.isValid() ? RecordingPanelImages::tinted(image, tint) : image;
    m_stopImageView->setPixmap(QPixmap::fromImage(shown));
}

void RecordingView::setStartStopButtonWidth(int width)
{
    m_startStopButtonWidth = width;
    m_startStopButton->setFixedWidth(width);
}

void RecordingView::setIsAnnotationAvailable(bool available)
{
    m_isAnnotationAvailable = available;
    // Availability alone does not show the button: outside the ready and recording states it stays
    // hidden, and a later change to one of them reads the stored flag.
    m_annotateButton->setVisible(available && isReadyOrRecording(m_recordingState));
}

void RecordingView::setIsUserInteractionEnabled(bool enabled)
{
    m_isUserInteractionEnabled = enabled;
    applyUserInteraction();
}

void RecordingView::applyUserInteraction()
{
    // Sets all six buttons alike and so overrides a button that was disabled on its own, such as
    // the resume button at the limit.
    for (VeskHoverButton* button :
         {m_annotateButton, m_startStopButton, m_pauseButton, m_restartButton, m_resumeButton, m_notesButton})
        button->setEnabled(m_isUserInteractionEnabled);
}

void RecordingView::setRecordingState(int state)
{
    applyRecordingState(state);
}

void RecordingView::applyRecordingState(int state)
{
    // The old state is needed to recognise the animated transitions, so it is read before the new
    // one replaces it.
    const int previous = m_recordingState;
    m_recordingState = state;
    // Each change starts with all buttons enabled. layoutForState locks them again for idle and
    // stopped, so it has to run after this.
    setIsUserInteractionEnabled(true);
    m_startStopButton->setEnabled(true);

    const bool enteringLimit = state == RecordingStateLimitReached && previous != RecordingStateLimitReached;
    // Animated are the step from ready to recording and the arrival at the limit from any other
    // state. Setting the limit state a second time is not an arrival and applies at once, as does
    // a change made while the view is not visible.
    const bool animated =
        isVisible() &&
        ((previous == RecordingStateReady && state == RecordingStateRecording) || enteringLimit);
    m_lastChangeAnimated = animated;

    if (!animated) {
        if (isReadyOrRecording(state))
            setBackgroundColor(named("KivraPink"));
        else if (state == RecordingStatePaused)
            setBackgroundColor({});
    }

    const QString recordingImage =
        state == RecordingStateReady ? QStringLiteral("pellmar_record") : QStringLiteral("pellmar_stop");
    m_recordingImageView->setPixmap(QPixmap::fromImage(RecordingPanelImages::image(recordingImage)));
    m_recordingImageView->setProperty("imageName", recordingImage);
    showGlyphFor(state);
    if (state == RecordingStateReady) {
        const RecordingViewManager& manager = RecordingViewManager::shared();
        const std::optional<QString> timer = manager.timerText();
        // The timer text is used when a recording has been initiated and the manager has such a
        // text. If either is lacking, the title reads "Start".
        m_recordingTitle->setText(manager.isRecordingInitiated() && timer ? *timer : tr("Start"));
    }

    setStartStopButtonWidth(MainButtonWidth);
    if (!animated)
        setStopGlyph(m_stopGlyph, state == RecordingStatePaused ? named("Slate900") : QColor(Qt::white));
    m_startStopButton->setBackHoverColor(QColor());

    if (animated) {
        // Controls hidden so far start at zero alpha, so that they can fade in once layoutForState
        // shows them; setting it after they are shown would let them flash at full strength.
        // Controls already shown keep their alpha. The test is isHidden, which looks at the
        // control's own flag and not at its parents.
        if (m_pauseButton->isHidden())
            WidgetAlpha::setAlpha(m_pauseButton, 0);
        if (m_restartButton->isHidden())
            WidgetAlpha::setAlpha(m_restartButton, 0);
        if (enteringLimit && m_recordingTitle->isHidden())
            WidgetAlpha::setAlpha(m_recordingTitle, 0);
    }

    // A newer change supersedes a running animation: its finishing step
    // would apply an old state.
    const quint64 generation = ++m_changeGeneration;
    // Stopping an animation before its end emits no finished signal. The counter taken above
    // guards the same rule in the finished handler, which compares its captured number with the
    // current one.
    if (m_stateAnimation)
        m_stateAnimation->stop();
    // The width was reset to MainButtonWidth above, so the animation starts from there.
    // layoutForState then stores the target: entering the limit gives LimitMainButtonWidth, while
    // going from ready to recording leaves the width equal, and just the fading is seen.
    const int widthFrom = m_startStopButtonWidth;
    layoutForState(state);
    const int widthTo = m_startStopButtonWidth;

    if (!animated) {
        finishStateChange(state, enteringLimit);
        return;
    }
    // layoutForState may have stored the target width already, so the starting width is put back
    // before the first step.
    setStartStopButtonWidth(widthFrom);
    auto* animation = new QVariantAnimation(this);
    m_stateAnimation = animation;
    animation->setDuration(TransitionMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this, widthFrom, widthTo](const QVariant& value) {
                const double t = value.toDouble();
                // Adding 0.5 before the conversion rounds to the nearest pixel. From 100 to 125 at
                // t 0.75 the sum is 118.75 + 0.5 = 119.25, which gives 119.
                setStartStopButtonWidth(int(widthFrom + (widthTo - widthFrom) * t + 0.5));
                // Controls already at full alpha are skipped. For the others the larger of the
                // current alpha and t is taken, so a fade never steps backwards.
                for (QWidget* fading :
                     {static_cast<QWidget*>(m_pauseButton), static_cast<QWidget*>(m_restartButton),
                      static_cast<QWidget*>(m_recordingTitle)})
                    if (WidgetAlpha::alpha(fading) < 1.0)
                        WidgetAlpha::setAlpha(fading, std::max(WidgetAlpha::alpha(fading), t));
            });
    connect(animation, &QVariantAnimation::finished, this, [this, generation, state, enteringLimit, widthTo] {
        if (generation != m_changeGeneration)
            return;
        setStartStopButtonWidth(widthTo);
        finishStateChange(state, enteringLimit);
    });
    // The animation deletes itself when it stops, whether it ran to its end or was cut short by a
    // newer change.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Sets visibility, dimming and access for a state. Where a state has its own main button width, it
// is stored in the member first; the button itself gets it at the end, or from the caller's
// animation. A state not listed here changes nothing but that final width.
void RecordingView::layoutForState(int state)
{
    switch (state) {
    case RecordingStateIdle:
        WidgetAlpha::setAlpha(this, DimmedAlpha);
        setIsUserInteractionEnabled(false);
        m_pauseButton->setVisible(false);
        m_restartButton->setVisible(false);
        m_resumeBackgroundView->setVisible(false);
        break;
    case RecordingStateReady:
        WidgetAlpha::setAlpha(this, 1.0);
        setIsUserInteractionEnabled(true);
        m_pauseButton->setVisible(false);
        m_restartButton->setVisible(false);
        m_resumeBackgroundView->setVisible(false);
        break;
    case RecordingStateRecording:
        m_pauseButton->setVisible(true);
        m_restartButton->setVisible(true);
        // In an animated change these alphas were just set to zero for the fade, and setting them
        // to 1 here would cancel it.
        if (!m_lastChangeAnimated) {
            WidgetAlpha::setAlpha(m_pauseButton, 1.0);
            WidgetAlpha::setAlpha(m_restartButton, 1.0);
        }
        m_annotateButton->setVisible(m_isAnnotationAvailable);
        break;
    case RecordingStatePaused:
        m_pauseButton->setVisible(false);
        m_restartButton->setVisible(true);
        m_resumeBackgroundView->setVisible(true);
        // Pausing is not among the animated changes, so this width reaches the button at the end
        // of this method.
        m_startStopButtonWidth = PausedMainButtonWidth;
        break;
    case RecordingStateStopped:
        // Stopping dims and locks the row but leaves the choice of visible buttons as it was.
        WidgetAlpha::setAlpha(this, DimmedAlpha);
        setIsUserInteractionEnabled(false);
        break;
    case RecordingStateLimitReached:
        m_pauseButton->setVisible(false);
        WidgetAlpha::setAlpha(m_pauseButton, 1.0);
        m_restartButton->setVisible(true);
        m_resumeBackgroundView->setVisible(false);
        WidgetAlpha::setAlpha(m_resumeBackgroundView, 1.0);
        m_annotateButton->setVisible(false);
        m_notesButton->setVisible(false);
        WidgetAlpha::setAlpha(m_annotateButton, 1.0);
        m_recordingTitle->setVisible(true);
        m_recordingTitle->setText(tr("Finish"));
        m_startStopButtonWidth = LimitMainButtonWidth;
        break;
    default:
        break;
    }
    // In an animated change the button must keep its old width for now, because the caller moves
    // it to the stored target step by step.
    if (!m_lastChangeAnimated)
        setStartStopButtonWidth(m_startStopButtonWidth);
}

// Applies the end state of a change, at once or when the animation has finished. The alphas of the
// three fading controls are set to 1 here, so a fade that a newer change cut short leaves no
// half-transparent button behind.
void RecordingView::finishStateChange(int state, bool enteringLimit)
{
    const bool readyOrRecording = isReadyOrRecording(state);
    if (state == RecordingStateReady || state == RecordingStateRecording || state == RecordingStatePaused) {
        m_resumeBackgroundView->setVisible(!readyOrRecording);
        m_recordingTitle->setVisible(readyOrRecording);
        m_annotateButton->setVisible(readyOrRecording && m_isAnnotationAvailable);
    } else if (state == RecordingStateLimitReached) {
        m_resumeBackgroundView->setVisible(false);
        m_recordingTitle->setVisible(true);
        m_annotateButton->setVisible(false);
    }
    for (QWidget* faded : {static_cast<QWidget*>(m_pauseButton), static_cast<QWidget*>(m_restartButton),
                           static_cast<QWidget*>(m_recordingTitle)})
        WidgetAlpha::setAlpha(faded, 1.0);
    setStopGlyph(m_stopGlyph, Qt::white);

    if (readyOrRecording) {
        setBackgroundColor(named("KivraPink"));
        m_startStopButton->setBackHoverColor(m_resumeButton->backHoverColor());
        // In these states the glyph is drawn by the labels on the button's face, so the button's
        // own image is cleared to avoid showing two.
        m_startStopButton->setImage({});
        setStopGlyph(RecordingPanelImages::image(QStringLiteral("pellmar_stop")), Qt::white);
    } else if (state == RecordingStatePaused) {
        setBackgroundColor({});
        m_startStopButton->setImage(RecordingPanelImages::image(QStringLiteral("pellmar_stop")));
        // This has to come before the tinted image is made, since m_stopGlyph is read there. The
        // tinted copy keeps the name "pellmar_stop".
        setStopGlyph(RecordingPanelImages::image(QStringLiteral("pellmar_stop")), named("Slate900"));
        m_startStopButton->setImage(RecordingPanelImages::tinted(m_stopGlyph, named("Slate900")));
    } else if (state == RecordingStateLimitReached) {
        // Lasts until the next state change, which enables all buttons again.
        m_resumeButton->setEnabled(false);
        const QColor finish = named("finishBackground");
        if (enteringLimit) {
            auto* colour = new QVariantAnimation(this);
            colour->setObjectName(QStringLiteral("backgroundColor"));
            colour->setDuration(TransitionMs);
            colour->setEasingCurve(QEasingCurve::InOutQuad);
            // After a pause the pill has no colour to start from, so the fade begins and ends on
            // the finish colour.
            const QColor from = recordingBackgroundColor().isValid() ? recordingBackgroundColor() : finish;
            colour->setStartValue(from);
            colour->setEndValue(finish);
            // Writes to the layer directly. Going through setBackgroundColor would stop this
            // animation as soon as a step had a colour other than the finish colour.
            connect(colour, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                ViewLayer::of(m_recordingBackgroundView)->setBackgroundColor(value.value<QColor>());
            });
            connect(colour, &QVariantAnimation::finished, this,
                    [this, finish] { ViewLayer::of(m_recordingBackgroundView)->setBackgroundColor(finish); });
            m_backgroundColorAnimation = colour;
            colour->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            // Reached when the limit state is set again. A fade still running is left alone, since
            // it ends on this colour too.
            setBackgroundColor(finish);
        }
        m_startStopButton->setBackHoverColor(m_resumeButton->backHoverColor());
        m_startStopButton->setImage({});
        // The tick replaces the stop glyph in the same label, so during the animated change the
        // label still shows the earlier picture.
        setStopGlyph(RecordingPanelImages::image(QStringLiteral("Permission Granted")), Qt::white);
    }
    showGlyphFor(state);
}

void RecordingView::showGlyphFor(int state)
{
    // One glyph before the title: the record image before a start, the stop
    // glyph while recording and the tick at the limit; paused, the narrow
    // button carries the stop glyph as its own image. Idle and stopped keep
    // the glyph they had.
    switch (state) {
    case RecordingStateReady:
        m_recordingImageView->setVisible(true);
        m_stopImageView->setVisible(false);
        break;
    case RecordingStateRecording:
    case RecordingStateLimitReached:
        m_recordingImageView->setVisible(false);
        m_stopImageView->setVisible(true);
        break;
    case RecordingStatePaused:
        m_recordingImageView->setVisible(false);
        m_stopImageView->setVisible(false);
        break;
    default:
        m_recordingImageView->setVisible(false);
        break;
    }
}
