/*
 * Holds the drop of one list cell and gives fixed answers for the rest of the cell's interface.
 * setupForDrop stores the drop and prepareForReuse clears it, so a recycled cell does not keep its
 * former drop. cellForSender leads from a child object back to its cell. The drag calls yield
 * empty data, and the event handlers pass their events to QWidget.
 */
#include "VeskDropCellView.h"

#include "VeskCellThumbnailImageView.h"
#include "VeskDropCellActionView.h"
#include "VeskDropCellViewDelegate.h"
#include "VeskDropCellViewSelectionDelegate.h"

#include <QLabel>

VeskDropCellView::VeskDropCellView(QWidget* parent) : QWidget(parent) {}
VeskDropCellView::~VeskDropCellView() = default;
// Walks up the parent chain, starting with the sender itself: a cell passed in is returned as it
// is, and a button nested inside a cell finds the nearest cell around it. A null sender, or one
// outside a cell, gives nullptr.
VeskDropCellView* VeskDropCellView::cellForSender(QObject* sender)
{
    for (QObject* object = sender; object; object = object->parent())
        if (auto* cell = qobject_cast<VeskDropCellView*>(object))
            return cell;
    return nullptr;
}
void VeskDropCellView::setupForDrop(const VSKDropRef& drop)
{
    // A new drop replaces the held one, so prepareForReuse need not come between two calls.
    m_drop = drop;
}
void VeskDropCellView::layoutForDrop() {}
void VeskDropCellView::layoutForUpload() {}
void VeskDropCellView::layoutForFailed() {}
void VeskDropCellView::layoutForRecording() {}
void VeskDropCellView::commonLayoutResets() {}
void VeskDropCellView::reloadThumbnail(const VSKDropRef&) {}
void VeskDropCellView::updateDropTitle() {}
QString VeskDropCellView::formattedStringfromKind(const QString& kind) const
{
    // The kind comes back unchanged, so an empty kind gives an empty text.
    return kind;
}
QString VeskDropCellView::timeFormatted(qint32)
{
    return QString();
}
void VeskDropCellView::setFavoriteImage(bool) {}
void VeskDropCellView::resetFailedUploadStatus() {}
void VeskDropCellView::subscribeToNotifsForDrop(const VSKDropRef&) {}
void VeskDropCellView::unsubscribeFromNotifs() {}
void VeskDropCellView::prepareForReuse()
{
    m_drop.reset();
}
void VeskDropCellView::setRowWidth(int) {}
void VeskDropCellView::prepareActionView() {}
void VeskDropCellView::showActionView() {}
void VeskDropCellView::hideActionView() {}
void VeskDropCellView::animateButtonAtIndex(int) {}
void VeskDropCellView::hideButtons() {}
bool VeskDropCellView::isDropTitleViewHidden() const
{
    return true;
}
QList<VeskDropCellActionView*> VeskDropCellView::actionViews() const
{
    // The list is empty rather than filled with null entries, so a loop over it simply does not
    // run.
    return {};
}
bool VeskDropCellView::isRevealPending() const
{
    return false;
}
void VeskDropCellView::renameDrop() {}
bool VeskDropCellView::isDropNameEditing() const
{
    return false;
}
void VeskDropCellView::favoriteClicked(QObject*) {}
void VeskDropCellView::addToCollectionButtonClicked(QObject*) {}
void VeskDropCellView::disclosureButtonClicked(QObject*) {}
void VeskDropCellView::cancelUpload(QObject*) {}
void VeskDropCellView::retryFailedUpload(QObject*) {}
void VeskDropCellView::openLocalFile(QObject*) {}
void VeskDropCellView::confirmPermanentDeleteOfDrop(const VSKDropRef&, VeskDropCellViewDelegate*, QWidget*) {}
QStringList VeskDropCellView::writableTypesForPasteboard(Qt::KeyboardModifiers)
{
    return {};
}
QUrl VeskDropCellView::draggedURL(Qt::KeyboardModifiers) const
{
    // An empty address, for which isValid is false, whatever modifiers are held.
    return {};
}
std::unique_ptr<QMimeData> VeskDropCellView::mimeDataForDrag(Qt::KeyboardModifiers)
{
    // This is an empty pointer, not an empty QMimeData, so a caller has to test it before use.
    return {};
}
void VeskDropCellView::setupAdditionalDraggingFlags(Qt::KeyboardModifiers) {}
void VeskDropCellView::updateDropCachingInfo() {}
QPixmap VeskDropCellView::draggingImage(Qt::KeyboardModifiers)
{
    // A null pixmap, which isNull detects.
    return {};
}
void VeskDropCellView::sendSegmentEvent(Qt::KeyboardModifiers) {}
QPixmap VeskDropCellView::linkDragImage(const QString&)
{
    return {};
}
Qt::DropAction VeskDropCellView::startDrag(Qt::KeyboardModifiers)
{
    // IgnoreAction tells the caller that no data was moved or copied. The call returns at once,
    // unlike QDrag::exec, which waits until the drag ends.
    return Qt::IgnoreAction;
}
qreal VeskDropCellView::titleViewOpacity() const
{
    // Together with the 0 of hoverViewOpacity this describes a cell at rest: title opaque, hover
    // view invisible.
    return 1;
}
qreal VeskDropCellView::hoverViewOpacity() const
{
    return 0;
}
void VeskDropCellView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
}
void VeskDropCellView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
}
void VeskDropCellView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}
void VeskDropCellView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}
void VeskDropCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}
void VeskDropCellView::buildViews() {}
void VeskDropCellView::configureViewsWhenDropIsCachingForAnnotate(const VSKDropRef&) {}
void VeskDropCellView::configureViewsWhenDropIsFinishedCachingForAnnotate(const VSKDropRef&) {}
void VeskDropCellView::updateRetryButtonAppearance() {}
void VeskDropCellView::applyTypeIcon(const VSKDropRef&) {}
void VeskDropCellView::setOpacity(QWidget*, qreal) {}
qreal VeskDropCellView::opacity(const QWidget*) const
{
    // The widget is not looked at, so a null pointer also gives 1.
    return 1;
}
void VeskDropCellView::animateOpacity(QWidget*, qreal, int) {}
