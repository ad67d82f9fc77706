/*
 * Reads an image file on a background thread, checks that it decodes and plays it in a label. The
 * bytes go back to the main thread, where showAnimation builds the movie from them without opening
 * the file again. An empty path starts no load, so loadFinished is not emitted for it.
 */
#include "settings/GIFView.h"

#include "platform/Dispatch.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QResizeEvent>

namespace {
// The file's bytes when they hold a readable animation or image; empty
// otherwise. Runs on a background thread.
QByteArray readAnimation(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Decoding the first frame also rejects a file whose header is valid but whose image data is
    // broken.
    if (!reader.canRead() || reader.read().isNull())
        return {};
    return bytes;
}
} // namespace

GIFView::GIFView(const QString& gifPath, const QSizeF& size, QWidget* parent)
    : QLabel(parent), m_gifPath(gifPath), m_size(size)
{
    setAlignment(Qt::AlignCenter);
    if (m_gifPath.isEmpty())
        return;
    // The view may be deleted while the file is being read, so the result is dropped when this
    // pointer has become null.
    QPointer<GIFView> view(this);
    const QString path = m_gifPath;
    Dispatch::background([view, path] {
        const QByteArray bytes = readAnimation(path);
        Dispatch::asyncMain([view, bytes] {
            if (view)
                view->showAnimation(bytes);
        });
    });
}

std::optional<QSize> GIFView::pixelSize(const QString& gifPath)
{
    if (gifPath.isEmpty())
        return std::nullopt;
    QImageReader reader(gifPath);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        return std::nullopt;
    // A header alone is no image: the file must hold at least one frame
    // (found by walking its blocks, without decoding them).
    QImageReader frames(gifPath);
    if (frames.imageCount() < 1)
        return std::nullopt;
    return size;
}

void GIFView::showAnimation(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        Q_EMIT loadFinished(false);
        return;
    }
    auto* movie = new QMovie(this);
    // The buffer holds the bytes and is a child of the movie, so the movie's device lives as long
    // as the movie.
    auto* buffer = new QBuffer(movie);
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    movie->setDevice(buffer);
    movie->setCacheMode(QMovie::CacheAll);
    m_movie = movie;
    fitAnimation();
    setMovie(movie);
    movie->start();
    Q_EMIT loadFinished(true);
}

void GIFView::fitAnimation()
{
    if (!m_movie)
        return;
    QSizeF fitted = m_size;
    // Scaling enlarges as well as shrinks: a size of 200 by 100 in a 300 by 300 area becomes 300
    // by 150.
    if (width() > 0 && height() > 0)
        fitted = m_size.scaled(QSizeF(contentsRect().size()), Qt::KeepAspectRatio);
    m_movie->setScaledSize(fitted.toSize());
}

void GIFView::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitAnimation();
}
