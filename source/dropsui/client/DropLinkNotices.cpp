/*
 * Passes each notice on to VeskNotification and holds the one replaceable instance that callers
 * reach through shared(). A mutex guards the swap of that instance but not the calls made on it.
 */
#include "dropsui/client/DropLinkNotices.h"

#include "notifications/VeskNotification.h"

#include <QMutex>

#include <vector>

void DropLinkNotices::linkCopiedForMultipleDrops()
{
    VeskNotification::notifyLinkCopiedForMultipleDrops();
}

void DropLinkNotices::linkIsReadyToShare(const VSKDropRef& drop, int copyContentType)
{
    VeskNotification::notifyLinkIsReadyToShare(drop, copyContentType);
}

void DropLinkNotices::linkUploadedForDrop(const VSKDropRef& drop)
{
    VeskNotification::notifyLinkUploadedForDrop(drop);
}

void DropLinkNotices::embedCodeReadyToShare()
{
    VeskNotification::notifyEmbedCodeReadyToShare();
}

void DropLinkNotices::notify(const QString& title, const QString& description)
{
    VeskNotification::notifyWithTitle(title, description);
}

void DropLinkNotices::copyFailed(const QString& reason)
{
    VeskNotification::notifyWithTitle(QStringLiteral("Could not copy"), reason, VSKDropRef{}, true);
}

namespace {
// Must be held around current(), whose returned reference install() assigns to.
QMutex lock;
std::shared_ptr<DropLinkNotices>& current()
{
    static std::shared_ptr<DropLinkNotices> notices = std::make_shared<DropLinkNotices>();
    return notices;
}
} // namespace

DropLinkNotices& DropLinkNotices::shared()
{
    QMutexLocker locker(&lock);
    // The reference outlives the lock, so it has to stay valid after a later install().
    return *current();
}

void DropLinkNotices::install(std::shared_ptr<DropLinkNotices> notices)
{
    QMutexLocker locker(&lock);
    // A caller may still hold the one being replaced; it stays alive until exit.
    static std::vector<std::shared_ptr<DropLinkNotices>> retired;
    // Kept before the assignment below, which could otherwise drop the last owner while another
    // thread is still inside a notice.
    retired.push_back(current());
    current() = notices ? std::move(notices) : std::make_shared<DropLinkNotices>();
}
