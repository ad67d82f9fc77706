/*
 * Tests the way from a new screenshot to the card with its link. The first three tests go through
 * granting a folder: a screenshot that uploads, a folder without screenshots, and the two cases
 * where the controller closes without a card. The other three build the card directly with
 * cardFor(), with no upload, and check its text and layout, the Copy button, and what each way of
 * closing does. Alert answers and service failures are queued before the step that uses them.
 */
#include "upload/AutoUploadFixture.h"
#include "upload/VeskAutoUploadCardButton.h"
#include "upload/VeskAutoUploadSuccessView.h"
#include "upload/VeskAutouploadMonitor.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>

namespace {

// Catches the addresses handed to the desktop instead of opening them.
class OpenedLinks final : public QObject
{
    Q_OBJECT

public:
    // URL handlers are global to the process, so while this object lives every QDesktopServices
    // call for these schemes lands in open(). "file" is among them so that a file address opened
    // by mistake is recorded and fails the test.
    OpenedLinks()
    {
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedLinks() override
    {
        // The handlers point at this object and must not outlive it.
        for (const char* scheme : {"http", "https", "file", "ftp"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public slots:
    // Found by its name, as given to setUrlHandler, so it has to stay a slot called "open".
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class AutoUploadCardTest : public AutoUploadFixture
{
protected:
    // A prompt controller showing the card for the link.
    std::unique_ptr<VeskAutoUploadPromptWindowController> cardFor(const QUrl& link)
    {
        auto prompt = std::make_unique<VeskAutoUploadPromptWindowController>();
        prompt->presentLinkReadyCardWithShareURL(link);
        return prompt;
    }
    static QString linkText(const VeskAutoUploadPromptWindowController& prompt)
    {
        // Read from the property because the label's own text may be shortened to fit.
        return prompt.cardView()->linkLabel()->property("displayText").toString();
    }
};

TEST_F(AutoUploadCardTest, AcceptingUploadsTheScreenshotAndShowsItsLink)
{
    // The answer is queued before the screenshot is made, since the screenshot is what brings up
    // the alert.
    listen();
    answerNextAlertWith(0); // "Choose folder..."
    const QString shot = screenshot("Screenshot from 2026-12-16 10-00-00.png");
    QFileDialog* dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), folder) << "the dialog opens at the screenshot's folder";
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Select");
    grant(dialog, folder);

    // On, stored, monitored; the screenshot itself goes up once.
    EXPECT_TRUE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_EQ(VeskPreferences::screenshotsURL().toLocalFile(), folder);
    ASSERT_NE(VeskUploadController::sharedController().autouploadMonitor(), nullptr);
    EXPECT_TRUE(VeskUploadController::sharedController().autouploadMonitor()->isMonitoring());
    // value(0) gives a default event when none was recorded, so a missing event fails the
    // comparison and does not crash.
    EXPECT_EQ(eventsNamed("Screenshots Auto Upload Enabled").value(0).source, "modal");
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
    // Compares what the service stored under the drop's slug with the file on disk, byte for byte.
    EXPECT_EQ(storedBytesOf(upload->drop()->slug()), bytesOf(shot));

    VeskAutoUploadPromptWindowController* prompt = offers().promptViewController();
    ASSERT_NE(prompt, nullptr);
    // The end of the upload and the showing of the card are separate steps, so the window is
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt->window()->isVisible(); }, 10000));
    EXPECT_EQ(prompt->window()->width(), 420);
    const QUrl link = upload->drop()->shareURL();
    ASSERT_FALSE(link.isEmpty());
    // The card keeps the full address, which the tooltip shows too; only the label drops the
    // scheme.
    EXPECT_EQ(prompt->cardView()->shareLink(), link.toString());
    EXPECT_EQ(linkText(*prompt), VeskAutoUploadSuccessView::displayStringForURL(link));
    EXPECT_FALSE(linkText(*prompt).contains("://"));
    EXPECT_EQ(prompt->cardView()->linkLabel()->toolTip(), link.toString());
    // Time for the monitor to report the file that was already in the folder, if it were going to.
    QTest::qWait(300);
    EXPECT_EQ(records.size(), 1) << "the new monitor does not upload the screenshot a second time";

    // Escape closes it; a later upload shows nothing.
    QTest::keyClick(prompt->window(), Qt::Key_Escape);
    EXPECT_TRUE(prompt->isClosed());
    EXPECT_FALSE(prompt->window()->isVisible());
}

TEST_F(AutoUploadCardTest, AFolderWithoutScreenshotsAsksAgainAndACancelDoesNothing)
{
    const QString empty = QDir::homePath() + "/Empty";
    ASSERT_TRUE(QDir().mkpath(empty));
    // Makes the folder hold an image, so the test shows that images alone are not enough and that
    // not only an empty folder is turned away.
    write(empty + "/photo.png", pngBytes()); // an image, but no screenshot
    listen();
    answerNextAlertWith(0);
    screenshot("Screenshot wrong folder.png");
    QFileDialog* dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    // Queued before the grant, because granting this folder is what raises the second alert.
    answerNextAlertWith(0); // "Choose another folder..."
    grant(dialog, empty);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.size() == 2; }, 10000));
    EXPECT_EQ(alerts.at(1), "Hmm, we don’t see any screenshots in this folder");
    EXPECT_TRUE(log.anyContains("[auto-upload] No screenshots found in " + empty));
    // A folder that was turned down leaves neither the switch nor the address behind.
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_TRUE(VeskPreferences::screenshotsURL().isEmpty());

    // The first button started over: the dialog again, cancelled this time.
    dialog = folderDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    // Gives a late upload or a late change of the preferences the time to show up before the
    // checks.
    QTest::qWait(300);
    EXPECT_FALSE(VeskPreferences::shouldAutouploadScreenshots());
    EXPECT_TRUE(records.isEmpty());
    EXPECT_FALSE(offers().promptViewController()->window()->isVisible());
}

TEST_F(AutoUploadCardTest, AScreenshotOutsideTheGrantedFolderClosesUnshownAndAFailedUploadCloses)
{
    // The granted folder holds screenshots, but not the one that led here.
    const QString other = QDir::homePath() + "/Other";
    ASSERT_TRUE(QDir().mkpath(other));
    write(other + "/Screenshot there.png", pngBytes());
    // A controller of the test's own, handed the path and the folder directly, so no alert or
    // dialog takes part.
    VeskAutoUploadPromptWindowController outside;
    outside.setTriggeringPath(screenshot("Screenshot here.png"));
    QElapsedTimer timer;
    timer.start();
    outside.handleGrantedScreenshotsFolder(QUrl::fromLocalFile(other));
    // The granted folder does hold a screenshot, so auto upload goes on even though the triggering
    // one lies elsewhere.
    EXPECT_TRUE(VeskPreferences::shouldAutouploadScreenshots());
    // Closing is delayed: still open right after the grant, closed no sooner than 450 ms and
    // within 3 s.
    EXPECT_FALSE(outside.isClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return outside.isClosed(); }, 3000));
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_FALSE(outside.window()->isVisible());
    EXPECT_EQ(outside.cardView(), nullptr);
    EXPECT_TRUE(records.isEmpty());

    // The service refuses the drop: the controller closes, no card.
    VeskUploadController::sharedController().disableAutouploadingScreenshots(QString());
    // Queued before the grant below, which starts the upload that is to meet this 422.
    failNext("/api/v4/items", 422, QJsonObject{{"message", "refused for the test"}});
    VeskAutoUploadPromptWindowController failing;
    // The file made in the first half, this time with its own folder granted.
    failing.setTriggeringPath(folder + "/Screenshot here.png");
    failing.handleGrantedScreenshotsFolder(QUrl::fromLocalFile(folder));
    // A failed upload also counts as ended; the state is checked next.
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(records.first()->state(), VeskUpload::StateFailed);
    EXPECT_TRUE(failing.isClosed());
    EXPECT_EQ(failing.cardView(), nullptr);
    EXPECT_FALSE(failing.window()->isVisible());
}

TEST_F(AutoUploadCardTest, TheLinkIsShownWithoutSchemeOrFragmentInACardOfFixedLayout)
{
    // The scheme and the fragment go, the port and the query stay. A path that is only "/" goes
    // too, even before a query: "/?ref=mail" becomes "?ref=mail". A mailto address comes through
    // whole, and an empty link stays empty.
    const struct
    {
        const char* link;
        const char* shown;
    } cases[] = {
        {"https://kivra.example/s/AbC?x=1&y=2#part", "kivra.example/s/AbC?x=1&y=2"},
        {"https://kivra.example/", "kivra.example"},
        {"https://kivra.example/?ref=mail", "kivra.example?ref=mail"},
        {"http://127.0.0.1:8080/d/1", "127.0.0.1:8080/d/1"},
        {"https://kivra.example", "kivra.example"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VeskAutoUploadSuccessView::displayStringForURL(QUrl(c.link)), c.shown) << c.link;

    // A long link keeps its width: the label is shortened in the middle.
    const QUrl longLink("https://kivra.example/" + QString(300, 'a') + "/end");
    const auto prompt = cardFor(longLink);
    EXPECT_EQ(prompt->window()->width(), 420);
    EXPECT_EQ(prompt->cardView()->width(), 380);
    // U+2026 is the ellipsis, the sign that the visible text was cut; the property below still
    // holds all 300 letters.
    EXPECT_TRUE(prompt->cardView()->linkLabel()->text().contains(QChar(0x2026)));
    EXPECT_EQ(linkText(*prompt), "kivra.example/" + QString(300, 'a') + "/end");

    // The card's controls sit in their column, one under the other, with the
    // window 20 points larger on every side.
    VeskAutoUploadSuccessView* card = prompt->cardView();
    // The controls may sit in nested containers, so their places are mapped to the card before
    // they are compared.
    const auto inCard = [card](QWidget* widget) {
        return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size());
    };
    const QRect close = inCard(card->closeButton());
    // The Copy button's parent is the whole link row, which is measured as one control.
    const QRect link = inCard(card->linkCopyButton()->parentWidget());
    const QRect copy = inCard(card->linkCopyButton());
    const QRect gotIt = inCard(card->gotItButton());
    const QRect open = inCard(card->openInKivraButton());
    // 20 above and 20 below make 40, just as the width of 420 is the card's 380 and 20 on either
    // side.
    EXPECT_EQ(prompt->window()->height(), card->height() + 40);
    // The button is 32 wide and 24 from the right edge, so its left is 380 - 24 - 32 = 324 and its
    // top is 30.
    EXPECT_EQ(close, QRect(380 - 24 - 32, 24 + 6, 32, 32));
    EXPECT_EQ(link.size(), QSize(332, 48));
    EXPECT_EQ(copy.size(), QSize(56, 32));
    EXPECT_EQ(copy.right(), link.right() - 8);
    // QRect::bottom() is the last row inside, so 1 is added before the gap: a link row at 200 and
    // 48 high has bottom 247, and the button starts at 247 + 1 + 18 = 266.
    EXPECT_EQ(gotIt, QRect(24, link.bottom() + 1 + 18, 332, 44));
    EXPECT_EQ(open, QRect(24, gotIt.bottom() + 1 + 10, 332, 40));
    // The card's last row is height - 1, which leaves 20 rows below the last button.
    EXPECT_EQ(card->height() - 1 - open.bottom(), 20);
    EXPECT_GT(card->subtitleLabel()->height(), card->subtitleLabel()->fontMetrics().height())
        << "the subtitle wraps onto a second line";
}

TEST_F(AutoUploadCardTest, CopyReadsCopiedUntilOnePointTwoSecondsAfterTheFirstPress)
{
    const QUrl link("https://kivra.example/s/copy");
    const auto prompt = cardFor(link);
    VeskAutoUploadCardButton* copy = prompt->cardView()->linkCopyButton();
    EXPECT_EQ(copy->text(), "Copy");
    // Other text goes in first, so finding the link afterwards proves that the press put it there.
    Pasteboard::general()->writeText("something else");
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(Pasteboard::general()->text(), link.toString());
    EXPECT_EQ(copy->text(), "Copied");
    QTest::qWait(700); // the second press comes while the first's moment runs
    const qint64 second = sinceFirst.elapsed();
    QTest::mouseClick(copy, Qt::LeftButton); // does not move the moment back
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->text() == "Copy"; }, 10000));
    // 50 ms below the 1.2 s, to allow for timer slack.
    EXPECT_GE(sinceFirst.elapsed(), 1150);
    // With the second press at about 700 ms the limit is about 1850. A moment counted from the
    // first press ends near 1200, one started anew near 1900, so the limit tells them apart.
    EXPECT_LT(sinceFirst.elapsed(), second + 1150) << "a moment counted from the second press";

    // Without a link Copy does nothing.
    const auto empty = cardFor(QUrl());
    // Both the clipboard and the button's text have to stay as they were: no copy, and no "Copied"
    // either.
    Pasteboard::general()->writeText("kept");
    QTest::mouseClick(empty->cardView()->linkCopyButton(), Qt::LeftButton);
    EXPECT_EQ(Pasteboard::general()->text(), "kept");
    EXPECT_EQ(empty->cardView()->linkCopyButton()->text(), "Copy");
}

TEST_F(AutoUploadCardTest, EveryButtonClosesAndOnlyWebLinksAreOpened)
{
    // Installed before a card is pressed, so no address reaches the real desktop.
    OpenedLinks links;
    const QUrl web("https://kivra.example/s/open");
    // Each row presses one control on a fresh card and lists the addresses that should be opened.
    // Only "Open in Kivra" with a web link opens one; a file address or an empty link still closes
    // the card but opens nothing.
    const struct
    {
        const char* name;
        QUrl link;
        std::function<void(VeskAutoUploadPromptWindowController&)> press;
        QList<QUrl> opened;
    } cases[] = {
        {"Got it", web, [](auto& p) { QTest::mouseClick(p.cardView()->gotItButton(), Qt::LeftButton); }, {}},
        {"close button",
         web,
         [](auto& p) { QTest::mouseClick(p.cardView()->closeButton(), Qt::LeftButton); },
         {}},
        {"Escape", web, [](auto& p) { QTest::keyClick(p.window(), Qt::Key_Escape); }, {}},
        {"Return", web, [](auto& p) { QTest::keyClick(p.window(), Qt::Key_Return); }, {}},
        {"Open in Kivra",
         web,
         [](auto& p) { QTest::mouseClick(p.cardView()->openInKivraButton(), Qt::LeftButton); },
         {web}},
        {"Open in Kivra, a file address",
         QUrl("file:///etc/passwd"),
         [](auto& p) { QTest::mouseClick(p.cardView()->openInKivraButton(), Qt::LeftButton); },
         {}},
        {"Open in Kivra, no link",
         QUrl(),
         [](auto& p) { QTest::mouseClick(p.cardView()->openInKivraButton(), Qt::LeftButton); },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all rows, so what the row before opened is dropped.
        links.opened.clear();
        const auto prompt = cardFor(c.link);
        // Without this, a card that was never shown would pass the check that it is hidden
        // afterwards.
        ASSERT_TRUE(prompt->window()->isVisible());
        c.press(*prompt);
        EXPECT_TRUE(prompt->isClosed());
        EXPECT_FALSE(prompt->window()->isVisible());
        // Comparing whole lists also catches an address opened twice.
        EXPECT_EQ(links.opened, c.opened);
    }
    // A last card, left unpressed, for the texts that do not depend on the link.
    const auto prompt = cardFor(web);
    EXPECT_EQ(prompt->cardView()->closeButton()->toolTip(), "Close");
    EXPECT_EQ(prompt->window()->windowTitle(), "Your link is ready");
}

#include "AutoUploadCardTest.moc"
