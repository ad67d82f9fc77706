/*
 * Shows the status icon as a widget and composes the same picture as an image through iconImage.
 * State, progress, selection and flash setters pass through onMainThread, update the stored
 * images, ask for a repaint and emit iconChanged. The lasting state and a short flash are kept
 * apart, so a flash can end without anything having to restore the state beneath it. While the
 * network is unreachable, setState replaces whatever state it is given. Mouse presses leave as
 * signals, and drops go to a handler set from outside.
 */
#include "shell/VeskStatusItemView.h"

#include "platform/Log.h"
#include "platform/NetworkReachability.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// The bar is this many pixels long at full progress.
constexpr double ProgressBarLength = 17;
} // namespace

VeskStatusItemView::VeskStatusItemView(QWidget* parent)
    : QWidget(parent), m_indeterminateProgressTimer(new QTimer(this)), m_flashTimer(new QTimer(this))
{
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    setAccessibleName(QStringLiteral("KivraStatusBarAccessiblityId"));
    setObjectName(QStringLiteral("KivraStatusBarAccessiblityId"));
    setFixedSize(sizeHint());

    m_indeterminateProgressTimer->setInterval(IndeterminateProgressIntervalMs);
    connect(m_indeterminateProgressTimer, &QTimer::timeout, this,
            &VeskStatusItemView::updateIndeterminateProgress);
    m_flashTimer->setSingleShot(true);
    m_flashTimer->setInterval(FlashDurationMs);
    connect(m_flashTimer, &QTimer::timeout, this, &VeskStatusItemView::hideFlash);

    // Kept once for good, since the mask depends on neither palette nor selection.
    m_mask = m_imageFactory.imageProgressMask();
    // No reachability check can be set yet, so this first answer comes from the shared monitor, or
    // is "reachable" when there is none.
    setState(isNetworkReachable() ? VeskStatusItemStateDefault : VeskStatusItemStateUnreachable);
}

VeskStatusItemView::~VeskStatusItemView() = default;

void VeskStatusItemView::setReachabilityCheck(std::function<bool()> isReachable)
{
    // Only stored: the icon follows the new check from the next setState on.
    m_isReachable = std::move(isReachable);
}

void VeskStatusItemView::setIsRecordingCheck(std::function<bool()> isRecording)
{
    m_imageFactory.setIsRecording(std::move(isRecording));
}

bool VeskStatusItemView::isNetworkReachable() const
{
    if (m_isReachable)
        return m_isReachable();
    const NetworkReachability* network = NetworkReachability::sharedIfMade();
    return !network || network->isReachable();
}

void VeskStatusItemView::onMainThread(std::function<void()> work)
{
    // On the widget's own thread the work runs at once, so nested calls such as setProgress,
    // setState and updateStatusImage finish in order before the outer one returns. From another
    // thread it is queued, and the caller can't expect the change to be visible on return. Work
    // must therefore capture its values by copy.
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void VeskStatusItemView::setState(VeskStatusItemState state)
{
    onMainThread([this, state] {
        // Reachability is asked when the work runs, not when it was queued. The requested state is
        // not remembered while offline, so it has to be set again once the network is back.
        const VeskStatusItemState shown = isNetworkReachable() ? state : VeskStatusItemStateUnreachable;
        if (shown != m_state)
            Log::info(QStringLiteral("[status item] state %1").arg(int(shown)));
        // Stored and redrawn even when unchanged, which lets a repeated state pick up a new answer
        // from the recording check.
        m_state = shown;
        updateStatusImage();
    });
}

void VeskStatusItemView::updateStatusImage()
{
    onMainThread([this] {
        if (m_state == VeskStatusItemStateIndeterminateProgress) {
            // The previous image stays until the first timer tick draws a frame.
            startIndeterminateProgress();
        } else {
            m_image = m_imageFactory.imageForState(m_state);
            stopIndeterminateProgress();
        }
        update();
        Q_EMIT iconChanged();
    });
}

void VeskStatusItemView::startIndeterminateProgress()
{
    // A redraw for a palette or selection change also comes through here; a running animation goes
    // on instead of jumping back to its first frame.
    if (m_indeterminateProgressTimer->isActive())
        return;
    m_indeterminateProgressStep = 0;
    m_indeterminateProgressTimer->start();
}

void VeskStatusItemView::stopIndeterminateProgress()
{
    m_indeterminateProgressTimer->stop();
}

bool VeskStatusItemView::isIndeterminateProgressRunning() const
{
    return m_indeterminateProgressTimer->isActive();
}

void VeskStatusItemView::updateIndeterminateProgress()
{
    // Steps 0, 1, 2, 3 give frames 1, 2, 3, 1.
    m_image = m_imageFactory.imageForIndeterminateProgressIdx(m_indeterminateProgressStep % 3 + 1);
    ++m_indeterminateProgressStep;
    update();
    Q_EMIT iconChanged();
}

// Leaves m_state alone and does not ask about reachability, so a flash can also show while
// offline. The state needs a still picture, which the indeterminate one does not have.
void VeskStatusItemView::flashState(VeskStatusItemState state)
{
    onMainThread([this, state] {
        m_flashingState = state;
        m_flashImage = m_imageFactory.imageForState(m_flashingState);
        m_flashVisible = true;
        // A new flash gets its full time even while an earlier one shows.
        m_flashTimer->start();
        update();
        Q_EMIT iconChanged();
    });
}

void VeskStatusItemView::hideFlash()
{
    m_flashVisible = false;
    m_flashImage = QImage();
    update();
    Q_EMIT iconChanged();
}

void VeskStatusItemView::updateFlashingImage()
{
    onMainThread([this] {
        if (!isFlashing())
            return;
        // Only the picture is replaced; the timer is left running, so the flash keeps its original
        // end.
        m_flashImage = m_imageFactory.imageForState(m_flashingState);
        update();
        Q_EMIT iconChanged();
    });
}

void VeskStatusItemView::darkModeChanged()
{
    // The factory's progress images follow the palette too.
    m_imageFactory.setSelected(m_selected);
    updateStatusImage();
    updateFlashingImage();
}

void VeskStatusItemView::setProgress(double progress)
{
    onMainThread([this, progress] {
        // A report of 1 does not bring the bar back: if the success state is already set, a late
        // final report leaves it in place, while 0.4 would switch to the progress state. Leaving
        // that state again is up to the caller.
        if (m_state != VeskStatusItemStateProgress && progress < 1)
            setState(VeskStatusItemStateProgress);
        m_progress = progress;
        update();
        Q_EMIT iconChanged();
    });
}

void VeskStatusItemView::setSelected(bool selected)
{
    onMainThread([this, selected] {
        m_selected = selected;
        // The factory must know the selection before the images are asked for again, because it
        // decides the outline's colour.
        m_imageFactory.setSelected(selected);
        updateStatusImage();
        updateFlashingImage();
        update();
    });
}

void VeskStatusItemView::setIsEnabled(bool enabled)
{
    // Unlike the other setters this one does not switch threads, so call it on the widget's
    // thread. While disabled, mouse events go to the widget beneath.
    m_isEnabled = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void VeskStatusItemView::drawProgress(QPainter& painter, const QRect& bounds) const
{
    const QImage empty = m_imageFactory.imageProgressEmpty();
    const QRect emptyRect(QPoint(int(std::ceil((bounds.width() - empty.width()) / 2.0)),
                                 int(std::ceil((bounds.height() - empty.height()) / 2.0))),
                          empty.size());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.drawImage(emptyRect, empty);

    // The fill, clipped to the mask's shape over the same rectangle.
    QImage fill(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    {
        QPainter fillPainter(&fill);
        // With a 22 pixel icon the fill starts at ceil((22 - 17) / 2) = 3, and progress 0.5 makes
        // it 8.5 pixels long. Clamping keeps values outside 0 to 1 within the bar.
        const QRectF fillRect(std::ceil((empty.width() - ProgressBarLength) / 2) + emptyRect.x(),
                              emptyRect.y(), ProgressBarLength * std::clamp(m_progress, 0.0, 1.0),
                              empty.height());
        fillPainter.drawImage(fillRect, m_imageFactory.imageProgressFill());
        fillPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        fillPainter.drawImage(emptyRect, m_mask);
    }
    painter.drawImage(bounds.topLeft(), fill);
}

QImage VeskStatusItemView::iconImage() const
{
    QImage icon(VeskStatusItemImageFactory::iconSize(), QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    // Painted from the bottom up: the bar, the state's image, then the flash. In the progress
    // state the image is normally the outline again, which then lies over the edge of the fill.
    if (m_state == VeskStatusItemStateProgress && !isFlashing())
        drawProgress(painter, icon.rect());
    if (!m_image.isNull())
        painter.drawImage(0, 0, m_image);
    if (isFlashing() && !m_flashImage.isNull())
        painter.drawImage(0, 0, m_flashImage);
    return icon;
}

void VeskStatusItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The highlight belongs to the widget only; iconImage stays transparent behind the icon.
    if (m_selected)
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    const QImage icon = iconImage();
    painter.drawImage((width() - icon.width()) / 2, (height() - icon.height()) / 2, icon);
}

void VeskStatusItemView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Q_EMIT rightMouseDown();
    } else if (event->button() == Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        Q_EMIT mouseDown(event->modifiers());
    }
    // Must come last: QWidget's own handler ignores the event, which would then travel on to the
    // parent widget.
    event->accept();
}

void VeskStatusItemView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (window()->isVisible())
        window()->raise();
}

void VeskStatusItemView::contextMenuEvent(QContextMenuEvent* event)
{
    // The status menu is the controller's; the right press already asked for it.
    event->accept();
}

void VeskStatusItemView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icon's colours are fixed when it is drawn, so a repaint alone would show the old ones.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
        darkModeChanged();
}

void VeskStatusItemView::setDropHandler(std::function<bool(const QMimeData*)> handler)
{
    // The handler returns whether it took the data; without one every drop is refused.
    m_dropHandler = std::move(handler);
}

bool VeskStatusItemView::acceptsDrag(const QMimeData* mime)
{
    if (!mime)
        return false;
    if (mime->hasUrls() || mime->hasText() || mime->hasImage())
        return true;
    // Accepts raw image data by its format name as well, along with untyped bytes. A drag offering
    // just "application/pdf" is refused.
    const QStringList formats = mime->formats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QString& format) {
        return format.startsWith(QLatin1String("image/")) ||
               format == QLatin1String("application/octet-stream");
    });
}

void VeskStatusItemView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dragHandled = false;
    if (acceptsDrag(event->mimeData())) {
        // Asks for a copy even if the source proposed a move, so that the source does not remove
        // its original.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void VeskStatusItemView::dragMoveEvent(QDragMoveEvent* event)
{
    // A drag leaving or moving over the item changes nothing.
    if (acceptsDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VeskStatusItemView::dropEvent(QDropEvent* event)
{
    // Set while the drop is being handled; both ways out clear it again.
    m_dragHandled = true;
    // Only drags from other applications are taken; one that started here is refused.
    if (event->source() != nullptr || !acceptsDrag(event->mimeData()) || !m_dropHandler ||
        !m_dropHandler(event->mimeData())) {
        event->ignore();
        m_dragHandled = false;
        return;
    }
    // The handler ran last in the test above, so it has already accepted the data by now.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_dragHandled = false;
}
