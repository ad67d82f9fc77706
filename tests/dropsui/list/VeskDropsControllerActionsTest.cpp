// The drop commands of the drops list against the local service, on the real
// clipboard: copying links of the whole selection, the direct link and the
// plan, content copy, renaming in the row, the delete and cancel alerts, and
// commands given drops without links or names.
#include "dropsui/list/DropsListControllerFixture.h"

#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropContentMimeData.h"
#include "dropsui/list/VeskDropsController.h"
#include "dropsui/list/VeskDropsItemMenu.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "service/VSKPlan.h"
#include "upload/MultipartUploadManager.h"

#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

using namespace DropsListTestSupport;

namespace {

// Shows the list with four seeded drops and gives the tests their shared footing: a paid plan, a
// known clipboard text and a recorder in place of the annotation editor. Tests look drops up by
// name, run commands through the menu or directly on the list, and then compare the clipboard, the
// alerts and the service.
class VeskDropsControllerActionsTest : public DropsListControllerFixture
{
protected:
    void SetUp() override
    {
        DropsListControllerFixture::SetUp();
        setPlan(QStringLiteral("pro"));
        seedDrop({{"name", "clip.mp4"}});
        seedDrop({{"name", "live.m3u8"}});
        seedDrop({{"name", "report.png"}});
        seedDrop({{"name", "Shot.png"}});
        annotated.clear();
        // The hook is shared by the whole process and is replaced through the returned reference.
        // The old one is kept because the new lambda captures this fixture and must not outlive
        // it.
        savedOpenAnnotate = VeskDropsController::openAnnotate();
        VeskDropsController::openAnnotate() = [this](const VSKDropRef& drop, bool) {
            annotated << drop->name();
        };
        showList();
        // The drops come from the service, so the rows appear some time after the list is shown.
        // Tests rely on starting from exactly four rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 4; }, 20000));
        // A known text that a refused command must leave in place; finding "before" later means
        // nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override
    {
        takeAlerts();
        VeskDropsController::openAnnotate() = savedOpenAnnotate;
        QGuiApplication::clipboard()->clear();
        // The cancel alert pauses the shared upload manager. A test that stops halfway would
        // otherwise leave it paused for the next one.
        MultipartUploadManager::shared().resumeAllUploads();
        DropsListControllerFixture::TearDown();
    }

    static void setPlan(const QString& code)
    {
        auto plan = std::make_shared<VSKPlan>();
        plan->setPlanCode(code);
        VeskAccountController::sharedController().account()->setPlan(plan);
    }
    // A missing name fails the test but still returns an empty drop, so the caller can go on
    // without meeting a null pointer.
    static VSKDropRef named(const QString& name)
    {
        for (const VSKDropRef& drop : dropsList().drops())
            if (drop->name() == name)
                return drop;
        ADD_FAILURE() << "no drop " << name.toStdString();
        return VSKDrop::create();
    }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    // Triggers an entry of the Item menu after validating it as the menu does.
    bool trigger(VeskDropsItemMenu::Command command)
    {
        QAction* item = list->itemMenu()->action(command);
        // False means that validation refused the entry and left it disabled; in that case the
        // command is not run.
        if (!list->validateMenuItem(item) && !item->isEnabled())
            return false;
        item->trigger();
        return true;
    }

    // The alerts on screen.
    static QList<KivraAlert*> visibleAlerts()
    {
        QList<KivraAlert*> alerts;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<KivraAlert*>(widget); alert && alert->isVisible())
                alerts << alert;
        return alerts;
    }
    // Returns null after ten seconds without an alert, so callers check the result first. With
    // several alerts on screen it takes the first in the order of the widget list, which is no
    // particular order; a test that expects two must search by text instead.
    static KivraAlert* waitForAlert()
    {
        KivraAlert* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const auto alerts = visibleAlerts();
                found = alerts.isEmpty() ? nullptr : alerts.first();
                return found != nullptr;
            },
            10000);
        return found;
    }
    // Keeps the order of the alert's buttons, so comparing the list checks their order as well as
    // their wording.
    static QStringList buttonTitles(KivraAlert* alert)
    {
        QStringList titles;
        for (QPushButton* button : alert->alertButtons())
            titles << button->text();
        return titles;
    }
    // Titles must match in full, so "Delete" does not hit "Delete Permanently". It stops after the
    // first match and sends a single click.
    static void answer(KivraAlert* alert, const QString& title)
    {
        for (QPushButton* button : alert->alertButtons())
            if (button->text() == title) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // Names of the drops handed to the replaced editor hook, in the order of the calls.
    QStringList annotated;
    std::function<void(const VSKDropRef&, bool)> savedOpenAnnotate;
};

} // namespace

TEST_F(VeskDropsControllerActionsTest, CopyLinkCopiesEverySelectedDropAndHidesTheWindow)
{
    const VSKDropRef report = named("report.png");
    const VSKDropRef clip = named("clip.mp4");

    list->setSelectedDrops({});
    EXPECT_FALSE(trigger(VeskDropsItemMenu::Copy)) << "nothing to copy without a selection";
    // Called directly as well, because a command can be reached without the menu's validation and
    // has to refuse an empty selection by itself.
    list->copy(nullptr);
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_EQ(windowController->hides, 0);

    list->setSelectedDrops({report, clip});
    ASSERT_TRUE(trigger(VeskDropsItemMenu::Copy));
    EXPECT_EQ(list->itemMenu()->action(VeskDropsItemMenu::Copy)->text(), "Copy Links");
    const QStringList lines = clipboardText().split('\n');
    // One link per line in the order of the selection: report comes first here although clip was
    // seeded before it.
    EXPECT_EQ(lines, (QStringList{report->shareURL().toString(), clip->shareURL().toString()}));
    EXPECT_EQ(windowController->hides, 1);

    // Ctrl+C on the list is the same command.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    list->setSelectedDrops({clip});
    listWindow->activateWindow();
    list->tableView()->setFocus();
    // Shortcuts are matched within the active window, so the key press has to wait until the
    // window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(listWindow.get()));
    QTest::keyClick(list->tableView(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), clip->shareURL().toString());
}

TEST_F(VeskDropsControllerActionsTest, CopyDirectLinkFollowsThePlanAndRefusesLiveStreams)
{
    const VSKDropRef report = named("report.png");
    const VSKDropRef shot = named("Shot.png");
    const VSKDropRef live = named("live.m3u8");
    // With empty direct links the expected text below would be empty too, and the comparison would
    // say little.
    ASSERT_FALSE(report->directURL().isEmpty());
    QAction* item = list->itemMenu()->action(VeskDropsItemMenu::CopyDirectLink);

    // Copying needs a plan that allows it, the preference switched on and no live stream in the
    // selection. One live stream refuses the whole command: with report and live selected on
    // "pro", report's link is not copied either.
    const struct
    {
        const char* what;
        QString plan;
        QList<VSKDropRef> selection;
        bool flag;
        bool copies;
    } cases[] = {
        {"free plan", "free", {report, shot}, true, false},
        {"free trial", "free_trial", {report}, true, false},
        {"paid plan, two drops", "business", {report, shot}, true, true},
        {"paid plan, the feature switched off", "business", {report, shot}, false, false},
        {"paid plan, a live stream among them", "pro", {report, live}, true, false},
        {"paid plan, the live stream alone", "pro", {live}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setPlan(c.plan);
        VeskPreferences::setCopyDirectLinkEnabled(c.flag);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The counter runs on through the cases, so each one compares with its own starting value:
        // a copy adds one, a refusal adds nothing.
        const int hides = windowController->hides;
        list->setSelectedDrops(c.selection);
        EXPECT_EQ(list->validateMenuItem(item), c.copies);
        // Called anyway (a key or a stale menu): nothing happens when refused.
        list->copyDirectLink(item);
        // Built for refused cases too, but compared only when the case copies. Two drops give two
        // fully encoded links joined by one line break.
        QStringList expected;
        for (const VSKDropRef& drop : c.selection)
            expected << drop->directURL().toString(QUrl::FullyEncoded);
        EXPECT_EQ(clipboardText(), c.copies ? expected.join('\n') : QStringLiteral("before"));
        EXPECT_EQ(windowController->hides, hides + (c.copies ? 1 : 0));
    }
}

TEST_F(VeskDropsControllerActionsTest, TheContextMenuIsValidatedAsItOpens)
{
    VeskDropsTableView* table = list->tableView();
    // The table's context menu and the Item menu are one object, so what is checked on one holds
    // for the other.
    ASSERT_EQ(table->menu(), list->itemMenu());
    list->setSelectedDrops({named("report.png"), named("clip.mp4")});
    VeskDropsItemMenu* menu = list->itemMenu();
    // popup() returns at once, unlike exec(), which lets the test go on while the menu is open.
    // Nothing here validates the entries by hand, so the new titles must come from opening the
    // menu.
    menu->popup(table->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->action(VeskDropsItemMenu::Copy)->text(), "Copy Links");
    EXPECT_EQ(menu->action(VeskDropsItemMenu::CopyDownloadLink)->text(), "Copy Download Links");
    EXPECT_FALSE(menu->action(VeskDropsItemMenu::Rename)->isEnabled());
    menu->hide();

    // Opening the menu again with one drop must turn the plural title back into the singular,
    // which shows that the state is worked out at every opening and not kept from the last.
    list->setSelectedDrops({named("live.m3u8")});
    menu->popup(table->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->action(VeskDropsItemMenu::Copy)->text(), "Copy Link");
    EXPECT_FALSE(menu->action(VeskDropsItemMenu::QuickLook)->isVisible());
    EXPECT_FALSE(menu->action(VeskDropsItemMenu::CopyEmbedCode)->isEnabled());
    menu->hide();
}

TEST_F(VeskDropsControllerActionsTest, ContentCopyPutsTheFileOnTheClipboardWithoutReadingIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("report.png"));
    // Eight bytes are too few for a picture that can be decoded, so the clipboard has to hand over
    // the file's bytes as they are.
    TestFiles::write(file, QByteArray("\x89PNG\r\n\x1a\n", 8));
    const VSKDropRef report = named("report.png");
    report->setLocalURL(QUrl::fromLocalFile(file));

    list->setSelectedDrops({report});
    ASSERT_TRUE(trigger(VeskDropsItemMenu::CopyContent));
    const QMimeData* content = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
    EXPECT_EQ(content->data(QStringLiteral("image/png")), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(windowController->hides, 1);

    // A large file goes by its address; its bytes are not offered, so never read.
    const QString big = folder.filePath(QStringLiteral("long.mp4"));
    {
        QFile sparse(big);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Eight times the limit, set by resizing so that no data is written. The enclosing block
        // closes the file before it is copied.
        ASSERT_TRUE(sparse.resize(VeskDropContentMimeData::MaxServedBytes * 8));
    }
    const VSKDropRef clip = named("clip.mp4");
    clip->setLocalURL(QUrl::fromLocalFile(big));
    list->setSelectedDrops({clip});
    list->copyContent(static_cast<QObject*>(nullptr));
    content = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->urls(), QList<QUrl>{QUrl::fromLocalFile(big)});
    EXPECT_FALSE(content->formats().contains(QStringLiteral("video/mp4")))
        << content->formats().join(' ').toStdString();

    // Not cached: the clipboard stays as it was; the event is sent all the same.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    list->setSelectedDrops({named("Shot.png")});
    list->copyContent(static_cast<QObject*>(nullptr));
    EXPECT_EQ(clipboardText(), "before");
    // Several selected: content copy is for one drop only.
    list->setSelectedDrops({report, named("Shot.png")});
    // The first of the two drops has a local file, so the refusal comes from the number of drops
    // and not from missing content.
    list->copyContent(static_cast<QObject*>(nullptr));
    EXPECT_EQ(clipboardText(), "before");

    int copiedEvents = 0;
    for (const auto& event : analytics->events())
        if (event.name == "item_copied" && event.properties.value("type") == "content" &&
            event.properties.value("method") == "click")
            ++copiedEvents;
    // The small picture, the large video and the drop that was not cached count one each. The
    // selection of two drops adds none.
    EXPECT_EQ(copiedEvents, 3);
}

TEST_F(VeskDropsControllerActionsTest, RenameCleansTheNameEscapeRestoresAndAnEmptyNameAlertsOnce)
{
    const VSKDropRef report = named("report.png");
    const QString slug = report->slug();
    VeskDropCellView* cell = nullptr;
    // The cell for a row may not exist yet, so it is looked up again until the list returns one.
    // The name field found in it serves the rest of the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = list->cellForDrop(report)) != nullptr; }, 5000));
    VeskTextField* field = cell->nameField();
    listWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(listWindow.get()));

    // Typed with removed characters, committed with Return.
    list->setSelectedDrops({report});
    ASSERT_TRUE(trigger(VeskDropsItemMenu::Rename));
    ASSERT_TRUE(list->isRenamingDrop());
    field->setText(QStringLiteral("a/b?c"));
    QTest::keyClick(field, Qt::Key_Return);
    // "/" and "?" are dropped from "a/b?c", which leaves "abc" in the field. The field shows the
    // name without its extension, and the drop gets ".png" back, giving "abc.png".
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(report->name(), "abc.png");
    // The drop's own name changes at once, while the service learns of it through a request that
    // takes time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return itemJson(slug).value("name").toString() == "abc.png"; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isRenamingDrop(); }, 2000));

    // Escape puts the name back and leaves the drop alone.
    const int renames = recorded("/api/v4/items/" + slug, "PUT").size();
    list->setSelectedDrops({report});
    list->startRenamingDrop(nullptr);
    field->setText(QStringLiteral("something else"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "abc");
    EXPECT_EQ(report->name(), "abc.png");
    EXPECT_TRUE(field->isEnabled());
    // After editing the field stays enabled but turns read-only again, so both states are checked.
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_FALSE(list->isRenamingDrop());

    // Removed characters only: one alert, also after the field loses the focus.
    list->setSelectedDrops({report});
    list->startRenamingDrop(nullptr);
    field->setText(QStringLiteral("/?*"));
    QTest::keyClick(field, Qt::Key_Return);
    // Return and the loss of focus can both commit the edit. Doing one after the other would show
    // two alerts if the second commit were not ignored.
    field->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return !visibleAlerts().isEmpty(); }, 10000));
    QCoreApplication::processEvents(); // a second alert would be on its way with the first
    EXPECT_EQ(takeAlerts(), QStringList{VeskDropsApiClientController::EmptyNameMessage});
    EXPECT_EQ(report->name(), "abc.png");

    // An uploading drop is not renamed.
    report->setUploading(true);
    field->setText(QStringLiteral("new"));
    // Called directly with a valid new name, so the uploading state is the one thing that can
    // refuse it.
    list->renameDrop(field);
    EXPECT_EQ(report->name(), "abc.png");
    report->setUploading(false);
    QTest::qWait(100); // a rename request would go now
    EXPECT_EQ(recorded("/api/v4/items/" + slug, "PUT").size(), renames);
}

TEST_F(VeskDropsControllerActionsTest, DeleteAsksFirstAndDeletesOnTheServiceOnlyWhenConfirmed)
{
    const VSKDropRef clip = named("clip.mp4");
    const QString slug = clip->slug();

    list->setSelectedDrops({clip});
    ASSERT_TRUE(trigger(VeskDropsItemMenu::MoveToTrash));
    KivraAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    // The title depends on the kind of drop: "recording" for this video, "file" for the picture
    // further down.
    EXPECT_EQ(alert->messageText(), "Delete recording");
    EXPECT_EQ(alert->informativeText(), "Are you sure you want to delete it? This can't be undone.");
    EXPECT_EQ(buttonTitles(alert), (QStringList{"Delete", "Cancel"}));
    answer(alert, "Cancel");
    QTest::qWait(100); // a delete would go now
    // After "Cancel" the drop must still be in the local list and on the service; checking one
    // side alone would miss a deletion on the other.
    EXPECT_NE(dropsList().indexForDrop(clip), VeskDropsCollection::NotFound);
    EXPECT_EQ(asUser("GET", "/api/v4/items/" + slug).status, 200);

    // A picture asks about a file; "Delete" removes the row and the drop.
    const VSKDropRef shot = named("Shot.png");
    list->setSelectedDrops({shot});
    list->moveToTrash(static_cast<QObject*>(nullptr));
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Delete file");
    answer(alert, "Delete");
    // The row goes first, from four to three, and the service follows. The longer wait below is
    // for the request, after which the drop answers 404.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 3; }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return asUser("GET", "/api/v4/items/" + shot->slug()).status == 404; }, 20000));

    // Uploading drops and collections are not deleted from here.
    clip->setUploading(true);
    list->moveToTrash(clip);
    VSKDropRef collection = makeDrop(QStringLiteral("col"));
    collection->setIsCollection(true);
    list->moveToTrash(collection);
    // The absence of an alert can only be shown by giving it time to appear.
    QTest::qWait(100); // an alert would show now
    EXPECT_TRUE(visibleAlerts().isEmpty());
    clip->setUploading(false);
}

TEST_F(VeskDropsControllerActionsTest, CancelAlertContinueResumesUploadsAndDeletePermanentlyDeletes)
{
    const VSKDropRef report = named("report.png");
    // The flag is set by hand and no transfer is running. The refresh that follows lets the row
    // pick up the uploading state.
    report->setUploading(true);
    list->refresh();
    VeskDropCellView* cell = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (cell = list->cellForDrop(report)) != nullptr; }, 5000));

    // "Continue": the upload goes on and the paused uploads resume.
    cell->cancelUpload(cell->cancelButton());
    KivraAlert* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), "Uploading in progress");
    EXPECT_EQ(buttonTitles(alert), (QStringList{"Cancel upload", "Delete Permanently", "Continue"}));
    // Uploads are paused while the question is open, so that nothing finishes before the user has
    // answered.
    EXPECT_TRUE(MultipartUploadManager::shared().isPaused());
    answer(alert, "Continue");
    EXPECT_TRUE(QTest::qWaitFor([] { return !MultipartUploadManager::shared().isPaused(); }, 2000));
    EXPECT_TRUE(report->uploading());
    EXPECT_FALSE(report->canceled());

    // "Delete Permanently", then "Delete": gone here and on the service.
    cell->cancelUpload(cell->cancelButton());
    alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    answer(alert, "Delete Permanently");
    KivraAlert* confirm = nullptr;
    // The confirmation is found by its text, because the first alert may still be on screen and
    // waitForAlert() could return that one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (KivraAlert* shown : visibleAlerts())
                if (shown->messageText() == "Delete file permanently")
                    confirm = shown;
            return confirm != nullptr;
        },
        5000));
    EXPECT_TRUE(MultipartUploadManager::shared().isPaused()) << "paused until the confirmation ends";
    answer(confirm, "Delete");
    EXPECT_TRUE(QTest::qWaitFor([] { return !MultipartUploadManager::shared().isPaused(); }, 2000));
    // The drop is marked as canceled locally as well as removed from the service, and the request
    // for the removal may take longer.
    EXPECT_TRUE(report->canceled());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return asUser("GET", "/api/v4/items/" + report->slug()).status == 404; }, 20000));
}

TEST_F(VeskDropsControllerActionsTest, KeysOpenTheEditorAndPreviewAndReadOnlyDropsOpenInTheBrowser)
{
    const VSKDropRef clip = named("clip.mp4");
    list->selectDrop(clip);
    list->setSelectedDrops({clip});
    // The event goes straight to the list's key handler, so this part does not depend on focus or
    // on an active window.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(list->keyDown(&enter));
    EXPECT_EQ(annotated, QStringList{"clip.mp4"});

    // Someone else's drop in a read-only collection goes to the browser.
    annotated.clear();
    // The collection and the drop inside it carry the same foreign user number, so neither belongs
    // to the signed-in account and the list becomes read-only.
    VSKDropRef collection = makeDrop(QStringLiteral("shared-col"));
    collection->setIsCollection(true);
    collection->setUserID(987654);
    collection->setSecurity(QVariantMap{{"sharing", "og"}});
    list->collectionDetailClicked(collection);
    ASSERT_TRUE(list->isViewingReadonlyCollection());
    VSKDropRef foreign = makeDrop(QStringLiteral("foreign"), 0, QStringLiteral("foreign.png"));
    foreign->setUserID(987654);
    list->openInAnnotationMode(foreign);
    // The recorder stays empty, which shows that the editor was not opened for this drop.
    EXPECT_TRUE(annotated.isEmpty());
    // A null collection leaves the collection view, so that the steps below work on the full list
    // again.
    list->collectionDetailClicked(nullptr);

    // Space previews a cached picture at the selected row.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Shot.png"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file));
    const VSKDropRef shot = named("Shot.png");
    const QString cacheFile = shot->prepareCacheURL().toLocalFile();
    ASSERT_FALSE(cacheFile.isEmpty());
    // QFile::copy() does not overwrite an existing file and would fail if the cache already held
    // one.
    QFile::remove(cacheFile);
    ASSERT_TRUE(QFile::copy(file, cacheFile));
    list->selectDrop(shot);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(list->keyDown(&space));
    EXPECT_TRUE(list->isPreview());
    // (a download into the cache that is under way would refuse the preview)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shot->isDownloading(); }, 5000));
    // The preview is already open for this drop, so asking for it again closes it.
    list->quickLook(shot);
    EXPECT_FALSE(list->isPreview()) << "the preview button closes the preview of the same drop";
}

TEST_F(VeskDropsControllerActionsTest, PrivacyFetchesTheSettingsOnceAndOpensTheSheet)
{
    const VSKDropRef report = named("report.png");
    QAction* item = list->itemMenu()->action(VeskDropsItemMenu::Privacy);
    VeskDropSecurityWindowController& sheet = VeskDropSecurityWindowController::sharedController();

    // A refused request only gives the entry back.
    failNext("/api/v4/items/" + report->slug() + "/forms", 500);
    // The first request is made to fail with status 500, and the entry must become usable again
    // without a sheet.
    list->setSelectedDrops({report});
    list->togglePrivacy(item);
    EXPECT_FALSE(item->isEnabled()) << "disabled while the settings are fetched";
    EXPECT_TRUE(list->isFetchingSecuritySettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isFetchingSecuritySettings(); }, 20000));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(sheet.isSheetVisible());

    // Answered: the sheet shows the drop; a second request meanwhile is ignored.
    list->togglePrivacy(item);
    // The second call comes while the first is still fetching and must not send a request of its
    // own.
    list->togglePrivacy(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isSheetVisible(); }, 20000));
    EXPECT_EQ(sheet.drop(), report);
    EXPECT_EQ(list->securityController(), &sheet);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(list->isFetchingSecuritySettings()) << "until the sheet ends";
    // One request was refused and one answered, which makes two. A third would mean that the
    // repeated call had gone through.
    EXPECT_EQ(recorded("/api/v4/items/" + report->slug() + "/forms", "GET").size(), 2);
    // The fetching flag covers the time the sheet is open, so closing the sheet is what clears it.
    sheet.cancelButtonClicked();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->isFetchingSecuritySettings(); }, 5000));
}

TEST_F(VeskDropsControllerActionsTest, DropsWithoutLinksOrNamesChangeNothing)
{
    // One drop has nothing set and the other has just a slug. Together with null entries they
    // cover a selection without a usable drop, and one where a null comes before a real drop.
    VSKDropRef bare = VSKDrop::create();
    VSKDropRef nameless = VSKDrop::create();
    nameless->setSlug(QStringLiteral("nameless"));
    for (const QList<VSKDropRef>& selection :
         {QList<VSKDropRef>{bare}, QList<VSKDropRef>{nullptr, nameless}, QList<VSKDropRef>{nullptr}}) {
        list->setSelectedDrops(selection);
        // Validation reads the selection too, so every entry is validated for each of these
        // selections before the commands are run.
        for (QAction* item : list->itemMenu()->actions())
            list->validateMenuItem(item);
        list->copy(nullptr);
        list->copyDirectLink(nullptr);
        list->copyDownloadLink(nullptr);
        list->copyEmbedCode(nullptr);
        list->copyGifToMail(nullptr);
        list->copyContent(static_cast<QObject*>(nullptr));
        list->viewInBrowser(nullptr);
        list->startRenamingDrop(nullptr);
        list->quickLookSelectedDrop(nullptr);
        list->openInAnnotationMode(static_cast<QObject*>(nullptr));
    }
    // The casts and typed null drops pick the intended overload, since a bare nullptr could match
    // several.
    list->renameDrop(static_cast<VeskTextField*>(nullptr));
    list->moveToTrash(VSKDropRef());
    list->cancelUpload(VSKDropRef());
    list->quickLook(VSKDropRef());
    // Both rows lie outside the four rows of the list, one below the first and one far past the
    // last.
    list->quickLookDropAtRow(-1);
    list->quickLookDropAtRow(1000);
    EXPECT_FALSE(list->validateMenuItem(nullptr));
    QTest::qWait(100); // none of them acts later
    // The clipboard text from the setup is still there, so no command replaced it with an empty
    // link. The row count shows that nothing was removed either.
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_TRUE(visibleAlerts().isEmpty());
    EXPECT_EQ(list->numberOfRowsInTableView(), 4);
}
