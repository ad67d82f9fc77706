#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/VeskDropsApiClientControllerDelegate.h"
#include "dropsui/client/VeskDropsListType.h"
#include "platform/NotificationCenter.h"

#include "foundation/ui/windows/KivraAlert.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class VeskDropsCollection;
class VeskDropsPushObserver;
struct PlatformError;

// Keeps one list of drops (the drops list or the favourites) in step with the
// service: the first page (for the drops list the user's cached first page is
// shown at once, then replaced by the service's), further pages on demand,
// the push events that change the list, and the list actions that go through
// the service (delete, favourite, rename) with their optimistic change and
// their rollback when the service refuses.
//
// Fetches are single-flight. Each one carries the fetch generation it started
// with; an answer whose generation is no longer current (a newer fetch, a
// sign-out) is dropped. Every answer of the service is applied on the main
// thread and only while the controller still exists. The network becoming
// reachable starts a fresh fetch.
//
// Lives on the main thread; every operation is called there.
class VeskDropsApiClientController : public QObject
{
    Q_OBJECT

public:
    static inline const QString EmptyNameMessage =
        QStringLiteral("You can't use an empty name. Please choose another name.");
    static inline const QString DeleteErrorTitle = QStringLiteral("Error deleting drop");
    static inline const QString FavoriteErrorTitle = QStringLiteral("Error favoriting drop");
    // Posted with a drop being deleted, before the service is asked.
    static inline const QString DropDeletedNotification = QStringLiteral("VeskPusherDropDeletedNotification");

    explicit VeskDropsApiClientController(VeskListType listType, QObject* parent = nullptr);
    ~VeskDropsApiClientController() override;

    VeskListType listType() const { return m_listType; }
    VeskDropsCollection* drops() const { return m_drops; }
    VeskDropsApiClientControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskDropsApiClientControllerDelegate* delegate) { m_delegate = delegate; }

    bool getFetching() const { return m_isFetching; }
    // Always tells the delegate, also when the value does not change.
    void setFetching(bool fetching);
    bool isInitiallyFetched() const { return m_isInitiallyFetched; }
    bool showingStatic() const { return m_showingStatic; }
    quint64 fetchGeneration() const { return m_fetchGeneration; }
    QStringList deletingSlugs() const { return m_deletingSlugs; }

    // Runs once after the next load of the drops list (cached page or first
    // page, whichever comes first), then is cleared.
    void setAfterDropsLoadEvent(std::function<void()> event) { m_afterDropsLoadEvent = std::move(event); }

    // The empty-name alert while it is shown.
    KivraAlert* emptyNameAlert() const { return m_emptyNameAlert.data(); }
    void setEmptyNameAlert(std::nullptr_t) { m_emptyNameAlert.clear(); }

    void fetchDropsWithDelegate(VeskDropsApiClientControllerDelegate* delegate);
    // A fresh fetch of the first page; nothing while a fetch runs.
    void fetchDrops();
    // Asks for the next page when none is in flight and the service has more;
    // answers whether it did.
    bool loadMoreDrops();
    // Every answer in flight is ignored from now on.
    void invalidateInFlightFetches();
    void deleteCachedDrops();

    // The loaded drop with the slug, handed over at once; nothing is asked.
    void fetchDropWithSlug(const QString& slug, const std::function<void(VSKDropRef)>& completion) const;
    VSKDropRef cachedDropWithSlug(const QString& slug) const;

    // Marks the drop as trash and deletes it on the service; a failure puts it
    // back and tells the user.
    void deleteDrop(const VSKDropRef& drop);
    void handleDeleteDrop(const VSKDropRef& drop, const std::optional<PlatformError>& error);
    // Flips the favourite mark at once; a failure flips it back.
    void toggleFavorite(const VSKDropRef& drop);
    // Renames at once, keeping the old extension; a failure restores the name.
    void renameDrop(const VSKDropRef& drop, const QString& name);
    void updateExistingDrop(const VSKDropRef& drop, const QString& oldName);

    // Brings drop files into the local cache.
    void cacheDrop(const VSKDropRef& drop);
    void cacheDrops(const QList<VSKDropRef>& drops);
    void copyDropToCache(const VSKDropRef& drop, const QUrl& fileURL);

    // Leftover recordings and the failed-uploads folder, drops list only.
    void fetchFailedRecordings();
    void refreshFailedUploads();

protected:
    void networkReachable();

private:
    void finishFirstPage(quint64 generation, const std::optional<QList<VSKDropRef>>& drops,
                         const std::optional<PlatformError>& error);
    void showStaticDrops(quint64 generation, const QList<VSKDropRef>& drops);
    void finishNextPage(quint64 generation, const std::optional<QList<VSKDropRef>>& drops,
                        const std::optional<PlatformError>& error);
    void runAfterDropsLoadEvent();
    void moveRecordingToFailedUploads(const QString& entryPath, const QString& entryName,
                                      const QString& fileName, std::function<void()> done);
    void refreshFailedUploadsFromFolder(const QString& folder);

    const VeskListType m_listType;
    VeskDropsCollection* m_drops;
    VeskDropsPushObserver* m_pushObserver;
    VeskDropsApiClientControllerDelegate* m_delegate = nullptr;
    bool m_isFetching = false;
    bool m_isInitiallyFetched = false;
    bool m_showingStatic = false;
    quint64 m_fetchGeneration = 0;
    QStringList m_deletingSlugs;
    QPointer<KivraAlert> m_emptyNameAlert;
    std::function<void()> m_afterDropsLoadEvent;
    NotificationCenter::Token m_reachableObserver = 0;
};
