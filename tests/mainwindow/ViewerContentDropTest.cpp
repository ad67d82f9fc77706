// The drop viewer around its content: header, collections, live updates from
// uploads and pushes, the actions on the shown drop and the version history.
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/Document.h"
#include "drops/VSKDrop.h"
#include "foundation/VeskPath.h"
#include "foundation/ui/controls/HeaderBox.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "mainwindow/MainDropItemView.h"
#include "platform/NotificationCenter.h"
#include "service/ui/VeskUpgradeWindow.h"
#include "support/LinkedVideoEditor.h"
#include "upload/VeskUpload.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

VSKDropRef makeDrop(const QString& name, const QString& uuid, const QString& slug = {})
{
    // The extension in the name matters: "Talk.mp4" gets a video editor in the viewer, "Shot.png"
    // does not. The uuid and the slug are what notices are matched by, and an empty slug leaves
    // the header strip off.
    VSKDropRef drop = VSKDrop::create();
    drop->setName(name);
    drop->setUuid(uuid);
    drop->setSlug(slug);
    return drop;
}

QList<VSKDropRef> collectionsNamed(int count)
{
    QList<VSKDropRef> collections;
    for (int i = 0; i < count; ++i) {
        VSKDropRef collection = VSKDrop::create();
        // A collection is itself a VSKDrop, told apart by this flag alone. A count of 0 gives an
        // empty list.
        collection->setIsCollection(true);
        collection->setName(QStringLiteral("Collection %1").arg(i));
        collections << collection;
    }
    return collections;
}

// The editor window's controller as the viewer finds it through its window,
// also for drops it does not prepare (videos and other files).
struct WindowController : AnnotateWindowCore,
                          AnnotateContentViewControllerDelegate,
                          AnnotateContentSaveHandler
{
    explicit WindowController(QWidget* window) : AnnotateWindowCore(window) {}
    // The answer to shouldUploadNewContent(). When true, the video actions ask about applying
    // changes first.
    bool newContent = false;
    // Requests to close are only counted; the window stays open, so a test can go on looking at
    // it.
    int closes = 0;
    QList<unsigned> prepared;
    QList<bool> saves;
    // One entry per call, true only when both arguments were true. The size tells how often a
    // copying save was asked for.
    QList<bool> copySaves;
    // Borrowed, not owned: Window points it to its own document.
    Document* documentHeld = nullptr;
    VSKDropRef preparedDrop;

    void prepareForAction(unsigned action, QObject*,
                          const std::function<void(const VSKDropRef&)>& done) override
    {
        // The code is recorded first, then the answer is given before the call returns, so a test
        // can check the result right after the action. Without a prepared drop the callback
        // receives a null reference.
        prepared << action;
        if (done)
            done(preparedDrop);
    }
    void enterTapped() override {}
    void optionallyCloseWindow() override { ++closes; }
    bool shouldUploadNewContent() const override { return newContent; }
    void prepareForDragging(const std::function<void(const QUrl&)>&) override {}
    Document* currentDocument() const override { return documentHeld; }
    void saveTapped(bool flag) override { saves << flag; }
    void saveTappedCopyContent(bool flag, bool copy) override { copySaves << (flag && copy); }
};

// An editor window with a menu bar, the viewer as its content and its controller.
struct Window
{
    // Declared first because the two members below are built with its address and become its
    // children, which also means that it deletes them.
    QMainWindow window;
    ViewerContentViewController* viewer = new ViewerContentViewController(&window);
    WindowController* controller = new WindowController(&window);
    Document document;
    VSKDropRef drop;

    explicit Window(const VSKDropRef& shown) : drop(shown)
    {
        window.setCentralWidget(viewer);
        window.menuBar()->addMenu(QStringLiteral("Item"));
        // The document is in place before the drop is set, so whatever the viewer asks of its
        // controller while it takes the drop in is answered with this document.
        controller->documentHeld = &document;
        window.resize(900, 600);
        viewer->setDrop(drop);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

VeskUploadRef uploadOf(const VSKDropRef& drop)
{
    // Upload notices carry an upload, not a drop. The viewer reaches the drop through it to see
    // whether the notice concerns the one it shows.
    VeskUploadRef upload = VeskUpload::create();
    upload->setDrop(drop);
    return upload;
}

} // namespace

TEST(ViewerContentDrop, CollectionsListIsTwentyTwoPointsARowUpToTwelveThenCapped)
{
    const struct
    {
        int collections;
        int height;
    } cases[] = {{0, 0}, {1, 22}, {12, 264}, {13, 264}, {30, 264}};
    // One window serves all cases, so the list has to grow and stop in place: 1 row gives 22, 12
    // rows give 12 * 22 = 264, and 13 or 30 rows stay at 264. The table still holds every row
    // beyond the cap.
    Window w(makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-1"), QStringLiteral("s1")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collections);
        w.drop->setCollections(collectionsNamed(c.collections));
        // The viewer is told to read the drop again after its collections have been replaced
        // directly, since no notice was posted.
        w.viewer->reloadCollections();
        EXPECT_EQ(w.viewer->collectionsListHeight(), c.height);
        EXPECT_EQ(w.viewer->tableViewCollections()->rowCount(), c.collections);
    }
}

TEST(ViewerContentDrop, PushedUpdatesOfTheSameDropReachListHeaderAndFlags)
{
    Window w(makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-1"), QStringLiteral("s1")));
    // Another drop (other folderId) changes nothing; the same drop without uuid matches by slug.
    VSKDropRef other = makeDrop(QStringLiteral("Other.png"), QStringLiteral("u-2"), QStringLiteral("s1"));
    // This drop shares the slug "s1" but has another uuid, and the uuid decides. Three collections
    // make a wrong match visible as three rows.
    other->setCollections(collectionsNamed(3));
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskPusherDropUpdatedNotification"),
                                             QVariant::fromValue(other));
    EXPECT_EQ(w.viewer->tableViewCollections()->rowCount(), 0);
    EXPECT_EQ(w.drop->name(), QStringLiteral("Clip.png"));

    VSKDropRef pushed = makeDrop(QStringLiteral("Renamed.png"), QStringLiteral("u-1"), QStringLiteral("s1"));
    pushed->setCollections(collectionsNamed(2));
    pushed->setIsFavorite(true);
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskPusherDropUpdatedNotification"),
                                             QVariant::fromValue(pushed));
    // The values are copied into the drop the window already holds, so other holders of that
    // object see them as well.
    EXPECT_EQ(w.drop->name(), QStringLiteral("Renamed.png"));
    EXPECT_TRUE(w.drop->isFavorite());
    EXPECT_EQ(w.viewer->tableViewCollections()->rowCount(), 2);
    // Two rows of 22 points.
    EXPECT_EQ(w.viewer->collectionsListHeight(), 44);
    // The header, unlike the viewer, now holds the pushed object itself.
    EXPECT_EQ(w.viewer->headerItem()->drop(), pushed);
    EXPECT_EQ(w.viewer->favoriteImageName(), QStringLiteral("star_empty"))
        << "the star is not changed by a push";
}

TEST(ViewerContentDrop, HeaderIsReadOnlyWhileTheSameDropUploadsAndRebuiltAfter)
{
    Window w(makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-1")));
    MainDropItemView* first = w.viewer->headerItem();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(w.viewer->headerBox()->isHeaderEnabled()) << "neither a slug nor a fresh capture";

    // Wraps the drop in a fresh upload each time, so a match can rest only on the drop inside and
    // not on the upload object.
    auto post = [](const QString& name, const VSKDropRef& drop) {
        NotificationCenter::defaultCenter().post(name, QVariant::fromValue(uploadOf(drop)));
    };
    // Completion while not read-only does nothing; progress of another drop neither.
    post(VeskUpload::CompletedNotification, w.drop);
    // Only a header made read-only by progress is rebuilt on completion. This one never was, so
    // the same object stays.
    EXPECT_EQ(w.viewer->headerItem(), first);
    post(VeskUpload::ProgressedNotification, makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-2")));
    // The name is the same and only the uuid differs, which is enough to leave the header alone.
    EXPECT_FALSE(first->isReadOnly());

    post(VeskUpload::ProgressedNotification, w.drop);
    EXPECT_TRUE(first->isReadOnly());
    post(VeskUpload::CompletedNotification, w.drop);
    EXPECT_TRUE(w.viewer->uploadFinished());
    // Completion replaces the header view instead of unlocking it. A pointer taken earlier is
    // stale from here on and is used below for comparison only.
    MainDropItemView* rebuilt = w.viewer->headerItem();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first);
    EXPECT_FALSE(rebuilt->isReadOnly());
    // Progress after completion leaves the new header editable.
    post(VeskUpload::ProgressedNotification, w.drop);
    EXPECT_FALSE(rebuilt->isReadOnly());

    // The service's drop takes slug and uuid over and turns the header strip on.
    VSKDropRef created = makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-1"), QStringLiteral("abc"));
    NotificationCenter::defaultCenter().post(QStringLiteral("VeskPusherDropCreatedNotification"),
                                             QVariant::fromValue(created));
    // The created notice ends the upload state: the finished flag goes back to false, and a later
    // upload of the drop can lock the header again.
    EXPECT_FALSE(w.viewer->uploadFinished());
    EXPECT_EQ(w.drop->slug(), QStringLiteral("abc"));
    // The strip was off for want of a slug; with "abc" taken over it turns on without a new
    // window.
    EXPECT_TRUE(w.viewer->headerBox()->isHeaderEnabled());
    EXPECT_TRUE(w.document.isDocumentEdited());
}

TEST(ViewerContentDrop, FreePlanDisablesTheDirectLinkAndOffersPasswordProtection)
{
    Window w(makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-1"), QStringLiteral("s1")));
    QMenu item(QStringLiteral("Item"));
    QAction* direct = item.addAction(QStringLiteral("Direct"));
    // The viewer tells the items apart by this property and not by their text, so plain actions in
    // a loose menu are enough here.
    direct->setProperty("kivraMenuAction", QStringLiteral("copyDirectLink"));
    QAction* download = item.addAction(QStringLiteral("Download"));
    download->setProperty("kivraMenuAction", QStringLiteral("copyDownloadLink"));
    // Given only so that its removal can be seen. Validation also rewrites the text, from
    // "Download" to "Copy Download Link".
    download->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    QAction* content = item.addAction(QStringLiteral("Content"));
    content->setProperty("kivraMenuAction", QStringLiteral("copyContent"));
    EXPECT_FALSE(w.viewer->validateMenuItem(direct));
    EXPECT_TRUE(w.viewer->validateMenuItem(download));
    EXPECT_EQ(download->text(), QStringLiteral("Copy Download Link"));
    EXPECT_TRUE(download->shortcut().isEmpty());
    EXPECT_TRUE(w.viewer->validateMenuItem(content));
    // The same item changes from allowed to refused through the tool bar type alone, so validation
    // has to run again whenever that type changes.
    w.viewer->setToolBarType(2);
    EXPECT_FALSE(w.viewer->validateMenuItem(content));

    w.viewer->privacyButton()->click();
    // This getter does not create the window, so a non-null result proves that the click did.
    VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_EQ(upgrade->windowTitle(), QStringLiteral("Password protection"));
    EXPECT_EQ(upgrade->feature(), 3);
    // The button stays disabled while the offer is open.
    EXPECT_FALSE(w.viewer->privacyButton()->isEnabled());
    // The upgrade window is shared by the process and would otherwise stay on the screen for the
    // following tests.
    upgrade->orderOut();
}

TEST(ViewerContentDrop, VideoActionsAskToApplyChangesAndSaveOnYes)
{
    struct Case
    {
        const char* name;
        bool newContent;
        int response;
        int saves;
        int alerts;
    };
    // The first row has a "yes" ready, but without new content nobody asks for it: 0 alerts and 0
    // saves. With new content there is exactly one alert, and only "yes" leads to a save.
    const Case cases[] = {
        {"no new content: no alert", false, ViewerContentViewController::AlertYes, 0, 0},
        {"yes saves, then copies", true, ViewerContentViewController::AlertYes, 1, 1},
        {"discard copies only", true, ViewerContentViewController::AlertDiscard, 0, 1},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(makeDrop(QStringLiteral("Talk.mp4"), QStringLiteral("u-3"), QStringLiteral("s3")));
        QFile movie(folder.filePath(QStringLiteral("Talk.mp4")));
        ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        // The content does not matter. The viewer picks the video editor for it all the same, and
        // the copy needs no more than an existing file.
        movie.write("not really a movie");
        movie.close();
        w.drop->setLocalURL(QUrl::fromLocalFile(movie.fileName()));
        ASSERT_NE(videoEditControllerOf(w.viewer), nullptr);
        // The editor's own save uploads; here the controller records it.
        w.viewer->setSaveDelegate(w.controller);
        w.controller->newContent = c.newContent;
        int alerts = 0;
        // The responder is static and takes the place of the modal alert, which would block the
        // test. It refers to locals of this loop, so it has to be cleared before they go out of
        // scope.
        ViewerContentViewController::setAlertResponder([&] {
            ++alerts;
            return c.response;
        });
        w.viewer->copyContent(nullptr);
        ViewerContentViewController::setAlertResponder({});
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(w.controller->copySaves.size(), c.saves);
        // This holds in all three cases, also after "discard", as the copy is made either way.
        EXPECT_EQ(w.controller->closes, 1) << "the window may close after the copy";
        // The file goes on the clipboard by address.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_FALSE(data->urls().isEmpty());
        EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(movie.fileName()));
    }
}

TEST(ViewerContentDrop, EditedMovieIsWrittenBesideAndRenamedOverOrLeftAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString edited = folder.filePath(QStringLiteral("edited.mp4"));
    const QString chosen = folder.filePath(QStringLiteral("chosen.mp4"));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        // True only when all bytes were written, so a short write fails the set-up and not some
        // later check.
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    auto read = [](const QString& path) {
        QFile file(path);
        // A file that cannot be opened reads as empty. No expected content here is empty, so that
        // can never pass for a match.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(write(edited, "new movie"));
    ASSERT_TRUE(write(chosen, "old movie"));
    // No value means success; otherwise the result carries the reason as text.
    EXPECT_EQ(ViewerContentViewController::writeEditedMovie(QUrl::fromLocalFile(edited), chosen),
              std::nullopt);
    EXPECT_EQ(read(chosen), QByteArray("new movie"));

    // An unreadable edit keeps the chosen file and says why.
    ASSERT_TRUE(write(chosen, "old movie"));
    const auto missing = ViewerContentViewController::writeEditedMovie(
        QUrl::fromLocalFile(folder.filePath("gone.mp4")), chosen);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->isEmpty());
    EXPECT_EQ(read(chosen), QByteArray("old movie"));

    // A folder that takes no new file: the existing one stays.
    const QString locked = folder.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(write(locked + QStringLiteral("/chosen.mp4"), "old movie"));
    // Only the folder loses its write permission. The file in it could still be overwritten in
    // place, but writing beside it and renaming needs a new entry in the folder, and that is
    // refused.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // An account such as root can write despite the permissions. The refusal cannot be provoked
    // then, and the checks are skipped.
    if (!QFileInfo(locked).isWritable()) {
        EXPECT_TRUE(ViewerContentViewController::writeEditedMovie(QUrl::fromLocalFile(edited),
                                                                  locked + QStringLiteral("/chosen.mp4"))
                        .has_value());
        EXPECT_EQ(read(locked + QStringLiteral("/chosen.mp4")), QByteArray("old movie"));
    }
    // Write permission comes back so that the temporary folder can be removed with its content.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(ViewerContentDrop, VersionHistoryListsCopiesNewestPathFirstAndAChosenOneMarksTheDocument)
{
    // This is the program's own recovery folder and not a temporary one, so the test deletes its
    // files by name at the end.
    const QString folder = VeskPath::recoveryOVDirectory();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Four names belong to the slug "vh1", one without and three with a number. "other_1.mp4"
    // belongs to another slug and must not be listed, hence four items for five files.
    const QStringList names = {QStringLiteral("vh1.mp4"), QStringLiteral("vh1_1.mp4"),
                               QStringLiteral("vh1_10.mp4"), QStringLiteral("vh1_2.mp4"),
                               QStringLiteral("other_1.mp4")};
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    // The copies are on disk before the window is made, because the menu is read right after it
    // without any call to refill it.
    Window w(makeDrop(QStringLiteral("Talk.mp4"), QStringLiteral("u-4"), QStringLiteral("vh1")));
    QMenu* menu = w.viewer->versionHistoryMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 4);
    const QRegularExpression label(
        QStringLiteral("^Version from: \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    QStringList order;
    for (QAction* item : items) {
        EXPECT_TRUE(label.match(item->text()).hasMatch()) << item->text().toStdString();
        // The label shows only a time. Which file an item stands for is kept in this property.
        order << QUrl(item->property("kivraVersionFile").toUrl()).fileName();
    }
    // The order is that of text, descending, not of numbers: "_2" comes before "_10" because '2'
    // is greater than '1', "_10" before "_1." because '0' is greater than '.', and "vh1.mp4" is
    // last because '.' is less than '_'.
    EXPECT_EQ(order, (QStringList{QStringLiteral("vh1_2.mp4"), QStringLiteral("vh1_10.mp4"),
                                  QStringLiteral("vh1_1.mp4"), QStringLiteral("vh1.mp4")}));

    EXPECT_FALSE(w.document.isDocumentEdited());
    VeskVideoEditController* before = videoEditControllerOf(w.viewer);
    // Item 1 is "vh1_10.mp4" in the order above. Choosing it builds a new video editor on that
    // file, while the drop keeps its slug and the document counts as edited.
    w.viewer->goBackToVersion(items.at(1));
    ASSERT_NE(videoEditControllerOf(w.viewer), nullptr);
    EXPECT_NE(videoEditControllerOf(w.viewer), before);
    EXPECT_EQ(videoEditControllerOf(w.viewer)->annotationURL().fileName(), QStringLiteral("vh1_10.mp4"));
    EXPECT_EQ(videoEditControllerOf(w.viewer)->drop()->slug(), QStringLiteral("vh1"));
    EXPECT_TRUE(w.document.isDocumentEdited());

    // A drop without slug leaves the menu as the previous window left it; a
    // picture ignores a chosen copy.
    Window picture(makeDrop(QStringLiteral("Shot.png"), QStringLiteral("u-5")));
    picture.viewer->addMenuWithOldVersions();
    ASSERT_NE(picture.viewer->versionHistoryMenu(), nullptr);
    EXPECT_TRUE(picture.viewer->versionHistoryMenu()->actions().isEmpty());
    picture.viewer->goBackToVersion(items.at(0));
    // A picture has no video editor, and the chosen copy neither creates one nor marks the
    // document.
    EXPECT_EQ(videoEditControllerOf(picture.viewer), nullptr);
    EXPECT_FALSE(picture.document.isDocumentEdited());
    for (const QString& name : names)
        QFile::remove(QDir(folder).filePath(name));
}

TEST(ViewerContentDrop, ActionsRunOnThePreparedDropOnTheDelegateRoadAndOnTheShownOneOtherwise)
{
    struct Case
    {
        const char* name;
        void (ViewerContentViewController::*action)(QObject*);
        // Whether the controller is set as delegate. With it the action first goes through
        // prepareForAction and then works on the drop that comes back; without it the shown drop
        // is used directly.
        bool delegate;
        bool newContent;
        // The codes expected in prepareForAction, for example {4} for the download link. An empty
        // list means that nothing was prepared.
        QList<unsigned> codes;
        int closes;
        QString clipboard;
    };
    // The last part of each address names its drop, so the clipboard text tells which of the two
    // the action worked on.
    const QString share = QStringLiteral("https://kivra.test/s/prepared");
    const QString download = QStringLiteral("https://kivra.test/d/prepared");
    const QString shownDownload = QStringLiteral("https://kivra.test/d/shown");
    const Case cases[] = {
        {"download link, prepared",
         &ViewerContentViewController::copyDownloadLink,
         true,
         false,
         {4},
         1,
         download},
        {"download link, shown drop",
         &ViewerContentViewController::copyDownloadLink,
         false,
         false,
         {},
         0,
         shownDownload},
        {"embed code, prepared", &ViewerContentViewController::copyEmbedCode, true, false, {6}, 0, {}},
        {"privacy, prepared", &ViewerContentViewController::togglePrivacy, true, false, {10}, 0, {}},
        {"share link of new content", &ViewerContentViewController::copy, true, true, {2}, 1, share},
        {"direct link of new content", &ViewerContentViewController::copyDirectLink, true, true, {5}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-6"), QStringLiteral("shown")));
        // The shown drop gets a download link but no share link. The share link row can therefore
        // only succeed with the link of the prepared drop.
        w.drop->setDownloadURL(QUrl(shownDownload));
        // It has the same uuid as the shown drop but another slug and other links, like a drop
        // that has gone through preparation.
        VSKDropRef prepared =
            makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-6"), QStringLiteral("prepared"));
        prepared->setShareURL(QUrl(share));
        prepared->setDownloadURL(QUrl(download));
        w.controller->preparedDrop = prepared;
        w.controller->newContent = c.newContent;
        if (c.delegate) {
            w.viewer->setDelegate(w.controller);
            w.viewer->setSaveDelegate(w.controller);
        }
        // Without this, a link left by the row before could satisfy the check of the next one.
        QApplication::clipboard()->clear();
        (w.viewer->*c.action)(nullptr);
        EXPECT_EQ(w.controller->prepared, c.codes);
        // Copying the download or share link of a prepared drop asks the window to close once;
        // embed code, privacy and direct link do not.
        EXPECT_EQ(w.controller->closes, c.closes);
        // An empty text means that the row makes no claim about the clipboard, as for the embed
        // code, privacy and direct link.
        if (!c.clipboard.isEmpty()) {
            EXPECT_TRUE(QApplication::clipboard()->text().contains(c.clipboard))
                << QApplication::clipboard()->text().toStdString();
        }
    }
}

TEST(ViewerContentDrop, ShareLinkOfAnEditedPictureWithALinkIsCopiedOnceAndTheWindowStepsAside)
{
    Window w(makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-7"), QStringLiteral("shown")));
    const QString link = QStringLiteral("https://kivra.test/s/shown");
    // This link makes the difference to the share link row of the test before. There the shown
    // drop had none, so the prepared link was copied; here its own link is copied at once.
    w.drop->setShareURL(QUrl(link));
    // The preparation answers with a drop of another link: it must not be copied.
    VSKDropRef prepared =
        makeDrop(QStringLiteral("Clip.png"), QStringLiteral("u-7"), QStringLiteral("other"));
    prepared->setShareURL(QUrl(QStringLiteral("https://kivra.test/s/other")));
    w.controller->preparedDrop = prepared;
    w.controller->newContent = true;
    w.viewer->setDelegate(w.controller);
    w.viewer->setSaveDelegate(w.controller);
    w.viewer->copy(nullptr);
    // The preparation still runs, with the same code 2, although its answer is not what lands on
    // the clipboard.
    EXPECT_EQ(w.controller->prepared, QList<unsigned>{2});
    EXPECT_TRUE(QApplication::clipboard()->text().contains(link));
    // The window is hidden instead of being asked to close, so the controller counts no close
    // request.
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_EQ(w.controller->closes, 0);
}

TEST(ViewerContentDrop, CopiedFileIsReadWhenAPasteAsksNotWhenCopied)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Notes.txt"));
    auto write = [&](const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write("first"));
    Window w(makeDrop(QStringLiteral("Notes.txt"), QStringLiteral("u-8"), QStringLiteral("s8")));
    w.drop->setLocalURL(QUrl::fromLocalFile(path));
    w.viewer->copyContent(nullptr);
    // The file changes after the copy and before anybody reads the clipboard. Bytes taken at copy
    // time would still say "first".
    ASSERT_TRUE(write("second"));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_FALSE(data->urls().isEmpty());
    EXPECT_EQ(data->urls().first(), QUrl::fromLocalFile(path));
    // The content is fetched from the file when it is asked for, so a paste gives its state at
    // that moment and needs the file to be still there.
    EXPECT_EQ(data->data(QStringLiteral("text/plain")), QByteArray("second"));
}

TEST(ViewerContentDrop, DownloadOfAnEditedVideoAfterYesWritesTheEditWhereTheUserChose)
{
    QTemporaryDir folder;
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString edited = folder.filePath(QStringLiteral("edited.mp4"));
    ASSERT_TRUE(write(edited, "edited movie"));
    const struct
    {
        const char* name;
        QString target;
        bool saved;
    } cases[] = {
        {"over an existing file", folder.filePath(QStringLiteral("Talk.mp4")), true},
        {"into a missing folder", folder.filePath(QStringLiteral("missing/Talk.mp4")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case: the first one leaves "edited movie" here, and the second
        // needs the old content to show that nothing was touched.
        ASSERT_TRUE(write(folder.filePath(QStringLiteral("Talk.mp4")), "old movie"));
        Window w(makeDrop(QStringLiteral("Talk.mp4"), QStringLiteral("u-9"), QStringLiteral("s9")));
        ASSERT_NE(videoEditControllerOf(w.viewer), nullptr);
        // Stands for an edit made by the user: the download has to take this file and not the
        // original.
        videoEditControllerOf(w.viewer)->setCustomAnnotationURLWithUrl(QUrl::fromLocalFile(edited));
        w.viewer->setSaveDelegate(w.controller);
        w.controller->newContent = true;
        ViewerContentViewController::setAlertResponder([] { return ViewerContentViewController::AlertYes; });
        w.viewer->downloadFile(nullptr);
        // The question is asked and answered within downloadFile, so the responder can go before
        // the panel is looked for.
        ViewerContentViewController::setAlertResponder({});
        QFileDialog* panel = nullptr;
        // The panel does not have to be there when downloadFile returns. It is searched by object
        // name among the children of the window, and the condition stores what it finds for use
        // below.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (panel = w.window.findChild<QFileDialog*>(QStringLiteral("savePanel"))) != nullptr;
            },
            10000));
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
        // As the dialog's OK does: the chosen path, then the dialog ends accepted.
        emit panel->fileSelected(c.target);
        // done() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the dialog's own version still runs.
        static_cast<QDialog*>(panel)->done(QDialog::Accepted);
        // The save is reported only after the file has been written: one true for the existing
        // target, no entry at all for the missing folder.
        EXPECT_EQ(w.controller->saves, c.saved ? QList<bool>{true} : QList<bool>{});
        // The second case aims at a path below "missing", so the file read here has to keep the
        // content written at the start of the round.
        EXPECT_EQ(read(folder.filePath(QStringLiteral("Talk.mp4"))),
                  c.saved ? QByteArray("edited movie") : QByteArray("old movie"));
        if (!c.saved) {
            EXPECT_NE(w.window.findChild<QWidget*>(QStringLiteral("saveFailedAlert")), nullptr) << "says why";
        }
    }
}
