/*
 * Previews one drop at a time in its own window as a link, a video frame, an image, an animation
 * or just a name. showDrop clears the old content and picks one of these paths, and contentReady
 * reports when something is on show. Each clear raises a generation counter, by which a video
 * frame that arrives late is recognised and dropped. The window follows the current row of its
 * list view, passes the up and down keys on to it, and shows the drop again once its file is
 * cached.
 */
#include "dropsui/list/VeskQuickLookWindow.h"

#include "dropsui/client/VSKDropVideoThumbnail.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "foundation/ui/images/ImageCache.h"
#include "platform/NotificationCenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace {

constexpr QSize PreviewSize{720, 480};

} // namespace

VeskQuickLookWindow::VeskQuickLookWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Preview"));
    setObjectName(QStringLiteral("quickLookWindow"));
    resize(PreviewSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(m_titleLabel);
    m_content_label = new QLabel(this);
    m_content_label->setAlignment(Qt::AlignCenter);
    m_content_label->setMinimumSize(200, 150);
    // The label ignores its content's size, so a large pixmap cannot enlarge the window; the
    // pixmaps are scaled to the label instead.
    m_content_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout->addWidget(m_content_label, 1);

    // A drop whose file arrives while it is shown is shown again from the file.
    NotificationCenter::defaultCenter().addObserver(
        VeskDropCellView::CachingFinishedNotification,
        [this](const Notification& notification) {
            const VSKDropRef cached = notification.object.value<VSKDropRef>();
            const VSKDropRef shown = drop();
            // Compared by folder id, so another object for the same drop also counts. A closed
            // window does not reload.
            if (cached && shown && cached->folderId() == shown->folderId() && isVisible())
                showDrop(shown);
        },
        this);
}

VeskQuickLookWindow::~VeskQuickLookWindow()
{
    // The callback captures this window and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VeskQuickLookWindow::setListView(QAbstractItemView* view)
{
    m_listView = view;
}

void VeskQuickLookWindow::showSelectedDrop()
{
    if (!m_listView)
        return;
    // Without a current row an empty reference is passed on, which shows the text for no
    // selection. Without a list view the present content stays.
    const QModelIndex current = m_listView->currentIndex();
    showDrop(current.isValid() ? current.data(VeskDropsTableView::DropRole).value<VSKDropRef>()
                               : VSKDropRef());
}

QString VeskQuickLookWindow::title() const
{
    return m_titleLabel->text();
}

void VeskQuickLookWindow::clearContent()
{
    // Makes a video frame still on its way for the previous drop outdated, see showVideoFrame.
    ++m_generation;
    if (m_movie) {
        m_movie->stop();
        // The label lets go of the movie before it is deleted.
        m_content_label->setMovie(nullptr);
        delete m_movie;
    }
    m_content_label->clear();
    // Undoes the rich text set by showLink, so that a file name containing markup characters is
    // shown as written.
    m_content_label->setTextFormat(Qt::PlainText);
    m_content = Content::None;
}

void VeskQuickLookWindow::showDrop(const VSKDropRef& drop)
{
    clearContent();
    m_drop = drop;
    if (!drop) {
        m_titleLabel->clear();
        m_content_label->setText(QStringLiteral("Nothing selected"));
        emit contentReady();
        return;
    }
    m_titleLabel->setText(drop->previewItemTitle());
    setWindowTitle(drop->previewItemTitle().isEmpty() ? QStringLiteral("Preview") : drop->previewItemTitle());
    // The order of these checks decides: a bookmark is shown as a link whatever else the drop is,
    // and a video never reaches the image path.
    if (!drop->bookmarkURL().isEmpty()) {
        showLink(drop->bookmarkURL());
        return;
    }
    if (drop->isVideo()) {
        showVideoFrame(drop);
        return;
    }
    if (drop->isImage() && drop->isCached()) {
        showImageFile(drop->previewItemURL().toLocalFile());
        return;
    }
    // Not in the cache yet: the thumbnail for now, the file once it is cached.
    QImage thumbnail = ImageCache::shared().getImageForKey(drop->folderId());
    // Thumbnails are looked up under two keys, first the folder id and then the text of the
    // thumbnail's address.
    if (thumbnail.isNull() && !drop->thumbnailURL().isEmpty())
        thumbnail = ImageCache::shared().getImageForKey(drop->thumbnailURL().toString());
    if (!thumbnail.isNull()) {
        m_content = Content::Image;
        m_content_label->setPixmap(QPixmap::fromImage(
            thumbnail.scaled(m_content_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        m_content = Content::File;
        m_content_label->setText(drop->name());
    }
    // When the download finishes, the caching notification brings the drop back to showDrop, which
    // then takes the cached image path. contentReady can therefore be emitted twice for one drop,
    // first for the thumbnail and then for the file.
    if (drop->isImage() && !drop->isLocked())
        drop->downloadToCache();
    emit contentReady();
}

void VeskQuickLookWindow::showImageFile(const QString& path)
{
    const VSKDropRef drop = this->drop();
    if (drop && drop->isGif()) {
        m_movie = new QMovie(path, QByteArray(), this);
        // A GIF that cannot be played as a movie falls through and is tried as a still image; if
        // that fails too, the name is shown.
        if (m_movie->isValid()) {
            m_content = Content::Animation;
            m_content_label->setMovie(m_movie);
            m_movie->start();
            emit contentReady();
            return;
        }
        delete m_movie;
    }
    const QImage image(path);
    if (image.isNull()) {
        m_content = Content::File;
        m_content_label->setText(drop ? drop->name() : QString());
    } else {
        m_content = Content::Image;
        m_content_label->setPixmap(QPixmap::fromImage(
            image.scaled(m_content_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    emit contentReady();
}

void VeskQuickLookWindow::showVideoFrame(const VSKDropRef& drop)
{
    m_content = Content::VideoFrame;
    // The cached preview while the frame is taken from the file.
    const QImage preview = ImageCache::shared().getImageForKey(drop->folderId());
    if (!preview.isNull())
        m_content_label->setPixmap(QPixmap::fromImage(
            preview.scaled(m_content_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The cached copy is preferred. If neither address is a local file, no frame is taken and the
    // cached preview, if there was one, stays.
    QUrl file = drop->isCached() ? drop->previewItemURL() : drop->originalFileURL();
    if (!file.isLocalFile()) {
        emit contentReady();
        return;
    }
    // A temporary drop that carries just the file's address, so the frame is requested for that
    // file and the shown drop is not changed.
    auto source = VSKDrop::create();
    source->setOriginalFileURL(file);
    const quint64 generation = m_generation;
    VSKDropVideoThumbnail::getVideoThumbnail(source, this, [this, generation](QImage frame) {
        // Another clear has happened since the request, so this frame belongs to earlier content.
        // Nothing is emitted, because the later call reports its own content.
        if (generation != m_generation)
            return;
        if (!frame.isNull())
            m_content_label->setPixmap(QPixmap::fromImage(
                frame.scaled(m_content_label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        emit contentReady();
    });
}

void VeskQuickLookWindow::showLink(const QUrl& url)
{
    m_content = Content::Link;
    // Escaping turns quotes, ampersands and angle brackets into entities, so the address cannot
    // end the attribute early or add markup. The one arg call below fills both places.
    const QString text = url.toString().toHtmlEscaped();
    m_content_label->setTextFormat(Qt::RichText);
    m_content_label->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(text));
    m_content_label->setOpenExternalLinks(true);
    m_content_label->setWordWrap(true);
    emit contentReady();
}

void VeskQuickLookWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        emit selectionMoveRequested(event->key() == Qt::Key_Up ? -1 : 1);
        if (m_listView) {
            QKeyEvent forwarded(QEvent::KeyPress, event->key(), event->modifiers());
            // sendEvent returns only after the list has handled the key, so its current row has
            // already moved when showSelectedDrop reads it.
            QApplication::sendEvent(m_listView, &forwarded);
            showSelectedDrop();
        }
        event->accept();
        return;
    }
    case Qt::Key_Escape:
    case Qt::Key_Space:
        close();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
