/*
 * Clicks and types into a drop's title header inside a real window and checks what each rename
 * leaves behind: the drop's name, the shown title, the delegate counts and the requests sent.
 * Every header is set up by HeaderWindow, whose rename() plays one whole edit from click to
 * finishing key. The rename tests run against the local service and wait for its requests, answers
 * and analytics; the others need only the notification bus, and the last test checks the static
 * name helpers without a window. The drops controller and the analytics client are shared across
 * tests, so the rename fixture attaches or resets them around each one.
 */
#include "mainwindow/MainDropItemView.h"
#include "mainwindow/MainDropItemViewDelegate.h"

#include "foundation/MainThreadMarks.h"
#include "notifications/NotificationBusFixture.h"
#include "service/DropServiceFixture.h"

#include "dropsui/client/DropsController.h"
#include "dropsui/client/VeskDropsApiClientControllerDelegate.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "service/AnalyticsSettings.h"
#include "service/VeskSegmentClient.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the two callbacks separately, since a rename can change the title without reporting the
// enter key: a drop from the list leaves enterKeys at 0 while titleChanges still goes up.
struct RecordingHeaderDelegate final : MainDropItemViewDelegate
{
    void didTapEnterKey() override { ++enterKeys; }
    void didTitleChange() override { ++titleChanges; }
    int enterKeys = 0;
    int titleChanges = 0;
};

// The drops list's side of a rename: the alerts it would show.
struct RecordingDropsDelegate final : VeskDropsApiClientControllerDelegate
{
    void apiControllerDidStartFetchingWithType(VeskListType) override {}
    void apiControllerDidFinishFetchingWithType(VeskListType) override {}
    void fetchingDropsError(const VSKError&, VeskListType) override {}
    // Takes over the alert and keeps only its text; the alert itself is gone when the call
    // returns.
    void showAlert(std::unique_ptr<KivraAlert> alert) override { alerts << alert->messageText(); }
    QStringList alerts;
};

// The slug decides which path a rename takes. With one, the drop also gets a share URL and counts
// as uploaded; with the default empty slug it has neither and its rename sends no request.
VSKDropRef makeDrop(const QString& name, const QString& slug = {})
{
    VSKDropRef drop = VSKDrop::create();
    drop->setName(name);
    drop->setSlug(slug);
    if (!slug.isEmpty())
        drop->setShareURL(QUrl(QStringLiteral("https://kivra.example/s/") + slug));
    return drop;
}

// A shown, active window holding one header, as the viewer places it.
class HeaderWindow
{
public:
    // The header and the line edit are children of the window, so Qt deletes them together with it
    // and the raw pointers are valid only as long as this object lives.
    explicit HeaderWindow(const VSKDropRef& drop)
    {
        window.resize(320, 60);
        header = new MainDropItemView(drop, &window);
        header->setGeometry(10, 10, 300, 26);
        // A second field that can take the focus, for the test that leaves the title without
        // pressing a key.
        other = new QLineEdit(&window);
        other->setGeometry(10, 40, 100, 18);
        header->setDelegate(&delegate);
        window.show();
        window.activateWindow();
        // Key events and focus changes depend on the window being active, so nothing is clicked or
        // typed before this. It is an EXPECT because a fatal assertion returns from its function,
        // which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    }

    // The header is 300 wide and 26 high, so this clicks at (280, 13). The title ends 30 before
    // the right edge, at 270, which puts the click beside the text field and on the header's own
    // area.
    void clickHeader() { QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() - 20, 13)); }
    // Starts a rename, replaces the whole title with the text (nothing types
    // nothing and deletes the selection) and ends with the key.
    void rename(const QString& typed, Qt::Key finish = Qt::Key_Return)
    {
        clickHeader();
        // A fatal failure here leaves only this helper; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(header->dropTitleTouched());
        if (typed.isEmpty())
            QTest::keyClick(header->dropTitle(), Qt::Key_Backspace);
        else
            QTest::keyClicks(header->dropTitle(), typed);
        QTest::keyClick(header->dropTitle(), finish);
    }

    QWidget window;
    MainDropItemView* header = nullptr;
    QLineEdit* other = nullptr;
    RecordingHeaderDelegate delegate;
};

} // namespace

// Renames against the local service: an uploaded drop is renamed through the
// drops list and the service, a drop without a share link only locally.
class MainDropItemViewRenameTest : public DropServiceFixture
{
protected:
    // The base fixture comes first because api() and hook() need its service. The analytics calls
    // recorded so far are deleted, as renamedEvents() counts everything the service holds and
    // events of an earlier test would be added to this one's. If that deletion fails, the test
    // body does not run.
    void SetUp() override
    {
        DropServiceFixture::SetUp();
        VeskPreferences::registerDefaults();
        AnalyticsSettings::registerDefaults();
        UserDefaults::standard().setString(QStringLiteral("baseurl"), api().toString());
        VeskSegmentClient::resetForTesting();
        ASSERT_EQ(TestHttp::send("DELETE", hook("/__test/analytics")).status, 200);
        DropsController::shared().setDelegate(&dropsDelegate);
    }
    void TearDown() override
    {
        // The shared controller outlives the fixture, so it has to let go of dropsDelegate before
        // that member is destroyed.
        DropsController::shared().setDelegate(nullptr);
        VeskSegmentClient::resetForTesting();
        DropServiceFixture::TearDown();
    }

    // The names the service was asked to give the drop, in order.
    QStringList namesSentFor(const QString& slug)
    {
        QStringList names;
        for (const auto& request : recorded(QStringLiteral("/api/v4/items/") + slug, QStringLiteral("PUT"))) {
            const QJsonValue body = request.toObject().value("body");
            // A body that is no JSON object is still added, as text, so an unexpected request
            // makes the list longer and fails the comparison instead of being passed over.
            names << (body.isObject() ? body.toObject().value("name").toString() : body.toString());
        }
        return names;
    }

    // Asks the service for the track calls it has received and counts those with the rename event.
    // Events arrive some time after the rename, so the result has to be polled; a missing or
    // malformed part of the answer counts as no event.
    int renamedEvents()
    {
        int count = 0;
        const QJsonArray calls =
            TestHttp::get(hook("/__test/analytics?kind=track")).json().object().value("calls").toArray();
        for (const auto& call : calls) {
            const QJsonObject body = call.toObject().value("body").toObject();
            if (body.value("event").toString() == MainDropItemView::RenamedEvent)
                ++count;
        }
        return count;
    }

    RecordingDropsDelegate dropsDelegate;
};

// Runs each row in a window of its own. For an uploaded drop the typed text is taken whole and the
// old extension is added: "holiday.png" over "photo.png" gives the name "holiday.png.png" and the
// title "holiday.png". For a local drop the same text gives "holiday.png" for both, as its title
// shows the full name after a rename.
TEST_F(MainDropItemViewRenameTest, TheTypedTitleBecomesTheNameKeepingTheExtension)
{
    const struct
    {
        const char* name;
        bool uploaded;
        const char* typed;
        Qt::Key finish;
        const char* expectedName;
        const char* expectedTitle;
        const char* sent; // the name the service is asked for; null: none
    } cases[] = {
        {"photo.png", true, "holiday", Qt::Key_Return, "holiday.png", "holiday", "holiday.png"},
        {"photo.png", false, "holiday", Qt::Key_Return, "holiday.png", "holiday.png", nullptr},
        {"photo.png", true, "a/b?c", Qt::Key_Return, "abc.png", "abc", "abc.png"},
        {"photo.png", false, "a\\b%c*d!e|f\"g<h>i", Qt::Key_Return, "abcdefghi.png", "abcdefghi.png",
         nullptr},
        // An emptied title leaves the name as it is.
        {"photo.png", true, "", Qt::Key_Return, "photo.png", "photo", nullptr},
        {"photo.png", false, "", Qt::Key_Return, "photo.png", "photo.png", nullptr},
        // Without an extension the name stays whatever is typed.
        {"notes", true, "other", Qt::Key_Return, "notes", "notes", nullptr},
        {"notes", false, "other", Qt::Key_Return, "notes", "notes", nullptr},
        // The typed text is the part without extension on the service's drops.
        {"photo.png", true, "holiday.png", Qt::Key_Return, "holiday.png.png", "holiday.png",
         "holiday.png.png"},
        {"photo.png", false, "holiday.png", Qt::Key_Return, "holiday.png", "holiday.png", nullptr},
        // Escape applies the name the rename began with.
        {"photo.png", true, "holiday", Qt::Key_Escape, "photo.png", "photo", nullptr},
        {"photo.png", false, "holiday", Qt::Key_Escape, "photo.png", "photo.png", nullptr},
        // Only removed characters: an empty name locally gives "." + extension.
        {"photo.png", false, "/?*", Qt::Key_Return, ".png", ".png", nullptr},
    };

    int expectedEvents = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.uploaded ? " uploaded, typed " : " local, typed ") + c.typed);
        // namesSentFor() filters by slug, so a drop seeded for this row keeps the requests of
        // earlier rows out of its list.
        const QString slug = c.uploaded ? seedDrop() : QString();
        HeaderWindow window(makeDrop(QString::fromUtf8(c.name), slug));
        window.rename(QString::fromUtf8(c.typed), c.finish);

        // These checks follow the key press without any wait: the rename has to be applied locally
        // at once, whether or not the service has answered.
        EXPECT_FALSE(window.header->dropTitleTouched());
        EXPECT_TRUE(window.header->dropTitle()->isReadOnly());
        EXPECT_EQ(window.header->drop()->name(), QString::fromUtf8(c.expectedName));
        EXPECT_EQ(window.header->dropTitle()->text(), QString::fromUtf8(c.expectedTitle));
        // One change is reported for every row, including Escape, an emptied title and a name
        // without extension, where the name ends up as it was.
        EXPECT_EQ(window.delegate.titleChanges, 1);
        EXPECT_EQ(window.delegate.enterKeys, 0) << "the drop does not come from the editor";
        ++expectedEvents;
        if (c.uploaded) {
            const QStringList expected = c.sent ? QStringList{QString::fromUtf8(c.sent)} : QStringList{};
            // A request that should come can be polled for. One that should not come cannot, so
            // the other branch first lets the queued work and the network jobs run out and only
            // then expects an empty list.
            if (c.sent) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !namesSentFor(slug).isEmpty(); }, 15000));
            } else {
                // Whatever was asked has been answered, so the service has seen it.
                ASSERT_TRUE(MainThreadMarks::waitForQueued());
                ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
            }
            EXPECT_EQ(namesSentFor(slug), expected);
            // The service's answer leaves the name in place.
            EXPECT_EQ(window.header->drop()->name(), QString::fromUtf8(c.expectedName));
        }
    }
    // Checked once after the loop, because the events are delivered in their own time. The 13 rows
    // have to bring at least 13 events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return renamedEvents() >= expectedEvents; }, 20000))
        << "every applied rename, Escape included, is counted as \"drop_renamed\"";
    EXPECT_TRUE(dropsDelegate.alerts.isEmpty());
}

// All three typed characters are forbidden, so nothing is left to use as a name. A local drop
// would become ".png" here; an uploaded one keeps "photo.png", sends no request and raises the
// alert, while the text field stays empty.
TEST_F(MainDropItemViewRenameTest, AnUploadedDropRenamedToNothingIsRefusedByTheDropsListAlert)
{
    const QString slug = seedDrop();
    HeaderWindow window(makeDrop(QStringLiteral("photo.png"), slug));
    window.rename(QStringLiteral("/?*"));

    // No wait is needed: the refusal is decided locally, before anything would be sent.
    EXPECT_EQ(dropsDelegate.alerts, QStringList{VeskDropsApiClientController::EmptyNameMessage});
    EXPECT_EQ(window.header->drop()->name(), QStringLiteral("photo.png"));
    EXPECT_EQ(window.header->dropTitle()->text(), QString());
    // Whatever was asked has been answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().manager().jobCount() == 0; }, 10000));
    EXPECT_TRUE(namesSentFor(slug).isEmpty());
}

TEST_F(MainDropItemViewRenameTest, ARefusedRenameOnTheServiceBringsTheOldNameBack)
{
    const QString slug = seedDrop();
    HeaderWindow window(makeDrop(QStringLiteral("photo.png"), slug));
    // Has to be set before the rename, so that the PUT for this slug is the request that gets the
    // 500.
    failNext(QStringLiteral("/api/v4/items/") + slug, 500);
    window.rename(QStringLiteral("holiday"));

    // The new name is in place before the failure is known. Only the service's answer brings
    // "photo.png" back, which is why the second check polls.
    EXPECT_EQ(window.header->drop()->name(), QStringLiteral("holiday.png"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.header->drop()->name() == QStringLiteral("photo.png"); }, 15000));
}

// Notices over the session bus, the enter notice and the looks; no service.
class MainDropItemViewTest : public NotificationBusFixture
{
protected:
    void SetUp() override
    {
        NotificationBusFixture::SetUp();
        VeskPreferences::registerDefaults();
    }
};

// The server keeps its calls for the whole test, so waitForCalls() takes the running total, 1 to
// 4, and at() the index of the newest one.
TEST_F(MainDropItemViewTest, AReadOnlyOrLockedHeaderOnlyAsksTheUserToWait)
{
    HeaderWindow window(makeDrop(QStringLiteral("photo.png")));
    MainDropItemView& header = *window.header;

    // A click on a read-only header: the notice, no rename.
    header.setIsReadOnly(true);
    window.clickHeader();
    ASSERT_TRUE(server().waitForCalls(1));
    EXPECT_EQ(server().calls().at(0).summary, MainDropItemView::WaitTitle);
    EXPECT_EQ(server().calls().at(0).body, MainDropItemView::WaitMessage);
    EXPECT_FALSE(header.dropTitleTouched());
    EXPECT_TRUE(header.dropTitle()->isReadOnly());

    // Even while a rename runs, a read-only header's click only notifies.
    header.setIsReadOnly(false);
    // The rename has to start while the header is writable; it is made read-only again only once
    // the title is being edited.
    window.clickHeader();
    ASSERT_TRUE(header.dropTitleTouched());
    header.setIsReadOnly(true);
    // The handler is called directly because the header's tap recognizer is detached during a
    // rename.
    header.didTapOnDropTitle();
    ASSERT_TRUE(server().waitForCalls(2));
    EXPECT_EQ(server().calls().at(1).body, MainDropItemView::WaitMessage);
    EXPECT_TRUE(header.dropTitleTouched());

    // The confirm icon of a read-only header does not end the rename.
    QTest::mouseClick(header.editTitleIcon(), Qt::LeftButton);
    ASSERT_TRUE(server().waitForCalls(3));
    EXPECT_TRUE(header.dropTitleTouched());
    EXPECT_EQ(window.delegate.titleChanges, 0);

    // A locked drop: the header's click does nothing, the confirm icon notifies.
    HeaderWindow locked(makeDrop(QStringLiteral("secret.png")));
    // Any reason set here makes the drop locked, which the next line confirms before the clicks
    // rely on it.
    locked.header->drop()->setDisabledBy(QStringLiteral("reply_limit"));
    ASSERT_TRUE(locked.header->drop()->isLocked());
    locked.clickHeader();
    EXPECT_FALSE(locked.header->dropTitleTouched());
    // The confirm icon is hidden on a resting header, so its handler is called without a click.
    locked.header->didTapEditTitleCheck();
    ASSERT_TRUE(server().waitForCalls(4));
    EXPECT_EQ(server().calls().at(3).body, MainDropItemView::WaitMessage);
    EXPECT_EQ(locked.delegate.titleChanges, 0);
}

// Every row renames the same drop twice in the same header. The title change is reported both
// times, the enter key at most once, and only for a drop that comes from the editor.
TEST_F(MainDropItemViewTest, OnlyTheFirstConfirmationOfAnEditorDropTellsTheDelegate)
{
    const struct
    {
        const char* what;
        bool fromAnnotate;
        bool byIcon;
        // The total after both rounds, not the count per round.
        int enterKeys;
    } cases[] = {
        {"editor drop, Return", true, false, 1},
        {"editor drop, confirm icon", true, true, 1},
        {"list drop, Return", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VSKDropRef drop = makeDrop(QStringLiteral("photo.png"));
        drop->setIsFromAnnotate(c.fromAnnotate);
        HeaderWindow window(drop);
        EXPECT_EQ(window.header->isFromAnnotate(), c.fromAnnotate);
        for (int round = 0; round < 2; ++round) {
            window.clickHeader();
            ASSERT_TRUE(window.header->dropTitleTouched());
            // The rounds type "shot0" and "shot1", so the final name "shot1.png" proves that the
            // second rename was applied too, although the delegate got no second enter notice.
            QTest::keyClicks(window.header->dropTitle(), QStringLiteral("shot%1").arg(round));
            if (c.byIcon)
                QTest::mouseClick(window.header->editTitleIcon(), Qt::LeftButton);
            else
                QTest::keyClick(window.header->dropTitle(), Qt::Key_Return);
            EXPECT_FALSE(window.header->dropTitleTouched());
        }
        EXPECT_EQ(window.delegate.enterKeys, c.enterKeys);
        EXPECT_EQ(window.delegate.titleChanges, 2);
        EXPECT_EQ(drop->name(), QStringLiteral("shot1.png"));
    }

    // Escape is no confirmation.
    VSKDropRef drop = makeDrop(QStringLiteral("photo.png"));
    drop->setIsFromAnnotate(true);
    HeaderWindow window(drop);
    window.rename(QStringLiteral("x"), Qt::Key_Escape);
    EXPECT_EQ(window.delegate.enterKeys, 0);
    // The rename was ended but not confirmed, so the header still counts the next confirmation as
    // its first.
    EXPECT_TRUE(window.header->isFirstTime());
}

// Follows one header from rest through a rename to rest again. Look, icons, tap recognizer and
// read-only state have to change together, and losing the focus has to apply the name just as
// Return does.
TEST_F(MainDropItemViewTest, RenamingShowsTheConfirmIconAndLeavingTheFieldAppliesIt)
{
    HeaderWindow window(makeDrop(QStringLiteral("a rather long file name for the header.png")));
    MainDropItemView& header = *window.header;

    // Resting: title from 5 to 30 before the end, icons 10 before the end.
    EXPECT_EQ(header.dropTitle()->x(), MainDropItemView::TitleLeadingMargin);
    // QRect::right() is the last pixel inside, one less than x plus width, hence the + 1. In a
    // header 300 wide the title's last pixel is 269 and its end 270, which leaves the margin of
    // 30.
    EXPECT_EQ(header.dropTitle()->geometry().right() + 1,
              header.width() - MainDropItemView::TitleTrailingMargin);
    EXPECT_EQ(header.pencilIcon()->geometry().right() + 1,
              header.width() - MainDropItemView::IconTrailingMargin);
    EXPECT_EQ(header.editTitleIcon()->geometry(), header.pencilIcon()->geometry());
    EXPECT_TRUE(header.pencilIcon()->isVisible());
    EXPECT_FALSE(header.editTitleIcon()->isVisible());
    EXPECT_NE(header.look(), MainDropItemView::Look::Renaming);
    EXPECT_TRUE(header.tapGestureRecognizerAttached());
    // Before any rename a local drop's title is shown without its extension as well.
    EXPECT_EQ(header.dropTitle()->text(), QStringLiteral("a rather long file name for the header"));

    // A click on the title itself starts the rename with everything selected.
    QTest::mouseClick(header.dropTitle(), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_TRUE(header.dropTitleTouched());
    EXPECT_FALSE(header.isSettingUp());
    EXPECT_EQ(header.look(), MainDropItemView::Look::Renaming);
    EXPECT_TRUE(header.editTitleIcon()->isVisible());
    EXPECT_FALSE(header.tapGestureRecognizerAttached());
    EXPECT_FALSE(header.dropTitle()->isReadOnly());
    // The selection equals the name the rename began with, so the first typed character replaces
    // the whole title.
    EXPECT_EQ(header.dropTitle()->selectedText(), header.oldName());
    EXPECT_TRUE(QTest::qWaitFor([&] { return header.dropTitle()->hasFocus(); }, 5000));

    // A second click on the header while renaming changes nothing.
    header.didTapOnDropTitle();
    EXPECT_TRUE(header.dropTitleTouched());

    // Focus moving elsewhere in the window applies the typed name.
    QTest::keyClicks(header.dropTitle(), QStringLiteral("short"));
    // The focus moves without a key press or a click on the header, so the loss of focus alone has
    // to end the rename.
    window.other->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !header.dropTitleTouched(); }, 5000));
    EXPECT_EQ(header.drop()->name(), QStringLiteral("short.png"));
    EXPECT_NE(header.look(), MainDropItemView::Look::Renaming);
    EXPECT_FALSE(header.editTitleIcon()->isVisible());
    EXPECT_TRUE(header.tapGestureRecognizerAttached());
    EXPECT_EQ(window.delegate.titleChanges, 1);
}

// Only what follows the last dot is an extension, so "archive.tar.gz" loses just ".gz". A dot at
// the very start or the very end begins none, which leaves ".hidden" and "trailing." whole.
TEST(MainDropItemViewNames, ExtensionsAndRemovedCharacters)
{
    const struct
    {
        const char* name;
        const char* without;
    } names[] = {{"photo.png", "photo"},
                 {"archive.tar.gz", "archive.tar"},
                 {"notes", "notes"},
                 {".hidden", ".hidden"},
                 {"", ""},
                 {"trailing.", "trailing."}};
    for (const auto& n : names)
        EXPECT_EQ(MainDropItemView::nameWithoutExtension(QString::fromUtf8(n.name)),
                  QString::fromUtf8(n.without))
            << n.name;
    // Without an extension no dot is added, but an empty name still gets one. That is where ".png"
    // comes from when a local drop's new name consists of removed characters only.
    EXPECT_EQ(MainDropItemView::appendingExtension(QStringLiteral("a"), QString()), QStringLiteral("a"));
    EXPECT_EQ(MainDropItemView::appendingExtension(QString(), QStringLiteral("png")), QStringLiteral(".png"));
    // The characters are dropped, not replaced, so the letters close up; the colon is kept.
    EXPECT_EQ(MainDropItemView::removingForbiddenCharacters(QStringLiteral("a/b\\c?d%e*f!g|h\"i<j>k:l")),
              QStringLiteral("abcdefghijk:l"));
}
