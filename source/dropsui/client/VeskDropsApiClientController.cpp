/*
 * Loads one list of drops page by page and applies the answers to the collection and the delegate
 * on the main thread. fetchDrops() starts a new generation and asks for the first page, for the
 * drops list also for the stored one; showStaticDrops() and finishFirstPage() take these in.
 * loadMoreDrops() keeps the current generation and ends in finishNextPage(). Both entry points are
 * gated by m_isFetching, so a path that ends or abandons a request has to clear the flag, or later
 * fetches would do nothing.
 */
#include "dropsui/client/VeskDropsApiClientController.h"

#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskDropsPushObserver.h"
#include "foundation/KivraNotificationNames.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"

namespace {
// Runs the work on the main thread while the controller still exists. The
// pointer is taken on the main thread, before any answer can arrive.
template <typename Work> void onMain(const QPointer<VeskDropsApiClientController>& self, Work work)
{
    Dispatch::onMainThread([self, work = std::move(work)]() mutable {
        if (self)
            work(self.data());
    });
}
} // namespace

VeskDropsApiClientController::VeskDropsApiClientController(VeskListType listType, QObject* parent)
    : QObject(parent), m_listType(listType), m_drops(new VeskDropsCollection(listType, this)),
      m_pushObserver(new VeskDropsPushObserver(this))
{
    setFetching(false);
    m_reachableObserver = NotificationCenter::defaultCenter().addObserver(
        KivraNotificationNames::NetworkReachable, [this](const Notification&) { networkReachable(); }, this,
        NotificationCenter::Delivery::Queued);
}

VeskDropsApiClientController::~VeskDropsApiClientController()
{
    // The handler captures this, so its registration must not outlive the object.
    NotificationCenter::defaultCenter().removeObserver(m_reachableObserver);
}

void VeskDropsApiClientController::setFetching(bool fetching)
{
    m_isFetching = fetching;
    if (!m_delegate)
        return;
    if (fetching)
        m_delegate->apiControllerDidStartFetchingWithType(m_listType);
    else
        m_delegate->apiControllerDidFinishFetchingWithType(m_listType);
}

void VeskDropsApiClientController::networkReachable()
{
    fetchDrops();
}

void VeskDropsApiClientController::fetchDropsWithDelegate(VeskDropsApiClientControllerDelegate* delegate)
{
    // The delegate is replaced even if a fetch is already running; the answer of that fetch then
    // goes to the new one, as m_delegate is read when the answer arrives.
    m_delegate = delegate;
    fetchDrops();
}

void VeskDropsApiClientController::fetchDrops()
{
    if (m_isFetching)
        return;
    // If the counter stood at 4, this fetch carries 5; should invalidateInFlightFetches() raise it
    // to 6, the answer carrying 5 is ignored.
    const quint64 generation = ++m_fetchGeneration;
    setFetching(true);
    m_isInitiallyFetched = false;
    m_drops->defineGeneralDrops({});

    VSKAPIv5& api = VSKAPIv5::shared();
    const QPointer<VeskDropsApiClientController> self(this);
    if (m_listType == VeskDropsListTypeDrops) {
        m_showingStatic = true;
        const auto account = VeskAccountController::sharedController().account();
        api.readStaticDropsForUser(account ? account->uid() : QString(),
                                   [self, generation](QList<VSKDropRef> drops, std::optional<PlatformError>) {
                                       onMain(self, [generation, drops](VeskDropsApiClientController* self) {
                                           self->showStaticDrops(generation, drops);
                                       });
                                   });
    }
    api.userDropsWithFavorites(
        m_listType == VeskDropsListTypeFavorites, false,
        [self, generation](std::optional<QList<VSKDropRef>> drops, std::optional<PlatformError> error) {
            onMain(self, [generation, drops, error](VeskDropsApiClientController* self) {
                self->finishFirstPage(generation, drops, error);
            });
        });
}

void VeskDropsApiClientController::showStaticDrops(quint64 generation, const QList<VSKDropRef>& drops)
{
    if (generation != m_fetchGeneration)
        return;
    // With nothing stored, the delegate is not told and the after-load event stays pending for
    // finishFirstPage().
    if (drops.isEmpty()) {
        m_showingStatic = false;
        return;
    }
    m_drops->defineGeneralDrops(drops);
    m_drops->replaceDrops(drops);
    // The delegate hears of a finish, but m_isFetching is not cleared here, so loadMoreDrops()
    // goes on refusing while the request to the service runs.
    if (m_delegate)
        m_delegate->apiControllerDidFinishFetchingWithType(m_listType);
    runAfterDropsLoadEvent();
}

void VeskDropsApiClientController::finishFirstPage(quint64 generation,
                                                   const std::optional<QList<VSKDropRef>>& drops,
                                                   const std::optional<PlatformError>& error)
{
    // This must come before setFetching(false): an outdated answer would otherwise clear the flag
    // of a newer fetch.
    if (generation != m_fetchGeneration)
        return;
    setFetching(false);
    const bool mainList = m_listType == VeskDropsListTypeDrops;
    if (mainList)
        m_showingStatic = false;
    // A missing list counts as a failure even without an error. The collection is then left as it
    // is and m_isInitiallyFetched stays false.
    if (error || !drops) {
        const VSKError wrapped =
            VSKError::errorWithError(error, VSKError::location(__FILE__, "fetchDrops", __LINE__));
        if (m_delegate)
            m_delegate->fetchingDropsError(wrapped, m_listType);
    } else {
        m_drops->defineGeneralDrops(*drops);
        m_drops->replaceDrops(*drops);
        if (mainList)
            cacheDrops(*drops);
        m_isInitiallyFetched = true;
    }
    // Also after a failure, so a refused request does not hold back the waiting event; if the
    // stored page has already run it, nothing is left to run.
    if (mainList)
        runAfterDropsLoadEvent();
}

void VeskDropsApiClientController::runAfterDropsLoadEvent()
{
    if (!m_afterDropsLoadEvent)
        return;
    // Taken out and cleared before the call, so the event runs once and may itself set a following
    // event without losing it.
    const auto event = std::move(m_afterDropsLoadEvent);
    m_afterDropsLoadEvent = nullptr;
    event();
}

bool VeskDropsApiClientController::loadMoreDrops()
{
    if (m_isFetching)
        return false;
    const bool favorites = m_listType == VeskDropsListTypeFavorites;
    VSKAPIv5& api = VSKAPIv5::shared();
    const bool due =
        favorites ? api.hasMoreFaveDrops() : (m_listType == VeskDropsListTypeDrops && api.hasMoreDrops());
    if (!due)
        return false;
    setFetching(true);
    // Not raised here: the next page continues the list of the current fetch and goes stale
    // together with it.
    const quint64 generation = m_fetchGeneration;
    QPointer<VeskDropsApiClientController> self(this);
    Dispatch::background([self, favorites, generation] {
        VSKAPIv5::shared().userDropsWithFavorites(
            favorites, true,
            [self, generation](std::optional<QList<VSKDropRef>> drops, std::optional<PlatformError> error) {
                Dispatch::onMainThread([self, generation, drops, error] {
                    if (self)
                        self->finishNextPage(generation, drops, error);
                });
            });
    });
    return true;
}

void VeskDropsApiClientController::finishNextPage(quint64 generation,
                                                  const std::optional<QList<VSKDropRef>>& drops,
                                                  const std::optional<PlatformError>& error)
{
    if (generation != m_fetchGeneration)
        return;
    setFetching(false);
    if (error || !drops) {
        const VSKError wrapped =
            VSKError::errorWithError(error, VSKError::location(__FILE__, "loadMoreDrops", __LINE__), true);
        if (m_delegate)
            m_delegate->fetchingDropsError(wrapped, m_listType);
        return;
    }
    m_drops->addDrops(*drops);
    cacheDrops(*drops);
}

void VeskDropsApiClientController::invalidateInFlightFetches()
{
    // Answers of the old generation return before they reach setFetching(false), so the flag has
    // to be cleared here; otherwise fetchDrops() and loadMoreDrops() would stay blocked.
    ++m_fetchGeneration;
    setFetching(false);
}

void VeskDropsApiClientController::deleteCachedDrops()
{
    m_drops->deleteCachedDrops();
}

void VeskDropsApiClientController::fetchDropWithSlug(const QString& slug,
                                                     const std::function<void(VSKDropRef)>& completion) const
{
    // Called before this method returns, with null when no loaded drop has the slug.
    if (completion)
        completion(cachedDropWithSlug(slug));
}

VSKDropRef VeskDropsApiClientController::cachedDropWithSlug(const QString& slug) const
{
    for (const VSKDropRef& drop : m_drops->drops()) {
        if (drop->slug() == slug)
            return drop;
    }
    return nullptr;
}
