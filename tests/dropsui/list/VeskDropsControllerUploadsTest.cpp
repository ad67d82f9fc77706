// Uploads in the drops list: real uploads to the local service make a row on
// top that follows the upload and is merged with the service's drop; failures
// remove, reset or make a failed row; the automatic copy of a new drop's link
// or content lands on the real clipboard as the settings say.
#include "dropsui/list/DropsListControllerFixture.h"
#include "upload/UploadPipelineFixture.h"

#include "dropsui/list/VeskDropCellView.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Pasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>

using namespace DropsListTestSupport;

namespace {

// Each test starts from the same state: a list showing two older drops, no fetch running, copying
// on with setting 0 and the screenshot action off. Row counts in the tests build on those two
// rows.
class VeskDropsControllerUploadsTest : public ListControllerFixture<UploadPipelineFixture>
{
protected:
    void SetUp() override
    {
        ListControllerFixture<UploadPipelineFixture>::SetUp();
        UserDefaults::standard().setBool(QStringLiteral("copyLinkToClipboard"), true);
        VeskPreferences::setCopyDirectLinkEnabled(true);
        VeskPreferences::setCopyContentType(0);
        VeskPreferences::setScreenshotAction(0);
        seedDrops({{"count", 2}, {"name", "Older.png"}, {"created_at", "2026-01-01T10:00:00.000Z"}});
        showList();
        // Two waits are needed: the rows may be there while a fetch still runs, and a late answer
        // could then change the rows under a test. A failed assertion here keeps the test body
        // from running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->numberOfRowsInTableView() == 2; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([] { return !DropsController::shared().getFetching(); }, 20000));
        startedRows.clear();
        // Registered only after showList(), since the order of registration decides who hears the
        // start first. The lambda captures this, so the token is kept for TearDown().
        m_started = NotificationCenter::defaultCenter().addObserver(
            VeskUpload::StartedNotification, [this](const Notification& n) {
                // Right after the list handled the start (it observes first).
                const auto upload = n.object.value<VeskUploadRef>();
                const VSKDropRef top = list->model()->dropAtRow(0);
                // Example: "1:1" says that row 0 holds the very drop object of the upload and that
                // this drop is uploading. "0:1" would mean that some other uploading drop is on
                // top.
                startedRows << QStringLiteral("%1:%2")
                                   .arg(top && upload && upload->drop() == top)
                                   .arg(top && top->uploading());
            });
    }
    void TearDown() override
    {
        // Must come before the base class takes the pipeline down, so that no late start reaches a
        // lambda whose fixture is going away.
        NotificationCenter::defaultCenter().removeObserver(m_started);
        VeskPreferences::setCopyContentType(0);
        ListControllerFixture<UploadPipelineFixture>::TearDown();
    }

    // An upload record of a drop the service holds, as the pipeline posts it.
    VeskUploadRef recordFor(const QString& slug, const QString& file, quint64 contentType)
    {
        // The drop is built afresh from the service's answer, so the slug must be one that
        // seedDrop() returned. It is a different object from any the list may have loaded itself.
        const VSKDropRef drop = VSKDrop::fromJSONObject(itemJson(slug));
        auto upload = VeskUpload::create();
        upload->setDrop(drop);
        upload->setFileURL(QUrl::fromLocalFile(file));
        upload->setFilename(QFileInfo(file).fileName());
        // The tests pass 1 for pictures, 2 for documents and 3 for videos and live streams.
        upload->setContentType(contentType);
        upload->setUuid(drop->uuid());
        return upload;
    }
    // Nothing is sent to the service here; the tests play the pipeline's part by posting its
    // notifications in order. They read the rows straight after the call, so they rely on the
    // observers having run when it returns.
    static void post(const QString& name, const VeskUploadRef& upload)
    {
        NotificationCenter::defaultCenter().post(name, QVariant::fromValue(upload));
    }
    QJsonObject itemJson(const QString& slug)
    {
        const auto answer = asUser(QStringLiteral("GET"), QStringLiteral("/api/v4/items/") + slug);
        return answer.json().object();
    }

    // One entry per start notification, in the order of arrival. Tests that post starts by hand
    // add to it as well.
    QStringList startedRows;
    NotificationCenter::Token m_started = 0;
};

// Both uploads run through the real controller, one after the other. The second begins only when
// the first has ended, which fixes the order of the rows.
TEST_F(VeskDropsControllerUploadsTest, AFileAndAScreenshotEnterAtTheTopAndMergeOnCompletion)
{
    // The screenshot exists only as PNG bytes in memory, whereas the PDF below is a file on disk.
    // This way both entrances of the upload controller are used.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QString pdf = makeFile("quarterly.pdf", 50 * 1024);

    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(pdf));
    const VeskUploadRef file = waitForEnd(0);
    VeskUploadController::sharedController().uploadImageWithData(png, "png", QString(), std::nullopt);
    const VeskUploadRef shot = waitForEnd(1);
    // Checked before the states are read, because a wait that ran out would leave nothing to
    // dereference.
    ASSERT_TRUE(file && shot);
    ASSERT_EQ(file->state(), VeskUpload::StateCompleted);
    ASSERT_EQ(shot->state(), VeskUpload::StateCompleted);

    // At each start the row was the top one, uploading.
    EXPECT_EQ(startedRows, QStringList({"1:1", "1:1"}));
    // Merged: one row each, finished, with the service's slugs, newest first.
    ASSERT_EQ(list->numberOfRowsInTableView(), 4);
    // Two seeded rows and two uploads make four; a fifth would mean that a service drop was added
    // beside its upload row. The screenshot went up last and so is row 0, the PDF is row 1.
    EXPECT_EQ(list->model()->dropAtRow(0)->slug(), shot->drop()->slug());
    EXPECT_EQ(list->model()->dropAtRow(1)->slug(), file->drop()->slug());
    for (int row : {0, 1}) {
        const VSKDropRef drop = list->model()->dropAtRow(row);
        EXPECT_FALSE(drop->uploading());
        // A finished drop has no progress value at all, rather than one of 1.0.
        EXPECT_FALSE(drop->uploadProgress().has_value());
        EXPECT_FALSE(drop->shareURL().isEmpty());
    }
    // The address of the user's file is known only on this side, so it has to survive the merge
    // with the service's drop.
    EXPECT_EQ(list->model()->dropAtRow(1)->originalFileURL(), QUrl::fromLocalFile(pdf));
    EXPECT_TRUE(rowsMatchCollection());
    // Setting 0: the last share link is on the clipboard, and the user was
    // told for the file (a screenshot gets its thumbnail panel instead).
    EXPECT_EQ(Pasteboard::general()->text(), shot->drop()->shareURL().toString());
    // The notice arrives on its own time after the upload has ended, so its titles are read only
    // once the server has seen a call.
    ASSERT_TRUE(s_server->waitForCalls(1, 5000));
    EXPECT_TRUE(noticeTitles().contains("A link to your file is ready to share!"))
        << noticeTitles().join(", ").toStdString();
}

TEST_F(VeskDropsControllerUploadsTest, TheRowFollowsProgressAndOffersCancelAfterTwoSeconds)
{
    // Seeded after the list was loaded, so the list learns of this drop only through the
    // notifications below.
    const QString slug = seedDrop({{"name", "movie.mp4"}});
    const QString path = makeFile("movie.mp4", 1024);
    const VeskUploadRef upload = recordFor(slug, path, 3);
    post(VeskUpload::StartedNotification, upload);

    ASSERT_EQ(list->model()->dropAtRow(0)->slug(), slug);
    // This reference is kept to the end: progress and completion must change the same drop object,
    // not put another in its place.
    const VSKDropRef row = list->model()->dropAtRow(0);
    EXPECT_TRUE(row->uploading());
    VeskDropCellView* cell = list->cellForRow(0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->cancelButton());
    // Hidden meanwhile (as by a re-layout): 2.0 s after the start the list
    // shows it again.
    cell->cancelButton()->hide();

    upload->setProgress(0.4);
    post(VeskUpload::ProgressedNotification, upload);
    // With no progress set, value_or gives -1 and the comparison fails cleanly instead of reading
    // an empty optional.
    EXPECT_DOUBLE_EQ(row->uploadProgress().value_or(-1), 0.4);

    // The cell is asked for again on each poll because the list may have replaced it. isHidden()
    // tells only whether the button itself was hidden, whatever its window does. The limit of 2500
    // ms leaves half a second beyond the 2.0 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->cellForRow(0)->cancelButton()->isHidden(); }, 2500));

    post(VeskUpload::CompletedNotification, upload);
    EXPECT_FALSE(row->uploading());
    // The start added one row to the two seeded ones, and the completion must not add another.
    EXPECT_EQ(list->numberOfRowsInTableView(), 3);
}

// Four kinds of failure run in one list, one after the other. What decides is whether the drop
// existed before the upload, and otherwise whether the service's answer leaves something to retry.
TEST_F(VeskDropsControllerUploadsTest, FailuresRemoveResetOrMakeAFailedRow)
{
    // The drop was created, then the upload failed: the row goes.
    const QString created = seedDrop({{"name", "gone.pdf"}});
    // Neither the drop's updating mark nor the upload's update mark is set, so the failure counts
    // as that of a new drop.
    const VeskUploadRef first = recordFor(created, makeFile("gone.pdf", 100), 2);
    post(VeskUpload::StartedNotification, first);
    // value(0) gives an empty string for an empty list, so a missing row fails the comparison
    // instead of stopping the program.
    ASSERT_EQ(rowSlugs().value(0), created);
    post(VeskUpload::FailedNotification, first);
    EXPECT_FALSE(rowSlugs().contains(created));

    // A replacement of an existing drop's file failed: the drop stays, finished.
    const VSKDropRef held = list->model()->dropAtRow(0);
    // The updating mark is what sets this apart from the case above: the drop had a file before,
    // so only the three upload marks are taken back and the row remains.
    held->setUpdating(true);
    held->setUploading(true);
    held->setUploadProgress(0.5);
    auto replacement = VeskUpload::create();
    replacement->setDrop(held);
    post(VeskUpload::FailedNotification, replacement);
    // Compares the references, so the row must still hold the same object and not a reloaded copy.
    EXPECT_EQ(list->model()->dropAtRow(0), held);
    EXPECT_FALSE(held->updating());
    EXPECT_FALSE(held->uploading());
    EXPECT_FALSE(held->uploadProgress().has_value());

    // As the upload controller reports a failed replacement: the drop's updating
    // mark is already cleared, the upload says it was a replacement. The drop stays.
    auto overwrite = VeskUpload::create();
    overwrite->setDrop(held);
    // The previous step has cleared updating() on the held drop, so this mark on the upload is all
    // that keeps the row from being removed.
    overwrite->setIsUpdate(true);
    post(VeskUpload::FailedNotification, overwrite);
    EXPECT_EQ(list->model()->dropAtRow(0), held);

    // The service failed to create the drop: a failed row named after the
    // file, under the upload's identifier.
    const QString path = makeFile("failed.pdf", 4000);
    // Makes the request that creates the drop fail with 503, a failure that may pass. The file is
    // therefore kept for a retry, unlike with the 413 further down.
    failNext("/api/v4/items", 503, QJsonObject{{"message", "failed for the test"}});
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
    const VeskUploadRef failed = waitForEnd();
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->state(), VeskUpload::StateFailed);
    // The failed row may appear some time after the upload has reached its end state, so the test
    // polls for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->dropAtRow(0)->isFailedUpload(); }, 5000));
    const VSKDropRef failedRow = list->model()->dropAtRow(0);
    EXPECT_EQ(failedRow->name(), "failed.pdf");
    EXPECT_EQ(failedRow->uuid(), failed->uuid());
    // The row points to a copy in the failed-uploads folder, not to the user's file, so a retry
    // does not depend on the original staying where it was.
    EXPECT_TRUE(failedRow->localURL().toLocalFile().startsWith(VeskPath::failedUploadsDirectory()));
    EXPECT_TRUE(rowsMatchCollection());

    // The service refused to create it: nothing is left to retry, no row stays.
    const int rowsBefore = list->model()->rowCount();
    // 413 is a final answer: the same file would be refused again. Unlike the 503 above it must
    // leave no failed row.
    failNext("/api/v4/items", 413, QJsonObject{{"message", "File is larger than your plan allows"}});
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(makeFile("refused.pdf", 4000)));
    const VeskUploadRef refused = waitForEnd(1);
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->state(), VeskUpload::StateFailed);
    // Looks for the upload by its identifier. The row count alone could match by chance, if the
    // refused row stayed while another one went.
    const auto rowOfRefused = [&] {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (list->model()->dropAtRow(row)->uuid() == refused->uuid())
                return true;
        return false;
    };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !rowOfRefused() && list->model()->rowCount() == rowsBefore; }, 5000));
    // The earlier failed row is untouched and back on top: a refusal must clear away its own row
    // only.
    EXPECT_EQ(list->model()->dropAtRow(0), failedRow);
    EXPECT_TRUE(rowsMatchCollection());
}

// Ten cases, each with and without a copy by the user in between and with and without the ignored
// preference, make forty rounds. Each round uses a new drop, and the clipboard is checked after
// the start and again after the completion.
TEST_F(VeskDropsControllerUploadsTest, AutomaticCopyFollowsTheSettingAtStartAndCompletion)
{
    QImage image(12, 12, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString picture = m_files->filePath("Shot.png");
    ASSERT_TRUE(image.save(picture, "PNG"));
    const QString document = makeFile("notes.pdf", 2000);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // What a step should put on the clipboard. Nothing means that it leaves the content alone, not
    // that the clipboard is empty.
    enum Expect
    {
        Nothing,
        ShareLink,
        DirectLink,
        ImageContent,
        CacheFile
    };
    struct Case
    {
        int setting;
        bool image;
        Expect atStart;
        Expect atCompletion;
    };
    // Setting 0 copies the share link at the start. Setting 1 copies a picture's content at the
    // start, but for other files waits for the completion and copies the cached file. Setting 2
    // copies the direct link at the completion, and 3 and 4 copy nothing.
    const Case cases[] = {
        {0, true, ShareLink, Nothing},  {0, false, ShareLink, Nothing}, {1, true, ImageContent, Nothing},
        {1, false, Nothing, CacheFile}, {2, true, Nothing, DirectLink}, {2, false, Nothing, DirectLink},
        {3, true, Nothing, Nothing},    {3, false, Nothing, Nothing},   {4, true, Nothing, Nothing},
        {4, false, Nothing, Nothing},
    };
    for (const Case& c : cases) {
        for (const bool changed : {false, true}) {
            for (const bool ignored : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "setting " << c.setting << (c.image ? " image" : " file")
                             << (changed ? " changed" : "") << (ignored ? " ignored" : ""));
                VeskPreferences::setCopyContentType(c.setting);
                const QString slug = seedDrop({{"name", c.image ? "Shot.png" : "notes.pdf"}});
                const VeskUploadRef upload = recordFor(slug, c.image ? picture : document, c.image ? 1 : 2);
                // As the pipeline does before the file goes up.
                QFile::copy(c.image ? picture : document, upload->drop()->prepareCacheURL().toLocalFile());
                // An upload can name preferences that do not apply to it. Naming
                // copyLinkToClipboard turns the copying off for this upload, though the preference
                // itself stays on.
                if (ignored)
                    upload->setUploadInfo({{VeskUpload::IgnoredPreferencesKey,
                                            QStringList{QStringLiteral("copyLinkToClipboard")}}});
                // The order of these lines matters: known text is written first and its change
                // count is stored in the upload. A further write raises the count, which tells the
                // list that the user has copied something since, and that must not be overwritten.
                Pasteboard::general()->writeText(QStringLiteral("queued"));
                upload->setPasteboardChangeCount(Pasteboard::general()->changeCount());
                if (changed)
                    Pasteboard::general()->writeText(QStringLiteral("user copy"));
                const QString untouched = changed ? QStringLiteral("user copy") : QStringLiteral("queued");
                // If either condition holds, every expectation of the case turns into Nothing.
                const bool copies = !changed && !ignored;

                // The assertions inside leave only this lambda when they fail, so the remaining
                // rounds still run.
                auto check = [&](Expect expect, const QString& before) {
                    const QMimeData* data = clipboard->mimeData();
                    ASSERT_TRUE(data);
                    switch (copies ? expect : Nothing) {
                    case Nothing:
                        EXPECT_EQ(clipboard->text(), before);
                        break;
                    case ShareLink:
                        EXPECT_EQ(clipboard->text(), upload->drop()->shareURL().toString());
                        break;
                    case DirectLink:
                        EXPECT_EQ(clipboard->text(), upload->drop()->directURL().toString());
                        break;
                    case ImageContent:
                        EXPECT_TRUE(data->hasFormat("image/png")) << data->formats().join(' ').toStdString();
                        // The bytes must equal the file's, so the picture is handed over as it is
                        // and not encoded anew.
                        EXPECT_EQ(data->data("image/png"), bytesOf(picture));
                        break;
                    case CacheFile:
                        ASSERT_FALSE(data->urls().isEmpty());
                        // The address is that of the cached copy, not of the document the upload
                        // was made from.
                        EXPECT_EQ(data->urls().first(), upload->drop()->prepareCacheURL());
                        break;
                    }
                };
                post(VeskUpload::StartedNotification, upload);
                check(c.atStart, untouched);
                // The completion is measured against what the start left behind. With setting 0
                // the start writes the share link and the completion must leave it there; with
                // setting 1 and a document the text is still "queued" until the completion puts
                // the file there.
                const QString afterStart = clipboard->text();
                post(VeskUpload::CompletedNotification, upload);
                check(c.atCompletion, afterStart);
                EXPECT_FALSE(list->model()->dropAtRow(0)->uploading());
            }
        }
    }
}

TEST_F(VeskDropsControllerUploadsTest, ScreenshotActionOpensPlainImageUploadsInTheEditor)
{
    VeskPreferences::setScreenshotAction(1);
    // A drop opens only if it is a picture or video, has action type 0 and does not ignore the
    // preference. clip.mp4 and live.m3u8 share content type 3, so only the name marks the live
    // stream, which is not opened.
    const struct
    {
        const char* name;
        quint64 contentType;
        quint64 actionType;
        bool ignored;
        bool opened;
    } cases[] = {
        {"plain.png", 1, 0, false, true}, {"clip.mp4", 3, 0, false, true},   {"doc.pdf", 2, 0, false, false},
        {"shot.png", 1, 1, false, false}, {"live.m3u8", 3, 0, false, false}, {"mine.png", 1, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the list can hold only what this start has opened.
        host->opened.clear();
        const QString slug = seedDrop({{"name", c.name}});
        const VeskUploadRef upload = recordFor(slug, makeFile(c.name, 100), c.contentType);
        upload->setUploadActionType(c.actionType);
        if (c.ignored)
            upload->setUploadInfo(
                {{VeskUpload::IgnoredPreferencesKey, QStringList{"kivraScreenshotAction"}}});
        // The editor is expected right at the start, before the completion is posted.
        post(VeskUpload::StartedNotification, upload);
        EXPECT_EQ(host->opened, c.opened ? QStringList{slug} : QStringList{});
        // Ends the upload, so that the next case does not begin with this row still uploading.
        post(VeskUpload::CompletedNotification, upload);
    }
    // TearDown() puts back only the copy setting, so this one is restored here.
    VeskPreferences::setScreenshotAction(0);
}

} // namespace

namespace {

TEST_F(VeskDropsControllerUploadsTest, RemovingFailedUploadsDeletesOnlyFilesOfTheFailedUploadsFolder)
{
    // A staged copy in the failed-uploads folder, the user's own file, and a
    // link in the failed-uploads folder that leads to the user's file.
    VSKDropRef staged = makeDrop("", 0, "staged.pdf", "uuid-staged");
    // Without a slug the drop stands for an upload that the service never turned into a drop.
    staged->setSlug({});
    staged->setIsFailedUpload(true);
    // Asked for only after the slug was emptied and the failed mark set, so that the path is the
    // one a failed upload gets.
    const QString stagedPath = staged->prepareCacheURL().toLocalFile();
    ASSERT_FALSE(stagedPath.isEmpty());
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(stagedPath).open(QIODevice::WriteOnly);
    staged->setLocalURL(QUrl::fromLocalFile(stagedPath));

    const QString own = makeFile("my own.pdf", 300);
    VSKDropRef mine = makeDrop("", 0, "my own.pdf", "uuid-mine");
    mine->setSlug({});
    mine->setIsFailedUpload(true);
    mine->setLocalURL(QUrl::fromLocalFile(own));

    VSKDropRef linked = makeDrop("", 0, "linked.pdf", "uuid-linked");
    linked->setSlug({});
    linked->setIsFailedUpload(true);
    const QString linkPath = linked->prepareCacheURL().toLocalFile();
    // The first argument is the target, the second the link to create. A check of the link's path
    // alone would place it in the folder, although following it leads to the user's file.
    ASSERT_TRUE(QFile::link(own, linkPath));
    linked->setLocalURL(QUrl::fromLocalFile(linkPath));

    for (const VSKDropRef& drop : {staged, mine, linked})
        dropsList().addDrop(drop);
    ASSERT_EQ(list->numberOfRowsInTableView(), 5);

    // All three failed rows go, wherever their files lie: 5 - 3 leaves the two seeded drops. The
    // folder decides only about deleting files.
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskRemoveAllFailedUploadsNotification"));
    EXPECT_EQ(list->numberOfRowsInTableView(), 2);
    for (int row = 0; row < list->numberOfRowsInTableView(); ++row)
        EXPECT_FALSE(list->model()->dropAtRow(row)->isFailedUpload());
    EXPECT_FALSE(QFileInfo::exists(stagedPath));
    EXPECT_TRUE(QFileInfo::exists(own));
    // Existence alone would not show damage, so the size is compared too: a write through the link
    // could have emptied the file.
    EXPECT_EQ(bytesOf(own).size(), 300);
}

TEST_F(VeskDropsControllerUploadsTest, TheRetryBannerFollowsFailedUploadsAndRetriesThemUnderTheirFolderName)
{
    QStringList banner;
    QObject* bannerTarget = nullptr;
    // Both lambdas refer to local variables, so the observers have to be removed before the test
    // returns.
    const auto tokens = {NotificationCenter::defaultCenter().addObserver(
                             VeskDropsController::FailedUploadsAvailableNotification,
                             [&](const Notification& n) {
                                 // Title and selector are joined into one string, so a single list
                                 // shows both the order and the content of the banner's
                                 // notifications.
                                 banner << n.userInfo.value("title").toString() + "|" +
                                               n.userInfo.value("selector").toString();
                                 bannerTarget = n.object.value<QObject*>();
                             }),
                         NotificationCenter::defaultCenter().addObserver(
                             VeskDropsController::FailedUploadsDismissedNotification,
                             [&](const Notification&) { banner << "dismissed"; })};

    // None: the retry dismisses the banner and says so.
    list->retryAllFailedUploads();
    EXPECT_EQ(banner, QStringList{"dismissed"});
    ASSERT_TRUE(s_server->waitForCalls(1, 5000));
    EXPECT_EQ(noticeTitles(), QStringList{"No failed uploads found..."});

    // A failed upload without identifier whose file lies in its own folder of
    // the failed-uploads folder.
    const QString folderName = QStringLiteral("0f1e2d3c-retry");
    QDir().mkpath(VeskPath::failedUploadsDirectory() + "/" + folderName);
    const QString path = VeskPath::failedUploadsDirectory() + "/" + folderName + "/again.pdf";
    {
        // The inner block closes the file, which brings all 3000 bytes to disk before the retry
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'r'));
    }
    // Made without an identifier on purpose: the retry has to take it from the folder's name.
    VSKDropRef failed = makeDrop("", 0, "again.pdf");
    failed->setSlug({});
    failed->setIsFailedUpload(true);
    failed->setLocalURL(QUrl::fromLocalFile(path));
    dropsList().addDrop(failed);
    // Drops the "dismissed" left by the first retry, so that only the scan's banner is compared.
    banner.clear();
    EXPECT_TRUE(list->scanForFailedUploads());
    EXPECT_EQ(banner, QStringList{"Retry all failed uploads|retryAllFailedUploads"});
    EXPECT_EQ(bannerTarget, list);

    // Forgets the earlier notice; otherwise waitForCalls(1) would be satisfied at once by the old
    // call.
    s_server->clear();
    list->retryAllFailedUploads();
    EXPECT_EQ(failed->uuid(), folderName);
    ASSERT_TRUE(s_server->waitForCalls(1, 5000));
    EXPECT_EQ(noticeTitles().value(0), "Attempting to upload...");
    // Looked up by identifier at the service, which shows that the folder's name went up with the
    // file and was not just set on the local drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !storedDrop(folderName, "uuid").isEmpty(); }, 20000));
    EXPECT_EQ(storedDrop(folderName, "uuid").value("name").toString(), "again.pdf");
    // The retried upload runs to its end before the observers go.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !VeskUploadController::sharedController().isUploading(); }, 20000));
    for (const auto token : tokens)
        NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(VeskDropsControllerUploadsTest, DragsInUploadAndDragsOutArriveAsFiles)
{
    // From another application: accepted above row 0 and uploaded.
    const QString path = makeFile("dragged.pdf", 6000);
    QMimeData outside;
    outside.setUrls({QUrl::fromLocalFile(path)});
    // The second argument says whether the drag began in the list itself. The same data is
    // accepted with false and refused with true, so a row cannot be uploaded again by dropping it
    // on its own list.
    EXPECT_TRUE(list->validateDrop(&outside, false));
    // A row dragged within the list, or something the list cannot take: refused.
    EXPECT_FALSE(list->validateDrop(&outside, true));
    QMimeData unknown;
    unknown.setData("application/x-unknown-thing", "x");
    EXPECT_FALSE(list->validateDrop(&unknown, false));
    EXPECT_FALSE(list->validateDrop(nullptr, false));

    ASSERT_TRUE(list->acceptDrop(&outside));
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
    // Compares the content held by the service with the file, so a truncated upload would not
    // pass.
    EXPECT_EQ(storedBytesOf(upload->drop()->slug()), bytesOf(path));
    ASSERT_EQ(list->model()->dropAtRow(0)->slug(), upload->drop()->slug());

    // Dragged out to a folder: the names come back at once, the file follows.
    QTemporaryDir folder;
    // The call returns names while the download still runs. The wait below compares content,
    // because the file may exist before it is complete.
    const QStringList names = list->namesOfPromisedFilesDroppedAtDestination(folder.path(), {0});
    EXPECT_EQ(names, QStringList{"dragged.pdf"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bytesOf(folder.filePath("dragged.pdf")) == bytesOf(path); }, 20000));

    // A cached drop's row drags its file.
    const VSKDropRef top = list->model()->dropAtRow(0);
    // The file has to be in the cache before localURL names it, since the drag hands out that
    // local file.
    QFile::copy(path, top->prepareCacheURL().toLocalFile());
    top->setLocalURL(top->prepareCacheURL());
    VeskDropCellView* cell = list->cellForRow(0, true);
    ASSERT_TRUE(cell);
    // The caller owns the returned data and it may be null, hence the check before its addresses
    // are read.
    const std::unique_ptr<QMimeData> dragged = cell->mimeDataForDrag(Qt::NoModifier);
    ASSERT_TRUE(dragged);
    ASSERT_FALSE(dragged->urls().isEmpty());
    EXPECT_EQ(bytesOf(dragged->urls().first().toLocalFile()), bytesOf(path));
}

} // namespace
