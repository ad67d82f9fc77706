// The collapsing of the bar while recording, the pointer over it and the
// dragging of its window.
#include "recordings/panels/VeskRecordingControlPanel.h"

#include "foundation/GeometryText.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "platform/Log.h"
#include "recordings/control/RecordingViewManager.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>

// The controls that stay in the collapsed bar: the handle, the main button's background and the
// pause button. Those that do not exist are left out, so callers need no null check.
QList<QWidget*> VeskRecordingControlPanel::keptViews() const
{
    QList<QWidget*> kept;
    for (QWidget* view : {m_handleView, recordingBackgroundView(), static_cast<QWidget*>(pauseButton())})
        if (view)
            kept.append(view);
    return kept;
}

// Controls that are already hidden are passed over. They were hidden for some other reason, and
// recording them here would make expandControls() show them.
QList<QWidget*> VeskRecordingControlPanel::viewsToHide() const
{
    const QList<QWidget*> kept = keptViews();
    QList<QWidget*> hide;
    for (int i = 0; i < m_stackLayout->count(); ++i) {
        QWidget* view = m_stackLayout->itemAt(i)->widget();
        // Spacers in the layout have no widget and are skipped. isHidden() is true only for a view
        // hidden explicitly, so the test also works while the panel itself is not on screen.
        if (view && !view->isHidden() && !kept.contains(view))
            hide.append(view);
    }
    return hide;
}

// The list holds guarded pointers, and views destroyed since the collapse drop out here.
QList<QWidget*> VeskRecordingControlPanel::viewsHiddenByCollapse() const
{
    QList<QWidget*> views;
    for (const QPointer<QWidget>& view : m_viewsHiddenByCollapse)
        if (view)
            views.append(view);
    return views;
}

// Hides controls that were shown after the collapse and adds them to the remembered list, so
// expanding brings them back with the rest. The check keeps a view from being listed twice.
void VeskRecordingControlPanel::hideForCollapse()
{
    for (QWidget* view : viewsToHide()) {
        view->setVisible(false);
        if (!m_viewsHiddenByCollapse.contains(view))
            m_viewsHiddenByCollapse.append(view);
    }
}

// Collapses while an enabled panel records, or in the ready state once a recording has been
// initiated. `force` overrides nothing but the pointer resting on the controls; a camera
// recording, an open annotation picker or a reached limit still prevents it.
void VeskRecordingControlPanel::collapseControls(bool animated, bool force)
{
    if (m_isCollapsed || m_isCameraRecording || m_annotatePickerVisible ||
        m_hasTransitionedToLimitReachedState)
        return;
    if (recordingState() == RecordingStateRecording) {
        if (!m_isEnabled)
            return;
    } else if (recordingState() == RecordingStateReady) {
        if (!RecordingViewManager::shared().isRecordingInitiated())
            return;
    } else {
        return;
    }
    if (!force && m_isMouseInsideControls)
        return;
    m_isCollapsed = true;
    // The new number makes any animation still running stale: its later values and its finish are
    // ignored.
    const quint64 generation = ++m_barAnimationGeneration;
    // The list must be taken before anything is hidden, because viewsToHide() leaves hidden views
    // out.
    m_viewsHiddenByCollapse.clear();
    for (QWidget* view : viewsToHide())
        m_viewsHiddenByCollapse.append(view);

    if (animated && hostWindow() && isVisible()) {
        m_isCollapseAnimationInFlight = true;
        int right = 0;
        // Finds the right edge of the last kept view. QRect::right() is x + width - 1, hence the
        // added one. A view at 60 with width 40 gives 100; with the stack at 10 and a right margin
        // of 8 the target is 118.
        for (QWidget* kept : keptViews())
            if (!kept->isHidden())
                right = std::max(right, kept->geometry().right() + 1);
        const int target = m_stackView->geometry().x() + right + m_stackLayout->contentsMargins().right();
        // The controls are hidden when the animation ends and not before it, so the row is not
        // laid out anew while the bar shrinks over it.
        animateBarWidth(target, generation, [this] {
            m_isCollapseAnimationInFlight = false;
            for (QWidget* view : viewsHiddenByCollapse())
                view->setVisible(false);
            logMainButtonPlace();
        });
        return;
    }
    // Without animation the same end state is reached at once, and the signal is sent from here so
    // listeners hear of both ways.
    m_isCollapseAnimationInFlight = false;
    for (QWidget* view : viewsHiddenByCollapse())
        view->setVisible(false);
    logMainButtonPlace();
    Q_EMIT barAnimationFinished();
}

void VeskRecordingControlPanel::logMainButtonPlace()
{
    // Where the collapsed bar's main button lies, for a click on it: once
    // the window's layout has settled.
    QTimer::singleShot(0, this, [this] {
        QWidget* own = window();
        QWidget* main = recordingBackgroundView();
        // The bar may have expanded again before this deferred call runs, and then there is no
        // collapsed position to log.
        if (!m_isCollapsed || !own || own == this || !main)
            return;
        Log::info(QStringLiteral("[recording panel] collapsed: main button at %1 in the window")
                      .arg(GeometryText::fromRect(QRectF(main->mapTo(own, QPoint(0, 0)), main->size()))));
    });
}

// Does not look at m_isEnabled; the pointer handlers check that before calling.
void VeskRecordingControlPanel::expandControls(bool animated)
{
    if (!m_isCollapsed)
        return;
    m_isCollapsed = false;
    // Has to be cleared here, because a collapse that is overtaken never reaches the completion
    // that would clear it.
    m_isCollapseAnimationInFlight = false;
    const quint64 generation = ++m_barAnimationGeneration;
    const QList<QWidget*> views = viewsHiddenByCollapse();
    m_viewsHiddenByCollapse.clear();

    if (animated && hostWindow() && isVisible()) {
        // Measured before the controls reappear. Taken afterwards it could already be the full
        // width, and the bar would jump instead of growing.
        const int from = m_visualEffectsView->width();
        for (QWidget* view : views)
            view->setVisible(true);
        m_stackView->adjustSize();
        const int target = m_stackView->sizeHint().width();
        m_visualEffectsView->setFixedWidth(from);
        // Tells animateBarWidth() that the width is pinned already, so it does not pin it again.
        m_widthFrozen = true;
        keepStackWidth();
        animateBarWidth(target, generation, {});
        return;
    }
    for (QWidget* view : views)
        view->setVisible(true);
    Q_EMIT barAnimationFinished();
}

// Starts from the present width, so a change of direction continues smoothly: a collapse from 400
// overtaken at 250 turns into an expansion from 250. `completion` runs only if no newer collapse
// or expansion has begun.
void VeskRecordingControlPanel::animateBarWidth(int target, quint64 generation,
                                                std::function<void()> completion)
{
    // The background keeps a fixed width while it animates.
    if (!m_widthFrozen) {
        m_visualEffectsView->setFixedWidth(m_visualEffectsView->width());
        m_widthFrozen = true;
        keepStackWidth();
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(CollapseMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(m_visualEffectsView->width());
    animation->setEndValue(std::max(1, target));
    connect(animation, &QVariantAnimation::valueChanged, this, [this, generation](const QVariant& value) {
        // An overtaken animation keeps ticking until its time is up; without this test both would
        // set the width in turn.
        if (generation == m_barAnimationGeneration)
            m_visualEffectsView->setFixedWidth(value.toInt());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, generation, completion] {
        // A newer collapse or expand took over: this one ends here.
        if (generation != m_barAnimationGeneration)
            return;
        // The completion comes before the width is released. Released first, the bar would spring
        // back to the width of the controls that the collapse is about to hide.
        if (completion)
            completion();
        if (m_widthFrozen) {
            // setFixedWidth() sets both the minimum and the maximum, so both are reset, along with
            // the minimum that keepStackWidth() gave the row.
            m_visualEffectsView->setMinimumWidth(0);
            m_visualEffectsView->setMaximumWidth(QWIDGETSIZE_MAX);
            m_stackView->setMinimumWidth(0);
            m_widthFrozen = false;
        }
        adjustSize();
        if (QWidget* own = hostWindow())
            own->adjustSize();
        Q_EMIT barAnimationFinished();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VeskRecordingControlPanel::keepStackWidth()
{
    // The row keeps the width of all its controls while the background
    // between them grows or shrinks: the clip view shows more or less of it,
    // and nothing in it moves. Squeezed into the animated width instead, the
    // main button would shrink under the pointer and the pause button beside
    // it take the click meant for Stop.
    m_stackView->setMinimumWidth(m_stackView->sizeHint().width());
}

// Meant for a bar that is already collapsed. Neither this method nor hideForCollapse() checks
// that, so the caller must.
void VeskRecordingControlPanel::reapplyCollapse()
{
    hideForCollapse();
    logMainButtonPlace();
}

void VeskRecordingControlPanel::resizeEvent(QResizeEvent* event)
{
    RecordingView::resizeEvent(event);
    // A resize may come from controls shown again in a collapsed bar, and these are hidden once
    // more. During the collapse animation this waits, since the controls must stay visible until
    // it ends.
    if (m_isCollapsed && !m_isCollapseAnimationInFlight)
        hideForCollapse();
}

// Resizes the panel first so that the width is up to date, which means that asking for it can
// change the layout.
int VeskRecordingControlPanel::visibleControlsWidth()
{
    adjustSize();
    return m_visualEffectsView ? m_visualEffectsView->width() : width();
}

void VeskRecordingControlPanel::enterEvent(QEnterEvent* event)
{
    RecordingView::enterEvent(event);
    pointerEnteredOrLeft(true);
}

void VeskRecordingControlPanel::leaveEvent(QEvent* event)
{
    RecordingView::leaveEvent(event);
    pointerEnteredOrLeft(false);
}

// Decides between expanding and collapsing from the pointer alone. During a drag the call returns
// without touching m_isMouseInsideControls, and endWindowDrag() works the value out afterwards.
void VeskRecordingControlPanel::pointerEnteredOrLeft(bool inside)
{
    // A window drag that ended without our seeing the release ends now; one
    // still running decides nothing.
    if (m_isUserDraggingWindow) {
        if (!(QApplication::mouseButtons() & Qt::LeftButton))
            endWindowDrag();
        else
            return;
    }
    m_isMouseInsideControls = inside;
    if (inside) {
        if (m_isEnabled)
            expandControls(true);
    } else {
        collapseControls(true, false);
    }
}

void VeskRecordingControlPanel::mousePressEvent(QMouseEvent* event)
{
    QWidget* own = hostWindow();
    // A property that was never set reads as false, so the window can be dragged only if "movable"
    // has been set to true on it.
    if (event->button() == Qt::LeftButton && own && own->property("movable").toBool() != false) {
        m_draggingByHandle = true;
        // The distance from the window's corner to the pointer, kept for the whole drag. Pressed
        // at (500, 300) with the window at (420, 280) it is (80, 20); moving to (530, 310) puts
        // the window at (450, 290).
        m_dragOffset = event->globalPosition().toPoint() - own->pos();
        event->accept();
        return;
    }
    RecordingView::mousePressEvent(event);
}

void VeskRecordingControlPanel::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* own = hostWindow();
    if (m_draggingByHandle && own && (event->buttons() & Qt::LeftButton)) {
        // The drag proper begins with the first movement, so a press and release on the spot does
        // not count as one.
        if (!m_isUserDraggingWindow) {
            m_isUserDraggingWindow = true;
            m_dragEndMonitor = true;
        }
        own->move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    RecordingView::mouseMoveEvent(event);
}

void VeskRecordingControlPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_draggingByHandle && event->button() == Qt::LeftButton) {
        m_draggingByHandle = false;
        endWindowDrag();
        event->accept();
        return;
    }
    RecordingView::mouseReleaseEvent(event);
}

// Called on release, and from pointerEnteredOrLeft() when the release was missed. A press without
// movement stops at the early return, leaving the bar as it was.
void VeskRecordingControlPanel::endWindowDrag()
{
    m_dragEndMonitor = false;
    m_draggingByHandle = false;
    if (!m_isUserDraggingWindow)
        return;
    m_isUserDraggingWindow = false;
    // Crossings were ignored during the drag, so the pointer's real position decides now whether
    // the bar expands or collapses.
    const QPoint local = m_visualEffectsView->mapFromGlobal(QCursor::pos());
    m_isMouseInsideControls = m_visualEffectsView->rect().contains(local);
    if (m_isMouseInsideControls) {
        if (m_isEnabled)
            expandControls(true);
    } else {
        collapseControls(true, false);
    }
}

void VeskRecordingControlPanel::showEvent(QShowEvent* event)
{
    RecordingView::showEvent(event);
    updateNotesButton();
}

bool VeskRecordingControlPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Each key press reaches the application's windows once, before any widget.
    if (m_escKeyMonitor && event->type() == QEvent::KeyPress && watched->isWindowType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Repeats are left out so that holding Escape acts once. Otherwise one long press could
        // cancel a waiting start and then go on to close the panel.
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            handleEscapeKey();
        // The key goes on in every case.
    }
    return RecordingView::eventFilter(watched, event);
}
