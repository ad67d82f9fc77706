// What a drag of a row carries and shows.
#include "dropsui/list/VeskDropCellView.h"

#include "dropsui/client/VSKDropPasteboard.h"
#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "foundation/KivraConstants.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/images/VectorPictures.h"
#include "service/VeskSegmentClient.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Delay between the start of a drag and the check in writableTypesForPasteboard() that asks again
// for a file that is still not cached.
constexpr int RedownloadCheckMs = 5000;
constexpr int ContentImageSide = 100;

bool contentModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

bool directLinkModifier(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::AltModifier);
}

} // namespace

// Notes where the press landed, because the drag that may follow has no press position of its own.
// A press on the thumbnail makes it a content drag, and the flag keeps that answer until the next
// press.
void VeskDropCellView::mousePressEvent(QMouseEvent* event)
{
    // The event position is in row coordinates, so the thumbnail's rectangle is mapped into them
    // before the two are compared.
    const QRect thumbnailFrame(m_thumbnail->mapTo(this, QPoint(0, 0)), m_thumbnail->size());
    m_shouldWriteContentToPasteboard = thumbnailFrame.contains(event->position().toPoint());
    // The list handles the press itself: selection, then a drag of this row.
    event->ignore();
}

// Decides which formats the drag offers and also prepares the drop for it: it may set the local
// URL, start a download and set the flags that sendSegmentEvent() and draggingImage() read. It
// must therefore run before those two. A missing or locked drop gives an empty list, which stops
// the drag.
QStringList VeskDropCellView::writableTypesForPasteboard(Qt::KeyboardModifiers modifiers)
{
    const VSKDropRef drop = this->drop();
    if (!drop || drop->isLocked())
        return {};
    QStringList types;
    // Link text is left out when Control is held or the press was on the thumbnail, so a cached
    // drop then travels as its file alone.
    const bool linkText = !contentModifier(modifiers) && !m_shouldWriteContentToPasteboard;
    if (linkText)
        types << VSKDropPasteboard::LinkType;
    if (drop->isCached()) {
        types << VSKDropPasteboard::FileURLType;
    } else if (!drop->originalFileURL().isEmpty()) {
        // The original file stands in for the cached one: once it is the local URL,
        // mimeDataForDrag() finds it there and needs no cache path.
        drop->setLocalURL(drop->originalFileURL());
        types << VSKDropPasteboard::FileURLType;
    } else {
        // No promised files on this desktop: the drag carries the link while
        // the file comes into the cache for the next drag.
        if (!linkText)
            types << VSKDropPasteboard::LinkType;
        drop->downloadToCache();
        updateDropCachingInfo();
    }
    setupAdditionalDraggingFlags(modifiers);

    QPointer<VeskDropCellView> row(this);
    // The pending check holds the drop weakly, so it does not keep it alive. It also compares the
    // row's current drop with this one, since the row may show another drop by then.
    const std::weak_ptr<VSKDrop> weakDrop = drop;
    QTimer::singleShot(RedownloadCheckMs, this, [row, weakDrop] {
        const VSKDropRef later = weakDrop.lock();
        if (row && later && row->drop() == later && !later->isCached())
            later->downloadToCache();
    });
    return types;
}

QUrl VeskDropCellView::draggedURL(Qt::KeyboardModifiers modifiers) const
{
    const VSKDropRef drop = this->drop();
    if (!drop)
        return {};
    if (drop->isCached() && !drop->localURL().isEmpty())
        return drop->localURL();
    return directLinkModifier(modifiers) ? drop->directURL() : drop->shareURL();
}

// Builds the drag's data, or returns null when there is nothing to offer. The types are asked for
// before the local URL is read, because that call may be what sets the URL.
std::unique_ptr<QMimeData> VeskDropCellView::mimeDataForDrag(Qt::KeyboardModifiers modifiers)
{
    const VSKDropRef drop = this->drop();
    const QStringList types = writableTypesForPasteboard(modifiers);
    if (!drop || types.isEmpty())
        return {};
    auto data = std::make_unique<QMimeData>();
    if (types.contains(VSKDropPasteboard::FileURLType)) {
        QUrl file = drop->localURL();
        if (file.isEmpty())
            file = drop->prepareCacheURL();
        data->setUrls({file});
    }
    if (types.contains(VSKDropPasteboard::LinkType)) {
        // The link as text, also for a cached drop (its file travels as the URL list).
        const QUrl link = directLinkModifier(modifiers) && !drop->directURL().isEmpty() ? drop->directURL()
                                                                                        : drop->shareURL();
        if (!link.isEmpty())
            data->setText(link.toString());
    }
    return data;
}

void VeskDropCellView::setupAdditionalDraggingFlags(Qt::KeyboardModifiers modifiers)
{
    m_shouldShowImageWhileDragging = contentModifier(modifiers) || m_shouldWriteContentToPasteboard;
    resetWritePromiseToPasteboardFlag();
}

void VeskDropCellView::updateDropCachingInfo()
{
    const VSKDropRef drop = this->drop();
    if (drop && drop->isImage() && !drop->uploading())
        drop->setShouldShowNotificationWhenCacheFinish(true);
}

// Reports the kind of drag. It reads m_shouldShowImageWhileDragging, so the flags must already be
// set for this drag; a content drag is reported as "content" even if Alt is held.
void VeskDropCellView::sendSegmentEvent(Qt::KeyboardModifiers modifiers)
{
    const VSKDropRef drop = this->drop();
    if (!drop)
        return;
    const QString type = m_shouldShowImageWhileDragging  ? QStringLiteral("content")
                         : directLinkModifier(modifiers) ? QStringLiteral("link_direct")
                                                         : QStringLiteral("link_normal");
    const QVariantMap properties{
        {QStringLiteral("type"), type},
        {QStringLiteral("cache"), drop->isCached() ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("method"), QStringLiteral("drag_and_drop")}};
    VeskSegmentClient::sharedClient()->trackEventForCurrentUser(
        KivraConstants::TrackIdItemCopied, properties,
        VeskSegmentEvent::Source::medium(KivraConstants::TrackCampaignMediumCell));
}

// Also sends the tracking event, so it is to be called once for a drag.
QPixmap VeskDropCellView::draggingImage(Qt::KeyboardModifiers modifiers)
{
    sendSegmentEvent(modifiers);
    const VSKDropRef drop = this->drop();
    if (!drop)
        return {};
    if (m_shouldShowImageWhileDragging) {
        QImage content;
        if (drop->isImage())
            content = QImage(drop->localURL().toLocalFile());
        else if (drop->isVideo())
            content = ImageCache::shared().getImageForKey(drop->folderId());
        // An image whose file is missing or unreadable, a video without a cached picture and other
        // kinds of file all end here with the generic icon.
        if (content.isNull())
            return VectorPictures::pixmap(QStringLiteral(":/drops/list/images/ico_file.svg"),
                                          ContentImageSide);
        // The longer side becomes 100 and the proportions stay: 400 by 200 becomes 100 by 50.
        return QPixmap::fromImage(content.scaled(ContentImageSide, ContentImageSide, Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation));
    }
    const QUrl link =
        directLinkModifier(modifiers) && !drop->directURL().isEmpty() ? drop->directURL() : drop->shareURL();
    return linkDragImage(link.toString());
}

QPixmap VeskDropCellView::linkDragImage(const QString& text)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(12);
    const QFontMetricsF metrics(font);
    const QSizeF measured(metrics.horizontalAdvance(text), metrics.height());
    // The label is the text plus 10 on the left and right and 5 above and below; the pixmap adds 4
    // each way for the shadow. Text of 150.4 by 18 gives a label of 170 by 28 in a pixmap of 174
    // by 32.
    const qreal W = std::round(measured.width()) + 20;
    const qreal H = std::round(measured.height()) + 10;
    QPixmap image(QSize(int(W + 4), int(H + 4)));
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow under a white label.
    for (int blur = 3; blur >= 1; --blur) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(255 * 0.25 / (blur + 1))));
        painter.drawRoundedRect(QRectF(2 - blur / 2.0, 2 + 2 - blur / 2.0, W + blur, H + blur - 2), 4, 4);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(2, 0, W, H), 4, 4);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(12, 5, measured.width(), measured.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
    return image;
}

// Runs the whole drag and returns its result. Data comes before picture: without data nothing is
// tracked, and the picture depends on flags set while the data is built.
Qt::DropAction VeskDropCellView::startDrag(Qt::KeyboardModifiers modifiers)
{
    std::unique_ptr<QMimeData> data = mimeDataForDrag(modifiers);
    if (!data)
        return Qt::IgnoreAction;
    const QPixmap picture = draggingImage(modifiers);
    auto* drag = new QDrag(this);
    // The drag takes ownership of the data, hence the release().
    drag->setMimeData(data.release());
    if (!picture.isNull()) {
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}
