// The link actions: what reaches the clipboard, what the user is told, which
// event is sent.
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/DropActionDoubles.h"
#include "dropsui/client/DropClipboard.h"
#include "foundation/VeskPreferences.h"
#include "platform/desktop/Pasteboard.h"

#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Senders of the kinds the copy rules look at.
class VeskDropsController : public QObject
{
    Q_OBJECT
};
} // namespace

// The tests share one manager through sharedManager(), so expected results depend on the drop, the
// sender and the preference set for each call, not on a fresh manager.
class VeskDropMenuManagerTest : public DropActionsTest
{
protected:
    // The drops differ in the links they have: the first has separate share, direct and download
    // addresses, the second only a share address, and the third uses one address for both direct
    // and download. This shows how a list is copied when some links are missing.
    QList<VSKDropRef> threeDrops() const
    {
        return {drop(QStringLiteral("a.png"), QStringLiteral("https://kivra.example/i/A1"),
                     QStringLiteral("https://cdn.kivra.example/A1/a.png"),
                     QStringLiteral("https://cdn.kivra.example/A1/a%20b.png?dl=1")),
                drop(QStringLiteral("b.pdf"), QStringLiteral("https://kivra.example/i/B2")),
                drop(QStringLiteral("c.mov"), QStringLiteral("https://kivra.example/i/C%C3%A93"),
                     QStringLiteral("https://cdn.kivra.example/C3/c.mov"),
                     QStringLiteral("https://cdn.kivra.example/C3/c.mov"))};
    }
};

TEST_F(VeskDropMenuManagerTest, ClipboardAfterEachLinkAction)
{
    VeskDropMenuManager& manager = VeskDropMenuManager::sharedManager();
    QAction menuItem;
    VeskDropsController dropsList;
    // The actions below capture this list by reference, so it has to outlive the loop that runs
    // them.
    const QList<VSKDropRef> drops = threeDrops();
    const VSKDropRef one = drops.first();

    struct Case
    {
        const char* what;
        // With 0 copyLinkForDrops copies share links, with 2 direct ones, unless the sender is a
        // drops list.
        int copySetting;
        // The action is stored and not run while the table is built, so the preference and the
        // clipboard can be prepared first.
        std::function<bool()> action;
        QString clipboard;
        QStringList notices;
        QString eventType; // empty: no event
    };
    // Links are joined by line breaks, and a drop without the wanted link is skipped: three drops
    // give two direct links. The share link with %C3%A9 is expected as a readable é, while the
    // space in the download link stays %20. The event type follows the action called, so
    // copyLinkForDrops reports link_normal even when the preference makes it copy direct links. A
    // drop without a download link still counts as success and leaves an empty text.
    const QList<Case> cases = {
        {"share links of three drops",
         0,
         [&] { return manager.copyLinkForDrops(drops, &menuItem); },
         QStringLiteral(
             "https://kivra.example/i/A1\nhttps://kivra.example/i/B2\nhttps://kivra.example/i/Cé3"),
         {QStringLiteral("multiple")},
         QStringLiteral("link_normal")},
        {"share link of one drop",
         0,
         [&] { return manager.copyLinkForDrops({one}, &menuItem); },
         QStringLiteral("https://kivra.example/i/A1"),
         {QStringLiteral("ready a.png 0")},
         QStringLiteral("link_normal")},
        {"direct-link setting copies direct links",
         2,
         [&] { return manager.copyLinkForDrops(drops, &menuItem); },
         QStringLiteral("https://cdn.kivra.example/A1/a.png\nhttps://cdn.kivra.example/C3/c.mov"),
         {QStringLiteral("multiple")},
         QStringLiteral("link_normal")},
        {"a drops list always copies share links",
         2,
         [&] { return manager.copyLinkForDrops({one}, &dropsList); },
         QStringLiteral("https://kivra.example/i/A1"),
         {QStringLiteral("ready a.png 0")},
         QStringLiteral("link_normal")},
        {"direct links, one drop without",
         0,
         [&] { return manager.copyDirectLinkForDrops(drops, &menuItem); },
         QStringLiteral("https://cdn.kivra.example/A1/a.png\nhttps://cdn.kivra.example/C3/c.mov"),
         {QStringLiteral("multiple")},
         QStringLiteral("link_direct")},
        {"download link with a space, encoded once",
         0,
         [&] { return manager.copyDownloadLinkForDrops({one}, &menuItem); },
         QStringLiteral("https://cdn.kivra.example/A1/a%20b.png?dl=1"),
         {QStringLiteral("ready a.png 3")},
         QStringLiteral("link_download")},
        {"download links of drops without any: an empty text",
         0,
         [&] { return manager.copyDownloadLinkForDrops({drops[1]}, &menuItem); },
         QStringLiteral(""),
         {QStringLiteral("ready b.pdf 3")},
         QStringLiteral("link_download")},
        {"embed code",
         0,
         [&] { return manager.copyEmbedCodeForDrop(one, &menuItem); },
         QStringLiteral(
             "<iframe src=\"https://kivra.example/i/A1?branding=true&amp;embed=true&amp;title=true\" "
             "width=\"575\" height=\"400\" style=\"border:none\" frameborder=\"0\" "
             "allowtransparency=\"true\" allowfullscreen=\"true\"></iframe>"),
         {QStringLiteral("embed")},
         QStringLiteral("embed_code")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The preference is shared state, so each case sets its own value and does not inherit the
        // one before.
        VeskPreferences::setCopyContentType(c.copySetting);
        notices->shown.clear();
        analytics->clear();
        // The marker separates a clipboard that was not touched from one that was given an empty
        // text, as one case expects.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        EXPECT_TRUE(c.action());
        EXPECT_EQ(clipboardText(), c.clipboard);
        EXPECT_EQ(notices->shown, c.notices);
        // This must stop the test on a mismatch, because the lines below index the first event.
        ASSERT_EQ(analytics->events().size(), c.eventType.isEmpty() ? 0 : 1);
        if (!c.eventType.isEmpty()) {
            EXPECT_EQ(analytics->events()[0].name, QStringLiteral("item_copied"));
            EXPECT_EQ(analytics->events()[0].properties.value(QStringLiteral("type")).toString(),
                      c.eventType);
            EXPECT_EQ(analytics->events()[0].properties.value(QStringLiteral("method")).toString(),
                      QStringLiteral("click"));
        }
    }
    // The sender is the event's source.
    EXPECT_EQ(analytics->events().back().source, QStringLiteral("QAction"));
}

TEST_F(VeskDropMenuManagerTest, NothingToCopyLeavesTheClipboardAlone)
{
    VeskDropMenuManager& manager = VeskDropMenuManager::sharedManager();
    // This drop has a name but no address of any kind.
    const VSKDropRef bare = drop(QStringLiteral("x.png"), QString());
    EXPECT_FALSE(manager.copyLinkForDrops({}, nullptr));
    EXPECT_FALSE(manager.copyLinkForDrops({bare}, nullptr));
    // Unlike the download-link action, which succeeds with an empty text, these actions return
    // false when their link is missing.
    EXPECT_FALSE(manager.copyDirectLinkForDrops({bare}, nullptr));
    EXPECT_FALSE(manager.copyEmbedCodeForDrop(bare, nullptr));
    EXPECT_FALSE(manager.copyGifToMail(bare, nullptr));
    // The test never sets this text, so the fixture has to put it on the clipboard beforehand.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_TRUE(notices->shown.isEmpty());
    EXPECT_TRUE(analytics->events().empty());
}

TEST_F(VeskDropMenuManagerTest, EmbedCodeAndMailSnippetEscapeTheAddresses)
{
    // The address holds an ampersand, a quote and a tag, the characters that could end an
    // attribute or start new markup.
    const QUrl share(QStringLiteral("https://kivra.example/i/A1?x=1&y=\"><script>"));
    const QString code = DropClipboard::embedCode(share);
    // Two steps are visible here: the quote and angle brackets become percent escapes, and the
    // ampersand becomes an HTML entity.
    EXPECT_TRUE(code.startsWith(QStringLiteral(
        "<iframe src=\"https://kivra.example/i/A1?x=1&amp;y=%22%3E%3Cscript%3E?branding=true&amp;")))
        << code.toStdString();
    EXPECT_FALSE(code.contains(QStringLiteral("<script")));
    // Seven attributes with two quotes each make 14; one raw quote from the address would make 15.
    EXPECT_EQ(code.count(QLatin1Char('"')), 14); // seven attributes, nothing more

    const VSKDropRef gif = drop(QStringLiteral("a.gif"), share.toString(),
                                QStringLiteral("https://cdn.kivra.example/a.gif?a=1&b=2"));
    ASSERT_TRUE(VeskDropMenuManager::sharedManager().copyGifToMail(gif, nullptr));
    const QString html = QString::fromUtf8(clipboardData()->data(QStringLiteral("text/html")));
    // The picture in the mail snippet is loaded from the direct address, not from the share page.
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"https://cdn.kivra.example/a.gif?a=1&amp;b=2\"")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("KivraDrop")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    // One copy leaves two flavours: the HTML snippet for mail and the embed code of the share link
    // as plain text.
    EXPECT_EQ(clipboardText(), code);
    EXPECT_EQ(notices->shown, QStringList{QStringLiteral("ready a.gif 5")});
    // Copying for mail sends no event, unlike the link and embed actions.
    EXPECT_TRUE(analytics->events().empty());
}

TEST_F(VeskDropMenuManagerTest, DownloadAsksForAPlaceAndWritesTheFileThere)
{
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        QStringLiteral("1234"), QStringLiteral("me@example.test"), QStringLiteral("token"), QString()));
    const QByteArray content = "the drop's bytes";
    const VSKDropRef d = drop(QStringLiteral("report.pdf"), QStringLiteral("https://kivra.example/i/R1"),
                              QStringLiteral("https://cdn.kivra.example/R1/report.pdf"),
                              QStringLiteral("https://cdn.kivra.example/R1/report.pdf"));
    d->setUuid(QStringLiteral("0189aaaa-0000-7000-8000-0000000000b1"));
    // The tag is the quoted MD5 of the content, so it agrees with the bytes placed in the cache
    // below.
    d->setEtag(QStringLiteral("\"%1\"").arg(
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex())));
    QFile cached(d->prepareCacheURL().toLocalFile());
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(content);
    // Closing flushes the buffered bytes, so the cached file is complete before the download
    // starts.
    cached.close();

    const QString target = TestEnvironment::root() + QStringLiteral("/home/Saved report.pdf");
    VeskDropMenuManager& manager = VeskDropMenuManager::sharedManager();
    QString suggested;
    // The timer has to be set before downloadDrop, which runs an event loop while the panel is
    // open. The panel is answered from inside that call.
    QTimer::singleShot(0, [&] {
        QFileDialog* panel = manager.savePanel();
        ASSERT_NE(panel, nullptr);
        // The suggestion is read before selectFile replaces it; value(0) gives an empty string if
        // nothing is selected.
        suggested = panel->selectedFiles().value(0);
        panel->selectFile(target);
        // accept is protected in QFileDialog, so it is called by name through the meta-object. The
        // direct connection runs it at once.
        QMetaObject::invokeMethod(panel, "accept", Qt::DirectConnection);
    });
    // The spy is attached before the download begins so that no signal is missed.
    QSignalSpy saved(&manager, &VeskDropMenuManager::dropSaved);
    QAction menuItem;
    manager.downloadDrop(d, nullptr, &menuItem);
    // Once the panel is closed the manager no longer hands it out.
    EXPECT_EQ(manager.savePanel(), nullptr);
    EXPECT_TRUE(suggested.endsWith(QStringLiteral("/report.pdf"))) << suggested.toStdString();

    // wait counts only signals that come after this point, so the save is expected to finish after
    // downloadDrop has returned.
    ASSERT_TRUE(saved.wait(10000));
    // Argument 1 of the signal is the chosen path, and argument 2 tells whether the save
    // succeeded.
    EXPECT_EQ(saved.at(0).at(1).toString(), target);
    EXPECT_TRUE(saved.at(0).at(2).toBool());
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), content);
    ASSERT_EQ(analytics->events().size(), 1);
    EXPECT_EQ(analytics->events()[0].name, QStringLiteral("Drop Download"));
    EXPECT_EQ(analytics->events()[0].source, QStringLiteral("QAction"));

    // Cancelled: nothing is written and nothing is sent.
    QTimer::singleShot(0, [&] { manager.savePanel()->reject(); });
    manager.downloadDrop(d, nullptr, &menuItem);
    // The signal of the first download does not count here, as wait looks only for a new one. It
    // takes the full 300 ms when all is well.
    EXPECT_FALSE(saved.wait(300));
    // The one event is still that of the first download.
    EXPECT_EQ(analytics->events().size(), 1);
    // The controller is shared by the whole process, so the account is removed before other tests
    // run.
    VeskAccountController::sharedController().setAccount(nullptr);
}

#include "VeskDropMenuManagerTest.moc"
