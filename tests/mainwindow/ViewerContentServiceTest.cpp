// The drop viewer's requests against the local service.
#include "foundation/MainThreadMarks.h"
#include "service/DropServiceFixture.h"

#include "dropsui/client/FavoritesController.h"
#include "mainwindow/ViewerContentViewController.h"

#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// Adds nothing to the fixture: both tests below rest on its helpers for seeding drops, asking as a
// user and reading back recorded requests.
class ViewerContentServiceTest : public DropServiceFixture
{
};

TEST_F(ViewerContentServiceTest, FavouriteFlipsAtOnceAndStaysOrFlipsBackWithTheAnswer)
{
    const struct
    {
        const char* name;
        bool known;
    } cases[] = {{"the service marks it", true}, {"the service does not know it", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VSKDropRef drop = VSKDrop::create();
        drop->setName(QStringLiteral("Clip.png"));
        // The seeded slug is one the service can find, while the made-up one gets the request
        // refused and so exercises the flip back.
        drop->setSlug(c.known ? seedDrop() : QStringLiteral("no-such-drop"));
        QMainWindow window;
        auto* viewer = new ViewerContentViewController(&window);
        window.setCentralWidget(viewer);
        viewer->setDrop(drop);
        window.show();

        viewer->favoriteButton()->click();
        // No event loop is started by the test between the click and this check, so the new state
        // has to come from the viewer itself.
        EXPECT_TRUE(drop->isFavorite()) << "the star turns before the answer";
        EXPECT_EQ(viewer->favoriteImageName(), QStringLiteral("star_filled"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !recorded("/api/v4/items/" + drop->slug() + "/favorite").isEmpty(); }, 20000));
        if (c.known) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // Asks the service, not the drop: the drop has been a favourite since the
                    // click and would prove nothing here.
                    return asUser("GET", "/api/v4/items/" + drop->slug())
                        .json()
                        .object()
                        .value("favorite")
                        .toBool();
                },
                20000));
            // The answer is in and handled.
            ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
            // An answer may still have work queued on the main thread once its job is gone;
            // running it first lets a wrong flip back show in the checks below.
            ASSERT_TRUE(MainThreadMarks::waitForQueued());
            EXPECT_TRUE(drop->isFavorite());
            EXPECT_EQ(viewer->favoriteImageName(), QStringLiteral("star_filled"));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !drop->isFavorite(); }, 20000));
            EXPECT_EQ(viewer->favoriteImageName(), QStringLiteral("star_empty"));
        }
    }
}

TEST_F(ViewerContentServiceTest, CollectionsAreFetchedOnceShortlyAfterTheDropIsSet)
{
    VSKDropRef drop = VSKDrop::create();
    drop->setName(QStringLiteral("Clip.png"));
    drop->setSlug(seedDrop());
    QMainWindow window;
    auto* viewer = new ViewerContentViewController(&window);
    window.setCentralWidget(viewer);
    viewer->setDrop(drop);
    // Checked straight after setDrop, so it shows that the request is not sent from within that
    // call.
    EXPECT_TRUE(recorded("/api/v4/items/" + drop->slug()).isEmpty()) << "not before 0.75 s";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorded("/api/v4/items/" + drop->slug()).isEmpty(); }, 20000));
    // Every request asked by then answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
    EXPECT_EQ(recorded("/api/v4/items/" + drop->slug()).size(), 1);
}
