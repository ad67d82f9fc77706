/*
 * Paints a row of clip pictures and reports presses and drags on it to the delegate. setSource and
 * resizeEvent lead to decodeStrip, which decodes a whole strip on the single pool thread and posts
 * the result to the main thread, where decoded stores it and asks for a repaint. m_generation is
 * touched on the main thread only and numbers the requests, so that just the newest strip is
 * accepted.
 */
#include "video/ui/VeskTerminalTimeline.h"

#include "video/VeskFrameDecoder.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {
// A picture's width for the strip's height: the 16:9 of most recordings.
int tileWidth(int height)
{
    // A height of 48 gives 85, as the division drops the fraction. The floor of 16 keeps the
    // divisor in wantedFrameCount above zero.
    return std::max(16, height * 16 / 9);
}
} // namespace

VeskTerminalTimeline::VeskTerminalTimeline(QWidget* parent)
    : QWidget(parent), m_pool(std::make_unique<QThreadPool>())
{
    setObjectName(QStringLiteral("timeline"));
    // One strip at a time: a newer one waits for the older to end.
    m_pool->setMaxThreadCount(1);
}

VeskTerminalTimeline::~VeskTerminalTimeline()
{
    // A result still queued after this finds its QPointer null and is dropped.
    ++m_generation;
    m_pool->waitForDone(10000);
}

void VeskTerminalTimeline::setSource(const QString& path, qint64 durationMs)
{
    // The same movie is skipped only once pictures exist, so a strip that came back empty can be
    // asked for again.
    if (path == m_path && durationMs == m_durationMs && !m_frames.isEmpty())
        return;
    m_path = path;
    m_durationMs = durationMs;
    m_frames.clear();
    update();
    decodeStrip();
}

int VeskTerminalTimeline::wantedFrameCount() const
{
    if (width() <= 0 || height() <= 0)
        return 0;
    // Rounded up so the row reaches the right edge: 500 by 48 needs 6 tiles of 85, the last one
    // cut off by the edge.
    return int(std::ceil(double(width()) / tileWidth(height())));
}

void VeskTerminalTimeline::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While the count stays the same the pictures are reused, and paintEvent scales them to the
    // new tile size.
    if (m_frames.size() != wantedFrameCount())
        decodeStrip();
}

void VeskTerminalTimeline::decodeStrip()
{
    // Raised before the early return, so that clearing the source also invalidates a strip still
    // being decoded.
    const quint64 generation = ++m_generation;
    const int count = wantedFrameCount();
    if (m_path.isEmpty() || m_durationMs <= 0 || count <= 0)
        return;
    // The worker gets copies and never reads the widget's fields, which may change or vanish
    // meanwhile.
    const QString path = m_path;
    const qint64 duration = m_durationMs;
    const int tile = tileWidth(height()) * 2;
    QPointer<VeskTerminalTimeline> self(this);
    m_pool->start([self, path, duration, count, tile, generation] {
        VeskFrameDecoder decoder;
        QList<QImage> frames;
        if (decoder.open(path)) {
            // Five pictures of a 10000 ms clip are taken at 1000, 3000, 5000, 7000 and 9000.
            for (int index = 0; index < count; ++index) {
                // Each picture shows the middle of its stretch of the clip.
                const qint64 at = qint64((index + 0.5) * double(duration) / count);
                frames.append(decoder.frameAt(at, tile));
            }
        }
        // Posted to the application object because the widget may be gone by then; self is tested
        // on the main thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, frames] {
                if (self)
                    self->decoded(generation, frames);
            },
            Qt::QueuedConnection);
    });
}

void VeskTerminalTimeline::decoded(quint64 generation, const QList<QImage>& frames)
{
    if (generation != m_generation)
        return;
    m_frames = frames;
    update();
    emit framePicturesReady();
}

void VeskTerminalTimeline::report(QMouseEvent* event)
{
    if (!parentWidget() || !m_delegate)
        return;
    m_delegate->timelineClickedOrDraggedAtMousePoint(parentWidget()->mapFromGlobal(event->globalPosition()));
}

void VeskTerminalTimeline::mousePressEvent(QMouseEvent* event)
{
    report(event);
}

void VeskTerminalTimeline::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        report(event);
}

void VeskTerminalTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(70, 70, 70));
    if (m_frames.isEmpty())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int tile = tileWidth(height());
    for (int index = 0; index < m_frames.size(); ++index) {
        const QImage& frame = m_frames.at(index);
        // A null picture keeps its slot, so its tile stays grey and the later ones do not shift.
        if (frame.isNull())
            continue;
        const QRect target(index * tile, 0, tile, height());
        // Filled, cut to the tile: the middle of the picture shows.
        const QSizeF scaled = QSizeF(frame.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
        // The cut is worked out at the scaled size and turned back into the frame's own pixels. A
        // 100 by 100 frame for a 160 by 90 tile scales to 160 by 160, so the source starts at y
        // 21.875, is 56.25 high and keeps the full width.
        const QRectF source((scaled.width() - tile) / 2 * frame.width() / scaled.width(),
                            (scaled.height() - height()) / 2 * frame.height() / scaled.height(),
                            tile * frame.width() / scaled.width(),
                            height() * frame.height() / scaled.height());
        painter.drawImage(target, frame, source);
    }
}
