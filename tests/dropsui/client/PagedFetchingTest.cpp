// The drops and favourites fetchers against the local service: the cached
// first page shown at once, pages appended, stale answers dropped, and page
// failures handed to the list.
#include "dropsui/client/DropsListServiceFixture.h"

#include "foundation/KivraNotificationNames.h"
#include "service/FirstPageDropsCache.h"

using namespace DropsListTestSupport;

namespace {
class PagedFetchingTest : public DropsListServiceFixture
{
};
} // namespace

TEST_F(PagedFetchingTest, CachedPageShowsAtOnceThenTheServicePageReplacesIt)
{
    // The cached page holds a drop the service no longer lists.
    const QString gone = seedDrop({{"name", "Old.png"}, {"created_at", "2025-01-01T00:00:00.000Z"}});
    const QJsonArray cached{itemJson(gone)};
    ASSERT_EQ(asUser("DELETE", "/api/v4/items/" + gone, {{"permanent", true}}).status / 100, 2);
    ASSERT_TRUE(FirstPageDropsCache().write(userId, QJsonDocument(cached).toJson()));
    seedDrops({{"count", 3}, {"name", "Shot.png"}});
    int loadEvents = 0;
    DropsController& controller = DropsController::shared();
    controller.setAfterDropsLoadEvent([&] { ++loadEvents; });

    controller.fetchDrops();
    // The cached page is on screen before the service has answered.
    EXPECT_TRUE(controller.getFetching());
    EXPECT_TRUE(controller.showingStatic());
    EXPECT_EQ(slugsOf(dropsList().drops()), QStringList({gone}));
    EXPECT_EQ(loadEvents, 1);

    ASSERT_TRUE(waitIdle(controller));
    EXPECT_TRUE(controller.isInitiallyFetched());
    EXPECT_FALSE(controller.showingStatic());
    EXPECT_EQ(dropsList().count(), 3);
    EXPECT_FALSE(dropsList().dropForIdentifier(gone));
    EXPECT_EQ(loadEvents, 1);
    EXPECT_EQ(delegate.events, QStringList({"start:0", "finish:0", "finish:0"}));
}

TEST_F(PagedFetchingTest, PagesOfDropsAndFavouritesAppendUntilTheLast)
{
    seedDrops({{"count", 23}, {"name", "Drop.png"}});
    seedDrops({{"count", 12}, {"name", "Liked.png"}, {"favorite", true}});

    struct Case
    {
        VeskDropsApiClientController* controller;
        QList<int> counts; // after the first page and each further one
    };
    const Case cases[] = {{&DropsController::shared(), {10, 20, 30, 35}},
                          {&FavoritesController::shared(), {10, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller->listType());
        VeskDropsApiClientController& controller = *c.controller;
        ASSERT_TRUE(fetchFirstPage(controller));
        EXPECT_EQ(controller.drops()->count(), c.counts.first());
        for (qsizetype i = 1; i < c.counts.size(); ++i) {
            ASSERT_TRUE(controller.loadMoreDrops());
            // Single-flight: no second page while one is on its way.
            EXPECT_FALSE(controller.loadMoreDrops());
            ASSERT_TRUE(waitIdle(controller));
            EXPECT_EQ(controller.drops()->count(), c.counts.at(i));
        }
        EXPECT_FALSE(controller.loadMoreDrops());
    }
    // Favourites are all in the favourites list, newest first.
    for (const VSKDropRef& drop : favoritesList().drops())
        EXPECT_TRUE(drop->isFavorite()) << drop->slug().toStdString();
    const auto ordered = dropsList().drops();
    EXPECT_TRUE(std::is_sorted(ordered.begin(), ordered.end(), [](const VSKDropRef& a, const VSKDropRef& b) {
        return a->createdAt() > b->createdAt();
    }));
}

TEST_F(PagedFetchingTest, AnswersOfAnInvalidatedFetchChangeNothing)
{
    seedDrops({{"count", 3}});
    DropsController& controller = DropsController::shared();
    controller.fetchDrops();
    // No cached page: nothing static is shown while the service answers.
    EXPECT_FALSE(controller.showingStatic());
    controller.fetchDrops(); // ignored while the first one runs
    controller.invalidateInFlightFetches();
    EXPECT_FALSE(controller.getFetching());

    // The service answers the one request; the answer is dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded("/api/v4/items", "GET").size() == 1; }, 10000));
    QTest::qWait(300);
    EXPECT_EQ(recorded("/api/v4/items", "GET").size(), 1);
    EXPECT_EQ(dropsList().count(), 0);
    EXPECT_FALSE(controller.isInitiallyFetched());
    EXPECT_FALSE(controller.getFetching());
}

TEST_F(PagedFetchingTest, AFailedPageLeavesTheListAndTellsTheList)
{
    seedDrops({{"count", 12}});
    FavoritesController& favorites = FavoritesController::shared();
    DropsController& controller = DropsController::shared();
    ASSERT_TRUE(fetchFirstPage(controller));
    ASSERT_EQ(dropsList().count(), 10);

    failNext("/api/v4/items", 500);
    ASSERT_TRUE(controller.loadMoreDrops());
    ASSERT_TRUE(waitIdle(controller));
    EXPECT_EQ(dropsList().count(), 10);
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].statusCode(), 500);

    failNext("/api/v4/items", 503);
    ASSERT_TRUE(fetchFirstPage(favorites));
    EXPECT_EQ(favoritesList().count(), 0);
    EXPECT_FALSE(favorites.isInitiallyFetched());
    ASSERT_EQ(delegate.errors.size(), 2u);
    EXPECT_TRUE(delegate.events.contains("error:1"));
}

TEST_F(PagedFetchingTest, NetworkComingBackFetchesTheFirstPageAgain)
{
    seedDrops({{"count", 2}});
    NotificationCenter::defaultCenter().post(KivraNotificationNames::NetworkReachable);
    ASSERT_TRUE(QTest::qWaitFor([] { return dropsList().count() == 2; }, 20000));
    EXPECT_TRUE(DropsController::shared().isInitiallyFetched());
    ASSERT_TRUE(waitIdle(FavoritesController::shared()));
    EXPECT_TRUE(FavoritesController::shared().isInitiallyFetched());
}
