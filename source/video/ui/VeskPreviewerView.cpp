/*
 * Shows single video frames for a wanted time that can change faster than frames decode. chase()
 * stores the time and starts a decode if none runs; a pool thread decodes, and the result is
 * queued back to decoded(), which paints it and goes on when a newer time is stored. A generation
 * number, raised with every source change, lets late results of an earlier source be dropped.
 */
#include "video/ui/VeskPreviewerView.h"

#include "video/VeskFrameDecoder.h"
#include "video/ui/VeskAVPlayer.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

VeskPreviewerView::VeskPreviewerView(QWidget* parent)
    : QWidget(parent), m_pool(std::make_unique<QThreadPool>())
{
    setObjectName(QStringLiteral("previewerView"));
    // One decode at a time: the decoder is used by one thread only.
    m_pool->setMaxThreadCount(1);
    // Qt no longer clears the background, so paintEvent() has to fill the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VeskPreviewerView::~VeskPreviewerView()
{
    m_pool->waitForDone(5000);
}

bool VeskPreviewerView::setSource(const QString& path)
{
    // Raised first, so a result still on its way from the former source no longer matches.
    ++m_generation;
    m_isSeekInProgress = false;
    m_chaseTime = VeskAVPlayer::initialChaseTime;
    m_image = QImage();
    m_shownTime = -1;
    auto decoder = std::make_shared<VeskFrameDecoder>();
    // The file is opened on the decoding thread's turn, after any decode of the old one.
    m_pool->waitForDone(5000);
    if (!decoder->open(path)) {
        m_decoder.reset();
        update();
        return false;
    }
    m_decoder = std::move(decoder);
    update();
    return true;
}

void VeskPreviewerView::clearSource()
{
    ++m_generation;
    m_pool->waitForDone(5000);
    m_decoder.reset();
    m_isSeekInProgress = false;
    m_image = QImage();
    m_shownTime = -1;
    update();
}

bool VeskPreviewerView::hasSource() const
{
    return m_decoder != nullptr;
}

void VeskPreviewerView::chase(qint64 time)
{
    m_chaseTime = time;
    if (!m_isSeekInProgress)
        seekToChaseTime();
}

void VeskPreviewerView::seekToChaseTime()
{
    if (!m_decoder)
        return;
    m_isSeekInProgress = true;
    const qint64 target = m_chaseTime;
    const quint64 generation = m_generation;
    std::shared_ptr<VeskFrameDecoder> decoder = m_decoder;
    // Limits the decoding width: a 200 px view asks for 320, an 800 px one for 800, a 2000 px one
    // for 1280.
    const int width = qMax(320, qMin(1280, this->width()));
    QPointer<VeskPreviewerView> self(this);
    // The task holds its own reference to the decoder, which survives a change of source until the
    // decode ends.
    m_pool->start([self, decoder, target, generation, width] {
        const QImage image = decoder->frameAt(target, width);
        // Posted to the application object because the view may be gone by then; the guarded
        // pointer is checked on the interface thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, target, image] {
                if (self)
                    self->decoded(generation, target, image);
            },
            Qt::QueuedConnection);
    });
}

void VeskPreviewerView::decoded(quint64 generation, qint64 target, const QImage& image)
{
    // Leaves the seek flag alone, as it now belongs to the new source's chase.
    if (generation != m_generation)
        return;
    if (!image.isNull()) {
        m_image = image;
        m_shownTime = target;
        update();
        emit frameShown(target);
    }
    // If 200 and then 300 were stored while 100 was decoding, the next decode is for 300 and 200
    // is skipped. A failed decode keeps the old image but still goes on.
    if (m_chaseTime != target) {
        seekToChaseTime();
        return;
    }
    m_isSeekInProgress = false;
    m_chaseTime = VeskAVPlayer::settledChaseTime;
}

void VeskPreviewerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    // A 1920x1080 frame in an 800x600 view is drawn at 800x450, 75 px from the top, with black
    // bars above and below.
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
