/*
 * Shows a picture in a rounded, bordered square and fetches it from a remote address.
 * setImageWithURL records the address and key, and loadCurrent passes them to the loader. A
 * picture comes back through setImage, which chooses between fitting and cropping, while a failure
 * may start the timer that runs loadCurrent again. Both answers check m_currentImageURL first, so
 * that field decides which load still counts. A new picture or size empties m_rendered, which
 * paintEvent then rebuilds.
 */
#include "dropsui/list/VeskThumbnailImageView.h"

#include "foundation/ui/images/RemoteImageLoader.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace {

constexpr qreal CornerRadius = 8;

// Runs the work on the main thread: at once there, else queued while the view
// still exists.
template <typename F> void onMainThread(VeskThumbnailImageView* view, F&& work)
{
    if (QThread::currentThread() == view->thread()) {
        work();
        return;
    }
    QPointer<VeskThumbnailImageView> guard(view);
    QMetaObject::invokeMethod(
        view,
        [guard, work = std::forward<F>(work)]() mutable {
            // The view may be deleted between queueing and running, and the work uses its plain
            // pointer, so the guard is tested here, just before the call.
            if (guard)
                work();
        },
        Qt::QueuedConnection);
}

} // namespace

VeskThumbnailImageView::VeskThumbnailImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &VeskThumbnailImageView::loadCurrent);
}

VeskThumbnailImageView::~VeskThumbnailImageView() = default;

QColor VeskThumbnailImageView::borderColor()
{
    return QColor::fromRgbF(0.592f, 0.592f, 0.592f, 0.22f);
}

void VeskThumbnailImageView::setImage(const QImage& image)
{
    onMainThread(this, [this, image] {
        update();
        // Equal cache keys mean the same image data, so the repeat is repainted but not announced.
        // A null image goes on, counts as square (0 by 0) and clears the picture through
        // showImage.
        if (!image.isNull() && image.cacheKey() == m_image.cacheKey())
            return;
        if (image.width() != image.height()) {
            setPlaceholderImage(image);
            return;
        }
        showImage(image);
    });
}

void VeskThumbnailImageView::setPlaceholderImage(const QImage& image)
{
    onMainThread(this, [this, image] {
        m_image = image;
        m_aspectFill = true;
        m_rendered = QPixmap();
        update();
        emit imageChanged();
    });
}

void VeskThumbnailImageView::hideImage()
{
    onMainThread(this, [this] {
        m_image = QImage();
        m_aspectFill = false;
        m_rendered = QPixmap();
        update();
        emit imageChanged();
    });
}

void VeskThumbnailImageView::showImage(const QImage& image)
{
    m_image = image;
    m_aspectFill = false;
    m_rendered = QPixmap();
    update();
    emit imageChanged();
}

QImage VeskThumbnailImageView::currentImage() const
{
    return m_image;
}

QUrl VeskThumbnailImageView::urlForSquareThumbnailFrom(const QUrl& url)
{
    return urlForSquareThumbnailFrom(url,
                                     Zovodazarize::isRetina(QGuiApplication::primaryScreen()) ? 2.0 : 1.0);
}

QUrl VeskThumbnailImageView::urlForSquareThumbnailFrom(const QUrl& url, qreal devicePixelRatio)
{
    // At ratio 2 "350x105" becomes "128x128", at 1.5 it becomes "64x64". The result holds neither
    // pattern, so rewriting it again changes nothing.
    const QString size = devicePixelRatio >= 2.0 ? QStringLiteral("128") : QStringLiteral("64");
    QString text = url.toString(QUrl::FullyEncoded);
    text.replace(QLatin1String("350x105"), size + QLatin1Char('x') + size);
    text.replace(QLatin1String("w350-h105"), QLatin1Char('w') + size + QLatin1String("-h") + size);
    return QUrl(text, QUrl::StrictMode);
}

void VeskThumbnailImageView::setImageWithURL(const QUrl& url, const QString& cacheKey)
{
    if (url.isEmpty())
        return;
    const QUrl square = urlForSquareThumbnailFrom(url);
    if (!m_currentImageURL.isEmpty() && m_currentImageURL.toString() != square.toString())
        hideImage();
    // Asking for the same address again keeps what is left of the count. This test must come
    // before the assignment below, which makes the two addresses equal.
    if (m_currentImageURL != square)
        m_retriesLeft = ScheduledRetries;
    m_currentImageURL = square;
    m_cacheKey = cacheKey;
    m_retryTimer.stop();
    loadCurrent();
}

void VeskThumbnailImageView::loadCurrent()
{
    const QUrl square = m_currentImageURL;
    if (square.isEmpty())
        return;
    QPointer<VeskThumbnailImageView> guard(this);
    RemoteImageLoader::loadImageFrom(
        this, square, m_cacheKey,
        [guard, square](const QImage& image) {
            // A late answer for an address the view no longer shows is dropped.
            if (!guard || guard->m_currentImageURL != square)
                return;
            guard->m_remoteImageMissing = false;
            guard->setImage(image);
        },
        [guard, square](int retryAfterMs) {
            if (!guard || guard->m_currentImageURL != square)
                return;
            guard->m_remoteImageMissing = true;
            emit guard->remoteImageMissing();
            // Asked again after the back-off, a few times while shown.
            if (guard->m_retriesLeft > 0 && !guard->m_retryTimer.isActive()) {
                // With ScheduledRetries at 5, a first load that fails is followed by up to five
                // timed ones; after that the address is loaded again only through setImageWithURL
                // or retryIfMissing. FirstBackoffMs is the shortest wait, even when the loader
                // reports less.
                --guard->m_retriesLeft;
                guard->m_retryTimer.start(std::max(retryAfterMs, RemoteImageLoader::FirstBackoffMs));
            }
        });
}

void VeskThumbnailImageView::forgetImageURL()
{
    // The picture itself stays on show. With the address empty, the next setImageWithURL does not
    // clear that picture first, but it does refill the retries.
    m_currentImageURL = QUrl();
    m_cacheKey.clear();
    m_remoteImageMissing = false;
    m_retryTimer.stop();
}

void VeskThumbnailImageView::retryIfMissing()
{
    if (m_remoteImageMissing && !m_currentImageURL.isEmpty() && !m_retryTimer.isActive() &&
        RemoteImageLoader::backoffRemainingMs(m_currentImageURL) == 0)
        loadCurrent();
}

void VeskThumbnailImageView::forgetFailedLoads(const QUrl& url)
{
    // The loader was asked for the square address, so its failures have to be dropped under that
    // one, not under the address given here.
    if (!url.isEmpty())
        RemoteImageLoader::forgetFailures(urlForSquareThumbnailFrom(url));
}

void VeskThumbnailImageView::paintEvent(QPaintEvent*)
{
    // The square is drawn once into a picture of its own and only copied
    // while the list scrolls; a new image or size draws it again.
    const qreal ratio = devicePixelRatioF();
    // The pixmap is measured in device pixels: a 64 by 64 widget at ratio 2 needs 128 by 128. A
    // move to a screen with another ratio therefore draws the square again.
    if (m_rendered.isNull() || m_rendered.size() != size() * ratio ||
        !qFuzzyCompare(m_rendered.devicePixelRatio(), ratio)) {
        m_rendered = QPixmap(size() * ratio);
        m_rendered.setDevicePixelRatio(ratio);
        m_rendered.fill(Qt::transparent);
        QPainter painter(&m_rendered);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(frame, CornerRadius, CornerRadius);
        if (!m_image.isNull()) {
            painter.save();
            painter.setClipPath(clip);
            // In a 64 by 64 widget a 350 by 105 picture, aspect-filled, is drawn about 213 by 64
            // with its left edge near -75, and the clip hides what sticks out on both sides.
            const QSizeF target = size();
            QSizeF drawn =
                QSizeF(m_image.size())
                    .scaled(target, m_aspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
            const QRectF place((target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2,
                               drawn.width(), drawn.height());
            painter.drawImage(place, m_image);
            // Lifts the clip, which runs along the middle of the border line and would cut off its
            // outer half.
            painter.restore();
        }
        painter.setPen(QPen(borderColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(clip);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_rendered);
}

void VeskThumbnailImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_rendered = QPixmap();
}
