// The Share menu: its entries, validation by the delegate, sharing through a
// service and "Copy Link & Open Browser"; opening drops in the browser.
#include "dropsui/client/VeskShareServicesManager.h"
#include "dropsui/client/DropActionDoubles.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskShareServicesManagerDelegate.h"
#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "service/VSKAPIv5.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>

#include <gtest/gtest.h>

namespace {
// Takes the web addresses the desktop would hand to the browser.
class BrowserRecorder : public QObject
{
    Q_OBJECT
public:
    // Takes over both web schemes for the whole process while the object lives. QDesktopServices
    // calls the handler by its name, so open has to be a slot known to the meta-object system;
    // that is why Q_OBJECT is here and the moc output is included at the end of the file.
    BrowserRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Gives both schemes back, so later tests do not find this handler still registered.
    ~BrowserRecorder() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Stands in for the owner of the menu: it notes the title of each entry it is asked to share and
// declares one title, chosen by the test, invalid.
class Delegate final : public VeskShareServicesManagerDelegate
{
public:
    void veskShareServicesManagerDidRequestShare(QAction* item) override { requested << item->text(); }
    bool veskShareServicesManagerDidRequestMenuItemValidation(VeskShareServicesManager*,
                                                              QAction* item) override
    {
        return item->text() != disabledTitle;
    }
    QStringList requested;
    QString disabledTitle;
};

// Only the hiding of the main window is counted; the other services do nothing, so no alert can
// stop a test.
class HidingServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override {}
    void hideMainWindow() override { ++hidden; }
    int hidden = 0;
};

// Turns a menu into a list of strings that can be compared in one step. A separator appears as two
// dashes and its tag, so tag 5000 gives "--5000" and the position of the separators is checked
// along with the titles.
QStringList entries(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list << (action->isSeparator() ? QStringLiteral("--%1").arg(action->property("tag").toInt())
                                       : action->text());
    return list;
}
} // namespace

class VeskShareServicesManagerTest : public DropActionsTest
{
protected:
    void SetUp() override
    {
        DropActionsTest::SetUp();
        // Installed for the whole application, which is why TearDown has to take it out again. The
        // fixture keeps its own reference so that tests can read the counter.
        ApplicationServices::install(services);
        // Opening a drop builds its address from this base. It differs on purpose from the share
        // host used in drops(), so a test can tell which of the two was used.
        VSKAPIv5::shared().setBaseURL(QStringLiteral("https://kivra.example"));
    }
    void TearDown() override
    {
        ApplicationServices::install(nullptr);
        DropActionsTest::TearDown();
    }

    // One plain drop and one collection, because the two are opened in different ways. The %20 in
    // the first link shows where an address is decoded and where it stays encoded.
    QList<VSKDropRef> drops() const
    {
        const VSKDropRef collection =
            drop(QStringLiteral("Team"), QStringLiteral("https://kivra.example/c/Col9"));
        collection->setIsCollection(true);
        return {drop(QStringLiteral("a.png"), QStringLiteral("https://share.kivra.example/i/A%201")),
                collection};
    }

    std::shared_ptr<HidingServices> services = std::make_shared<HidingServices>();
    BrowserRecorder browser;
    Delegate delegate;
};

TEST_F(VeskShareServicesManagerTest, MenuEntriesWithAndWithoutServices)
{
    VeskShareServicesManager manager(&delegate);
    // Setting the list explicitly keeps the expected entries independent of the services the
    // manager would have otherwise.
    manager.setSharingServices({});
    std::unique_ptr<QMenu> menu(manager.prepareSharingServices());
    EXPECT_EQ(menu->title(), QStringLiteral("Share"));
    EXPECT_EQ(entries(menu.get()),
              (QStringList{QStringLiteral("--5000"), QStringLiteral("Copy Link & Open Browser")}));

    manager.setSharingServices(
        {SharingService(QStringLiteral("Email"), {}, {}), SharingService(QStringLiteral("Chat"), {}, {})});
    // The menu is built anew after the services changed, and reset() deletes the earlier one,
    // which belongs to the caller.
    menu.reset(manager.prepareSharingServices());
    EXPECT_EQ(entries(menu.get()),
              (QStringList{QStringLiteral("--5000"), QStringLiteral("Email"), QStringLiteral("Chat"),
                           QStringLiteral("--5000"), QStringLiteral("Copy Link & Open Browser")}));

    // The delegate validates each entry as the menu opens; choosing one hides
    // the main window and asks the delegate.
    delegate.disabledTitle = QStringLiteral("Chat");
    // The menu is not really opened, so the signal that starts the validation is sent by hand.
    emit menu->aboutToShow();
    // Index 0 is the separator, so 1 is "Email" and 2 is "Chat".
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(delegate.requested, QStringList{QStringLiteral("Email")});
    EXPECT_EQ(services->hidden, 1);

    // Without a delegate no entry is valid, and triggering one must not hide the window either:
    // the count stays at the 1 from before.
    manager.setDelegate(nullptr);
    EXPECT_FALSE(manager.validateMenuItem(menu->actions()[1]));
    menu->actions()[1]->trigger();
    EXPECT_EQ(services->hidden, 1);
}

TEST_F(VeskShareServicesManagerTest, CopyLinkAndOpenBrowserCopiesAndOpensEveryDrop)
{
    // With setting 0 the share links are what gets copied, which the expected clipboard text below
    // depends on.
    VeskPreferences::setCopyContentType(0);
    VeskShareServicesManager manager(&delegate);
    manager.setSharingServices({});
    std::unique_ptr<QMenu> menu(manager.prepareSharingServices());
    QAction* copyAndOpen = menu->actions().last();
    bool completed = false;
    manager.performShareAction(drops(), copyAndOpen, [&] { completed = true; });

    // The links of all drops go onto the clipboard as one text, one per line and decoded, so
    // "A%201" is expected as "A 1".
    EXPECT_EQ(clipboardText(),
              QStringLiteral("https://share.kivra.example/i/A 1\nhttps://kivra.example/c/Col9"));
    // A drop opens under the service's address and its slug, a collection at its own link.
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(QStringLiteral("https://kivra.example/A%201")),
                                           QUrl(QStringLiteral("https://kivra.example/c/Col9"))}));
    // This entry does not run the completion, so a caller cannot count on it for cleaning up after
    // this choice.
    EXPECT_FALSE(completed);
    QStringList names;
    // Copying is reported once for both drops together, while opening is reported once for each
    // drop, which makes three events in this order.
    for (const RecordingAnalytics::Event& event : analytics->events())
        names << event.name + QLatin1Char(' ') + event.source;
    EXPECT_EQ(names, (QStringList{QStringLiteral("item_copied VeskShareServicesManager"),
                                  QStringLiteral("Drop Open In Browser VeskShareServicesManager"),
                                  QStringLiteral("Drop Open In Browser VeskShareServicesManager")}));

    // Without a share link nothing opens.
    browser.opened.clear();
    VeskDropMenuManager::sharedManager().viewDropInBrowser(drop(QStringLiteral("x"), QString()), nullptr);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(VeskShareServicesManagerTest, AServiceGetsTheShareLinksAndTheCompletionRunsOnce)
{
    QList<QUrl> handed;
    // The service reads this through a reference, so the same manager and menu can be used for a
    // success and then for a failure.
    bool succeed = true;
    VeskShareServicesManager manager(&delegate);
    manager.setSharingServices({SharingService(QStringLiteral("Chat"), {}, [&](const QList<QUrl>& items) {
        handed = items;
        return succeed;
    })});
    std::unique_ptr<QMenu> menu(manager.prepareSharingServices());
    QAction* chat = menu->actions()[1];
    int completions = 0;

    manager.performShareAction(drops(), chat, [&] { ++completions; });
    // The service receives the share links as addresses that are still encoded, unlike the
    // clipboard text, and the drop keeps its own host here.
    EXPECT_EQ(handed, (QList<QUrl>{QUrl(QStringLiteral("https://share.kivra.example/i/A%201")),
                                   QUrl(QStringLiteral("https://kivra.example/c/Col9"))}));
    EXPECT_EQ(completions, 1);
    // The completion was used up by the successful share, so a further report finds nothing to run
    // and the count stays at 1.
    manager.sharingServiceDidShareItems();
    EXPECT_EQ(completions, 1);
    // One event covers the whole share, although two links were handed over.
    ASSERT_EQ(analytics->events().size(), 1);
    EXPECT_EQ(analytics->events()[0].name, QStringLiteral("Drop Share Via Service"));
    EXPECT_EQ(analytics->events()[0].properties.value(QStringLiteral("service")).toString(),
              QStringLiteral("Chat"));

    // A share that fails keeps its completion for the next report only.
    succeed = false;
    manager.performShareAction(drops(), chat, [&] { ++completions; });
    // The failed share has not run its completion, so the count is still the 1 from the first
    // share.
    EXPECT_EQ(completions, 1);
    // Sharing through a service leaves the clipboard as it was, whether the share succeeds or not.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST(SharingServiceTest, MailAddressCarriesTheLinksOneALine)
{
    // The first link has an encoded space and the second has "?", "=" and "&", characters that
    // would cut the mail text short if they went into the address unescaped.
    const QUrl address =
        SharingService::mailtoAddress({QUrl(QStringLiteral("https://kivra.example/i/A%201")),
                                       QUrl(QStringLiteral("https://kivra.example/i/B?x=1&y=2"))});
    EXPECT_EQ(address.scheme(), QStringLiteral("mailto"));
    // mid(5) skips "body=" and the rest is decoded once. The link's own "%20" must survive that,
    // so it has to be in the address as "%2520".
    EXPECT_EQ(
        QString::fromUtf8(QByteArray::fromPercentEncoding(address.query(QUrl::FullyEncoded).mid(5).toUtf8())),
        QStringLiteral("https://kivra.example/i/A%201\nhttps://kivra.example/i/B?x=1&y=2"));
}

#include "VeskShareServicesManagerTest.moc"
