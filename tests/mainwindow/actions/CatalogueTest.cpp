// The catalogue of actions, the reading of the saved order and the top-up that
// adds catalogue actions missing from it.

#include "foundation/KivraFeature.h"
#include "foundation/RequestVideoFeature.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/Action.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
const QString kSaved = QStringLiteral("veskSaveActions");
const QString kUserSet = QStringLiteral("veskSaveActionsUserSet");

// Stores the ids as 64-bit integers inside the variants. The kind of value matters: a list that
// holds text is not topped up, as the last test shows.
QVariantList numbers(const QList<int>& ids)
{
    QVariantList values;
    for (int id : ids)
        values << qint64(id);
    return values;
}

// Reads the raw value, without the adjustment `VeskPreferences::actions()` may make. A missing key
// gives an empty list.
QList<int> storedIds()
{
    QList<int> ids;
    for (const QVariant& v : UserDefaults::standard().objectForKey(kSaved).toList())
        ids << v.toInt();
    return ids;
}

// Sets both marks through the feature objects, so the tests do not depend here on how a feature
// stores its flag.
void setFeaturesNew(bool isNew)
{
    KivraFeature(QStringLiteral("ScrollingCapture")).setIsNewFeature(isNew);
    RequestVideoFeature().setIsNewFeature(isNew);
}
} // namespace

class CatalogueTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::registerDefaults();
    }
};

// Ids run from 1 without gaps, so the entry at index i has id i + 1. The table then checks a
// sample of entries in detail, among them those whose tile title is shorter than the name, such as
// "Upload" for "Upload File".
TEST_F(CatalogueTest, ThirteenEntriesInIdOrderWithTheirLabelsAndSlots)
{
    const QList<Action> all = Action::catalogue();
    ASSERT_EQ(all.size(), 13);
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].id, i + 1);

    const struct
    {
        qint64 id;
        const char* name;
        const char* tile;
        const char* image;
        const char* selector;
        const char* shortcutKey;
    } cases[] = {
        {1, "Record", "Record", "record", "recordClicked", "recordScreenShortcut"},
        {5, "Scrolling Screenshot", "Scrolling Screenshot", "scrollingss",
         "scrollingScreenshotClickedWithButton", "scrollingScreenshotShortcut"},
        {6, "Upload File", "Upload", "upload", "uploadButtonClicked", "uploadFromComputer"},
        {9, "Record Camera Only", "Camera Only", "cameraonly", "cameraOnlyClicked", "cameraRecordShortcut"},
        {12, "Capture Previous Area", "Previous Area", "previousarea", "captureLastSelectionWithButton",
         "takePreviousAreaScreenshot"},
        {13, "Request", "Request", "requestVideo", "requestVideoURLWithButton",
         "copyRequestVideoURLToClipboardShortcut"},
    };
    for (const auto& c : cases) {
        const std::optional<Action> action = Action::withId(c.id);
        ASSERT_TRUE(action) << c.id;
        EXPECT_EQ(action->name, QString::fromUtf8(c.name));
        EXPECT_EQ(action->tileTitle(), QString::fromUtf8(c.tile));
        EXPECT_EQ(action->imageName, QString::fromUtf8(c.image));
        // The menu uses its own image, named after the tile's image with "_mm" added: "record"
        // becomes "record_mm".
        EXPECT_EQ(action->menuImageName(), QString::fromUtf8(c.image) + "_mm");
        EXPECT_EQ(action->selector, QByteArray(c.selector));
        EXPECT_EQ(action->shortcutKey, QString::fromUtf8(c.shortcutKey));
    }
    EXPECT_FALSE(Action::withId(14));
    EXPECT_FALSE(Action::withId(0)) << "the More tile is not in the catalogue";
    EXPECT_EQ(Action::moreEntry().accessibilityIdentifier(), "Action0More");
    EXPECT_EQ(Action::withId(1)->accessibilityIdentifier(), "Action1Record");
}

TEST_F(CatalogueTest, NewMarksFollowTheOnboardingFlagsOnEveryRequest)
{
    setFeaturesNew(true);
    EXPECT_TRUE(Action::withId(5)->isNew);
    EXPECT_TRUE(Action::withId(13)->isNew);
    // Only one of the two flags changes, and no call refreshes the catalogue. Action 13 must lose
    // its mark at the next request while 5 keeps its own, so the marks cannot be worked out once
    // and kept.
    UserDefaults::standard().setBool(QStringLiteral("hasSeenOnboarding.RequestVideo"), true);
    EXPECT_TRUE(Action::withId(5)->isNew);
    EXPECT_FALSE(Action::withId(13)->isNew);
    for (const Action& a : Action::catalogue()) {
        if (a.id != 5) {
            EXPECT_FALSE(a.isNew) << a.id;
        }
    }
}

// The result keeps the order of the ids asked for, not that of the catalogue: 14, 2, 0, 1, 99
// gives 2 and then 1.
TEST_F(CatalogueTest, UnknownIdsAreSkippedWhenResolving)
{
    const QList<Action> found = Action::resolve({14, 2, 0, 1, 99});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, 2);
    EXPECT_EQ(found[1].id, 1);
}

TEST_F(CatalogueTest, ReadingMovesRequestFourthOnlyWhileNewAndNotArrangedByTheUser)
{
    // Lacks both 5 and 13. Reading may put in 13, but never adds 5; that is left to the top-up.
    const QList<int> stored{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
    const struct
    {
        bool isNew;
        bool userSet;
        QList<int> stored;
        QList<int> read;
    } cases[] = {
        {true, false, stored, {1, 2, 3, 13, 4, 6, 7, 8, 9, 10, 11, 12}},
        {true, true, stored, stored},
        {false, false, stored, stored},
        {true, false, {13, 1, 2, 3, 4}, {1, 2, 3, 13, 4}},
        // Too short for a fourth place: left as stored.
        {true, false, {1, 2, 3}, {1, 2, 3}},
        {true, false, {2, 13}, {2, 13}},
    };
    for (const auto& c : cases) {
        setFeaturesNew(c.isNew);
        UserDefaults::standard().setBool(kUserSet, c.userSet);
        UserDefaults::standard().setArray(kSaved, numbers(c.stored));
        EXPECT_EQ(VeskPreferences::actions(), c.read) << c.isNew << c.userSet << c.stored.size();
        // The adjusted order exists only in the returned list, so reading it again later, once the
        // feature has been seen, gives the saved order unchanged.
        EXPECT_EQ(storedIds(), c.stored) << "reading never stores";
    }
}

// A new action goes in at index 4, any other missing one at the end. With 5 and 13 both missing
// from the user's list, 5 becomes fifth first and 13 then takes that place, which leaves 4, 13, 5,
// 6. If the user arranged nothing, reading has already put 13 fourth, so only 5 is inserted and
// the result is 3, 13, 5, 4.
TEST_F(CatalogueTest, TopUpInsertsNewActionsFifthAndStoresOncePerInsertion)
{
    const QList<int> old{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
    const struct
    {
        const char* what;
        bool isNew;
        bool userSet;
        QList<int> stored;
        QList<int> result;
        // One store for each id still missing after reading. The short list 2, 1 lacks eleven of
        // the thirteen ids, while "13 read fourth" needs one store because reading has supplied
        // the other id.
        int stores;
    } cases[] = {
        {"default order", true, false, Action::defaultOrder(), Action::defaultOrder(), 0},
        {"arranged by the user", true, true, old, {1, 2, 3, 4, 13, 5, 6, 7, 8, 9, 10, 11, 12}, 2},
        {"13 read fourth", true, false, old, {1, 2, 3, 13, 5, 4, 6, 7, 8, 9, 10, 11, 12}, 1},
        {"nothing new", false, false, old, {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 5, 13}, 2},
        {"unknown id stays",
         false,
         true,
         {1, 2, 14, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {1, 2, 14, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
         1},
        // The older ids fill the first places before a new one is placed.
        {"short list", true, true, {2, 1}, {2, 1, 3, 4, 13, 5, 6, 7, 8, 9, 10, 11, 12}, 11},
    };
    for (const auto& c : cases) {
        setFeaturesNew(c.isNew);
        UserDefaults::standard().setBool(kUserSet, c.userSet);
        UserDefaults::standard().setArray(kSaved, numbers(c.stored));
        int stores = 0;
        QList<QList<int>> seen;
        // Starts from the order as read, not as saved, so a Request that was moved to the fourth
        // place counts as present.
        const QList<int> result =
            Action::withMissingActions(VeskPreferences::actions(), [&](const QList<int>& l) {
                ++stores;
                seen << l;
            });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(stores, c.stores) << c.what;

        // Runs the same top-up against the settings, which must end up holding the order that the
        // counted run returned.
        Action::insertMissingActions();
        EXPECT_EQ(storedIds(), c.result) << c.what;
        EXPECT_EQ(UserDefaults::standard().boolForKey(kUserSet), c.userSet)
            << c.what << ": user flag untouched";
    }
}

// One text entry is enough to leave the whole list alone, although most of the catalogue is
// missing from it.
TEST_F(CatalogueTest, AStoredListWithTextIsNeverToppedUp)
{
    const QVariantList withText{qint64(1), QStringLiteral("2"), qint64(3)};
    UserDefaults::standard().setArray(kSaved, withText);
    Action::insertMissingActions();
    EXPECT_EQ(UserDefaults::standard().objectForKey(kSaved).toList(), withText);
}
