// The list actions that go through the service: delete, favourite and rename,
// each applied at once and rolled back when the service refuses; and the
// local cache of drop files.
#include "dropsui/client/VeskDropsApiClientController.h"

#include "drops/UploadedDropCache.h"

#include "drops/UploadedDropCache.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/FailedUploadsFolder.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/VSKError.h"

#include <QFile>
#include <QFileInfo>

namespace {
template <typename Work> void onMain(const QPointer<VeskDropsApiClientController>& self, Work work)
{
    // The check of self is made on the main thread just before the work, so the raw pointer is
    // valid for that call; once the controller is gone, the work does not run.
    Dispatch::onMainThread([self, work = std::move(work)]() mutable {
        if (self)
            work(self.data());
    });
}

QString errorText(const std::optional<PlatformError>& error)
{
    return error ? error->debugDescription() : QStringLiteral("(null)");
}

// The extension of a file name: what follows the last full stop, unless that
// full stop begins the name.
QString pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "clip.tar.gz" gives "gz"; ".env" has its full stop at 0 and gives nothing, as does "a.b/c",
    // where a slash follows the last full stop.
    if (dot <= 0 || name.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    return name.mid(dot + 1);
}
} // namespace

// Takes one of three ways: a failed upload without a slug is finished locally, a collection is
// deleted by a call of its own without an announcement, and another drop is announced to the lists
// before the service is asked. Each leads to handleDeleteDrop(), which removes the drop or rolls
// back.
void VeskDropsApiClientController::deleteDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    drop->setTrash(true);
    const QString slug = drop->slug();
    const QPointer<VeskDropsApiClientController> self(this);

    // Without a slug there is nothing to name to the service, so the drop goes straight to the
    // success path. A failed upload that has a slug continues to the calls below.
    if (drop->isFailedUpload() && slug.isEmpty()) {
        handleDeleteDrop(drop, std::nullopt);
        return;
    }
    if (drop->isCollection()) {
        VSKAPIv5::shared().deleteCollectionWithId(
            slug, [self, drop](bool, std::optional<PlatformError> error) {
                onMain(self, [drop, error](VeskDropsApiClientController* controller) {
                    controller->handleDeleteDrop(drop, error);
                });
            });
        return;
    }
    // A second delete of the same slug while the first is in flight stops here, so the service
    // gets one request and the lists one notification.
    if (slug.isEmpty() || m_deletingSlugs.contains(slug))
        return;
    m_deletingSlugs.append(slug);
    // Every list drops the row now, as if the service had announced it.
    NotificationCenter::defaultCenter().post(DropDeletedNotification, QVariant::fromValue(drop));
    VSKAPIv5::shared().deleteDropWithId(
        slug, true, [self, drop, slug](bool, std::optional<PlatformError> error) {
            onMain(self, [drop, slug, error](VeskDropsApiClientController* controller) {
                // Released before the result is handled, on success and failure alike, so a
                // refused delete can be tried again.
                controller->m_deletingSlugs.removeAll(slug);
                controller->handleDeleteDrop(drop, error);
            });
        });
}

void VeskDropsApiClientController::handleDeleteDrop(const VSKDropRef& drop,
                                                    const std::optional<PlatformError>& error)
{
    if (!drop)
        return;
    if (error) {
        // The notification posted by deleteDrop() may already have taken the drop out of this
        // list; it is added only if missing, so that no second row appears.
        if (m_drops->indexForDrop(drop) == VeskDropsCollection::NotFound)
            m_drops->addDrop(drop);
        const VSKError wrapped = VSKError::initWithError(error);
        VeskNotification::notifyErrorWithTitle(DeleteErrorTitle, wrapped.message(),
                                               QStringLiteral("orvane://flyout"));
        drop->setTrash(false);
        m_drops->refreshDrops();
        Log::error(QStringLiteral("error deleting drop: %1").arg(errorText(error)));
        return;
    }
    if (drop->isFavorite())
        FavoritesController::shared().drops()->removeDrop(drop);
    m_drops->removeDrop(drop);
    // The file work captures the drop and not the controller, so it can finish even if the
    // controller is destroyed meanwhile.
    Dispatch::background([drop] {
        VeskSaveToDiskController& files = VeskSaveToDiskController::sharedController();
        if (!drop->localURL().isEmpty())
            files.removeFileFromDisk(drop->localURL());
        files.removeTempRecordingFor(drop);
        FailedUploadsFolder::removeEntry(drop->uuid(), drop->name());
    });
}

void VeskDropsApiClientController::toggleFavorite(const VSKDropRef& drop)
{
    if (!drop)
        return;
    drop->setIsFavorite(!drop->isFavorite());
    m_drops->refreshDrop(drop);
    const QPointer<VeskDropsApiClientController> self(this);
    VSKAPIv5::shared().favoriteDropWithSlug(
        drop->slug(), [self, drop](bool, std::optional<PlatformError> error) {
            onMain(self, [drop, error](VeskDropsApiClientController* controller) {
                if (error) {
                    VeskNotification::notifyErrorWithTitle(FavoriteErrorTitle, error->localizedDescription());
                    drop->setIsFavorite(!drop->isFavorite());
                    controller->m_drops->refreshDrop(drop);
                    return;
                }
                // The favourites and the drops list hear of the change only after the service has
                // agreed; until then just this controller's collection was refreshed, so a failure
                // has only that one to put right.
                FavoritesController::shared().drops()->favoriteDrop(drop);
                DropsController::shared().drops()->favoriteDrop(drop);
            });
        });
}

void VeskDropsApiClientController::renameDrop(const VSKDropRef& drop, const QString& name)
{
    if (!drop)
        return;
    const QString oldName = drop->name();
    const QString extension = pathExtension(oldName);

    if (name.isEmpty()) {
        // One alert at a time: m_emptyNameAlert is a QPointer and reads as null again once the
        // alert is destroyed. It is set before the move, since alert is empty after ownership
        // passes to the delegate.
        if (!m_emptyNameAlert && m_delegate) {
            std::unique_ptr<KivraAlert> alert =
                KivraAlert::alertWithMessage(EmptyNameMessage, QStringLiteral("OK"), QString(), QString());
            m_emptyNameAlert = alert.get();
            m_delegate->showAlert(std::move(alert));
        }
        drop->setName(oldName);
        updateExistingDrop(drop, oldName);
        return;
    }

    const QString typed = pathExtension(name);
    QString finalName = name;
    // With "shot.png" as the old name, "cat" becomes "cat.png", "cat.jpg" becomes "cat.jpg.png"
    // and "cat.png" stays as typed. Case counts, so "cat.PNG" becomes "cat.PNG.png". If the old
    // name has no extension, the new one is kept as typed.
    if (typed.isEmpty() || typed != extension)
        finalName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    if (finalName == oldName)
        return;

    drop->setName(finalName);
    updateExistingDrop(drop, oldName);
    const QPointer<VeskDropsApiClientController> self(this);
    VSKAPIv5::shared().updateDropWithDrop(
        drop, finalName,
        [self, drop, oldName, finalName](std::optional<QVariantMap>, std::optional<PlatformError> error) {
            onMain(self, [drop, oldName, finalName, error](VeskDropsApiClientController* controller) {
                if (error) {
                    Log::error(QStringLiteral("drop rename error: %1").arg(errorText(error)));
                    drop->setName(oldName);
                    // The roles are swapped for the way back: the drop has its old name again and
                    // finalName is passed as the previous one, so the file on disk is renamed back
                    // too.
                    controller->updateExistingDrop(drop, finalName);
                    return;
                }
                Log::error(QStringLiteral("drop renamed successfully"));
            });
        });
}

// Expects the drop to carry its new name already, with oldName the one it had before. A drop this
// list does not hold gets its local URL and nothing more.
void VeskDropsApiClientController::updateExistingDrop(const VSKDropRef& drop, const QString& oldName)
{
    if (!drop)
        return;
    drop->setLocalURL(drop->prepareCacheURL());
    const VSKDropRef held = m_drops->dropForIdentifier(drop->slug());
    if (!held)
        return;
    // The held drop may be another object with the same slug, so the name is copied onto it before
    // its row is refreshed.
    held->setName(drop->name());
    if (oldName != drop->name())
        VeskSaveToDiskController::sharedController().renameDrop(drop, oldName);
    m_drops->refreshDrop(held);
}

void VeskDropsApiClientController::cacheDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    Dispatch::background([drop] { drop->downloadToCache(); });
}

void VeskDropsApiClientController::cacheDrops(const QList<VSKDropRef>& drops)
{
    // Null entries are passed over, so one of them does not stop the rest of the page.
    for (const VSKDropRef& drop : drops) {
        if (drop)
            drop->downloadToCache();
    }
}

void VeskDropsApiClientController::copyDropToCache(const VSKDropRef& drop, const QUrl& fileURL)
{
    // The file this machine just uploaded: the copy taken when the upload
    // began becomes the cache file, away from the main thread, and is never
    // downloaded again.
    UploadedDropCache::keep(drop, fileURL);
}
