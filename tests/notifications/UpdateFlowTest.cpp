/*
 * Runs the app updater end to end against a local HTTP service, with signatures made by openssl,
 * zip archives and a temporary install folder. The suite starts the service and makes the keys
 * once; a test then works on a fresh folder holding an old copy, whose version file tells later
 * which copy is installed. Most tests publish a feed, start a check on the shared controller, wait
 * on its signals and then read alerts, settings and files. The controller, the defaults and the
 * notification center outlive a test, so TearDown takes back the host, the folders and the
 * observer that SetUp gave them.
 */
#include "notifications/NotificationBusFixture.h"
#include "notifications/UpdateTestKit.h"

#include "foundation/MainThreadMarks.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "notifications/AppUpdateSaver.h"
#include "notifications/KivraUpdateController.h"
#include "notifications/KivraUpdateManager.h"
#include "notifications/UpdateInvocation.h"
#include "platform/BuildInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>

#include <algorithm>

namespace {
// Compared with an alert's whole message text, so it has to match the updater's wording exactly.
const QString Failure = QStringLiteral("Downloading or processing of app update failed");

// Finds alerts by type among the application's widgets, since the tests hold no pointer to them.
// Hidden ones are left out, and Qt promises no order for the result.
QList<KivraAlert*> visibleAlerts()
{
    QList<KivraAlert*> alerts;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* alert = qobject_cast<KivraAlert*>(widget); alert && alert->isVisible())
            alerts << alert;
    return alerts;
}

QStringList alertTitles()
{
    QStringList titles;
    for (const KivraAlert* alert : visibleAlerts())
        titles << alert->messageText();
    return titles;
}

void closeAlerts()
{
    // A QPointer turns null when its object is destroyed, so the wait below can see the deletion
    // without touching a dead alert. With no alert on screen the list is empty and the wait ends
    // at once.
    QList<QPointer<KivraAlert>> closed;
    for (KivraAlert* alert : visibleAlerts()) {
        closed << alert;
        alert->closeAlert();
    }
    // Closed alerts delete themselves.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(closed.begin(), closed.end(), [](const auto& alert) { return !alert; }); },
        10000));
}
} // namespace

// A real update round: the local service publishes the feed, the archive and
// its signature; openssl makes the authority and the signers; unzip unpacks;
// the shipped install script replaces a temporary install folder.
class UpdateFlowTest : public NotificationBusFixture
{
protected:
    static void SetUpTestSuite()
    {
        NotificationBusFixture::SetUpTestSuite();
        s_service = std::make_unique<DevServiceProcess>();
        ASSERT_TRUE(s_service->start()) << s_service->errorString().toStdString();
        // Outside the per-test folders, which each test empties.
        const QString root = TestEnvironment::root().isEmpty() ? QDir::tempPath() : TestEnvironment::root();
        // QTemporaryDir replaces the X's with random characters and deletes the folder when s_keys
        // is reset.
        s_keys = std::make_unique<QTemporaryDir>(root + QStringLiteral("/update-keys-XXXXXX"));
        TestSigning signing(s_keys->path());
        // Two unrelated authorities. The impostor carries the same common name as the signer but
        // hangs under "other", so a check of the name alone cannot tell them apart; only the chain
        // up to the authority can.
        signing.makeAuthority("root", "Test Update Root");
        signing.makeSigner("signer", "Test Kivra Signer", "root");
        signing.makeAuthority("other", "Someone Else Root");
        signing.makeSigner("impostor", "Test Kivra Signer", "other");
    }
    static void TearDownTestSuite()
    {
        // The statics would otherwise live until the program exits; resetting them here ends the
        // service and removes the keys before the base suite is torn down.
        s_service.reset();
        s_keys.reset();
        NotificationBusFixture::TearDownTestSuite();
    }

    // Builds the old installation and the update resources in the test's folder first, and only
    // then points the updater at them and gives it a host.
    void SetUp() override
    {
        NotificationBusFixture::SetUp();
        VeskPreferences::registerDefaults();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
        host->window = window.get();
        ASSERT_TRUE(folder.isValid());
        resources = folder.filePath("resources");
        installFolder = folder.filePath("apps/Kivra");
        for (const QString& script :
             {UpdateInstallFolder::InstallScriptName, UpdateInstallFolder::ResetScriptName})
            writeFile(resources + '/' + script,
                      readFile(QStringLiteral(KIVRA_SOURCE_DIR "/resources/update/") + script));
        // Only the root and the signer's certificate are placed among the resources. Nothing made
        // under "other" goes there, which is what the impostor case depends on.
        writeFile(resources + '/' + UpdateInstallFolder::AnchorName, readFile(signing().path("root", "pem")));
        writeFile(resources + '/' + UpdateInstallFolder::SignerName,
                  readFile(signing().path("signer", "pem")));
        // The old program exits at once, and "old" in the version file is the marker that tests
        // read to see whether the folder was replaced.
        writeFile(installFolder + "/bin/kivra", "#!/bin/sh\nexit 0\n", true);
        writeFile(installFolder + "/version", "old");
        // newCopy() does not contain this file, so finding it after an install shows that the
        // install put it into the new copy.
        writeFile(installFolder + "/share/kivra/install-folder", "");
        UpdateInstallFolder::setFoldersForTesting(resources, installFolder);

        updateHost = std::make_shared<TestUpdateHost>();
        updateHost->service = s_service->apiUrl().toString();
        KivraUpdateController::setHost(updateHost);
        // The running build is 41. Feed entries numbered 40 and 41 therefore offer nothing new,
        // while 99, 101 and 120 do.
        BuildInfo::overrideInfoValue(QStringLiteral("CFBundleVersion"), QStringLiteral("41"));
        UserDefaults::standard().setString(QStringLiteral("newAppcasturl"), feedURL().toString());
        // The observer captures this, so its token is kept and TearDown removes it before the
        // fixture object goes away.
        readyToken = NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("KivraUpdateReady"), [this](const Notification& n) { ready << n.userInfo; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(readyToken);
        // A test that installs nothing leaves the sleep process running; it is killed here so that
        // it does not outlive the test.
        if (oldCopy.state() != QProcess::NotRunning) {
            oldCopy.kill();
            oldCopy.waitForFinished(5000);
        }
        closeAlerts();
        KivraUpdateController::setHost(nullptr);
        UpdateInstallFolder::setFoldersForTesting({}, {});
        // The host holds a bare pointer, so it is cleared before the window it points to is
        // destroyed.
        host->window = nullptr;
        window.reset();
        NotificationBusFixture::TearDown();
    }

    static TestSigning signing() { return TestSigning(s_keys->path()); }
    // The path begins with a slash, so resolving it replaces whatever path the service address
    // has.
    static QUrl feedURL()
    {
        return s_service->apiUrl().resolved(QUrl("/api/v4/clients/mac/current-version"));
    }
    static QString updatesAddress() { return s_service->apiUrl().toString() + "/updates/"; }

    // Wraps the items in a complete RSS document. An empty argument gives a valid feed that offers
    // nothing, not a broken one.
    void setFeed(const QByteArray& items)
    {
        const QByteArray feed =
            "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel>" + items + "</channel></rss>";
        ASSERT_EQ(
            TestHttp::send("PUT", s_service->apiUrl().resolved(QUrl("/__test/update-feed")), feed).status,
            204);
    }
    // Returns void because the ASSERT macros need it; a failed assertion ends this helper and
    // marks the test as failed, but does not by itself end the calling test.
    static void publish(const QString& name, const QByteArray& bytes)
    {
        ASSERT_EQ(TestHttp::send("PUT", s_service->apiUrl().resolved(QUrl("/__test/updates/" + name)), bytes)
                      .status,
                  204)
            << name.toStdString();
    }
    // A null cert leaves the certOrg attribute out, whereas an empty but non-null one would write
    // certOrg="". The values are inserted without XML escaping, so they must not hold characters
    // such as & or <.
    static QByteArray item(const QString& title, const QString& url,
                           const QString& cert = "Test Kivra Signer")
    {
        const QString certAttribute = cert.isNull() ? QString() : QStringLiteral(" certOrg=\"%1\"").arg(cert);
        return QStringLiteral(
                   "<item><title>%1</title><enclosure url=\"%2\" length=\"1\" type=\"application/zip\"%3/>"
                   "</item>")
            .arg(title, url, certAttribute)
            .toUtf8();
    }
    // A zip of the folder "Kivra" under root, made with zip (links kept).
    QByteArray zipOf(const QString& root)
    {
        const QString archive = folder.filePath("made.zip");
        // zip adds to an archive that already exists, so without this the entries of an earlier
        // call would turn up in the next archive.
        QFile::remove(archive);
        // Run inside root so that entry names start with "Kivra/" and carry nothing of the test
        // folder's path.
        runTool("/usr/bin/zip", {"-qry", archive, "Kivra"}, root);
        return readFile(archive);
    }
    // A new copy whose kivra notes that it started, beside itself.
    QString newCopy()
    {
        // The same folder serves each call. The two files are rewritten, but anything a caller
        // added stays, which is why the link case removes its link again and the climbing entry is
        // made last.
        const QString root = folder.filePath("new");
        writeFile(root + "/Kivra/bin/kivra", "#!/bin/sh\necho started > \"$(dirname \"$0\")/../started\"\n",
                  true);
        writeFile(root + "/Kivra/version", "new");
        return root;
    }
    // openssl works on files here, so the bytes go through one and the signature is read back from
    // another.
    QByteArray signatureOf(const QByteArray& bytes, const QString& signer = "signer")
    {
        const QString file = folder.filePath("to-sign");
        writeFile(file, bytes);
        signing().sign(file, signer, file + ".sig");
        return readFile(file + ".sig");
    }
    // Publishes a signed archive and the feed offering it.
    void offer(const QString& name, const QByteArray& archive, const QString& title,
               const QString& cert = "Test Kivra Signer")
    {
        publish(name, archive);
        publish(name + ".sig", signatureOf(archive));
        setFeed(item(title, updatesAddress() + name, cert));
    }
    // A sleep process plays the running app, and its id is what the host reports, so an install
    // ends that process and not the test. It would sleep for 120 s, so finishing within a 30 s
    // wait means that it was ended early.
    void startOldCopy()
    {
        oldCopy.start("/bin/sleep", {"120"});
        ASSERT_TRUE(oldCopy.waitForStarted(5000));
        updateHost->pid = oldCopy.processId();
    }
    // Hidden entries are listed too, so a leftover dot file also counts. A folder that does not
    // exist gives an empty list.
    static QStringList unpacked()
    {
        return QDir(AppUpdateSaver::unpackFolder())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static inline std::unique_ptr<DevServiceProcess> s_service;
    static inline std::unique_ptr<QTemporaryDir> s_keys;
    std::unique_ptr<QWidget> window;
    // gtest builds a new fixture object for each test, so this folder and the records below start
    // out empty.
    QTemporaryDir folder;
    QString resources;
    QString installFolder;
    std::shared_ptr<TestUpdateHost> updateHost;
    // The user info of the KivraUpdateReady notifications since SetUp, in order of arrival.
    // Nothing clears it within a test.
    QList<QVariantMap> ready;
    NotificationCenter::Token readyToken = 0;
    QProcess oldCopy;
};

TEST_F(UpdateFlowTest, ASignedSecurityUpdateIsFoundVerifiedAnnouncedAndInstalledInPlace)
{
    offer("Kivra.99.zip", zipOf(newCopy()), "Kivra security release");
    startOldCopy();
    // The spy exists before the check begins, so the signal cannot be missed.
    QSignalSpy started(&KivraUpdateController::shared(), &KivraUpdateController::installStarted);

    KivraUpdateController::shared().checkAtLaunch();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 30000))
        << alertTitles().join(", ").toStdString();
    ASSERT_EQ(ready.size(), 1);
    EXPECT_TRUE(ready.first().value("isSecurityUpdate").toBool());
    const KivraUpdate announced = ready.first().value("update").value<KivraUpdate>();
    // The feed item has no version field: 99 stands only in the archive's name, just as the word
    // "security" stands only in the title.
    EXPECT_EQ(announced.versionString(), "99");
    EXPECT_EQ(announced.cert(), "Test Kivra Signer");
    EXPECT_TRUE(VeskPreferences::appUpdateDownloaded());
    EXPECT_EQ(VeskPreferences::lastUpdatedBuild(), 99);
    // Qt reports the owner's rights and those of the current user as separate flags, hence both
    // sets. The comparison is exact, so any right for group or others fails it.
    EXPECT_TRUE(QFileInfo(AppUpdateSaver::unpackFolder()).permissions() ==
                (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                 QFile::ExeUser));

    // The old process is asked to end; the new copy takes its place and starts.
    EXPECT_TRUE(oldCopy.waitForFinished(30000));
    // The new program writes this file relative to its own path, so it appears here only if the
    // copy in the install folder was the one started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(installFolder + "/started"); }, 30000));
    EXPECT_EQ(readFile(installFolder + "/version"), "new");
    EXPECT_TRUE(QFile::exists(installFolder + "/share/kivra/install-folder"))
        << "the new copy is an install folder too";
    EXPECT_EQ(QDir(folder.filePath("apps")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Kivra"})
        << "nothing is left beside the install folder";
    EXPECT_TRUE(alertTitles().isEmpty());
}

TEST_F(UpdateFlowTest, AnUpdateThatFailsAnyCheckIsNeverUnpackedAndSendsTheUserToTheDownloadPage)
{
    // Archives are built up front because zipOf() and newCopy() reuse their paths; the byte arrays
    // keep the contents apart.
    const QByteArray good = zipOf(newCopy());
    const QString noProgramRoot = folder.filePath("noprogram");
    writeFile(noProgramRoot + "/Kivra/README", "no program here");
    const QByteArray noProgram = zipOf(noProgramRoot);
    const QString linkRoot = newCopy();
    ASSERT_TRUE(QFile::link("/etc", linkRoot + "/Kivra/etc"));
    const QByteArray linkOut = zipOf(linkRoot);
    QFile::remove(linkRoot + "/Kivra/etc");
    // An entry that climbs out of the folder: zip will not write one, so the
    // name of an entry is rewritten in place (same length, CRC unchanged).
    const QString climbRoot = newCopy();
    writeFile(climbRoot + "/Kivra/zz/escaped", "x");
    QByteArray climbing = zipOf(climbRoot);
    ASSERT_EQ(climbing.count("Kivra/zz/escaped"), 2) << "local header and central directory";
    // "Kivra/" and "../../" are six bytes each, so both names take 16 bytes and no offset inside
    // the archive moves.
    climbing.replace("Kivra/zz/escaped", "../../zz/escaped");

    struct Case
    {
        const char* name;
        std::function<void()> publishIt;
    };
    int n = 0;
    // The counter is raised before use, so the first case gets Kivra.101.zip and the eighth
    // Kivra.108.zip. A name of its own keeps one case's signature from standing beside another's
    // archive, and the numbers stay above build 41.
    const auto named = [&n] { return QStringLiteral("Kivra.%1.zip").arg(100 + ++n); };
    const Case cases[] = {
        {"no signature",
         [&] {
             const QString name = named();
             publish(name, good);
             setFeed(item("Kivra", updatesAddress() + name));
         }},
        {"signed under another authority",
         [&] {
             // The signature does match the bytes and the signer's common name is the expected
             // one; the authority is the only thing wrong.
             const QString name = named();
             publish(name, good);
             publish(name + ".sig", signatureOf(good, "impostor"));
             setFeed(item("Kivra", updatesAddress() + name));
         }},
        {"truncated archive",
         [&] {
             // The signature covers the whole archive while only its first half is served.
             const QString name = named();
             publish(name, good.left(good.size() / 2));
             publish(name + ".sig", signatureOf(good));
             setFeed(item("Kivra", updatesAddress() + name));
         }},
        {"signer other than the feed names", [&] { offer(named(), good, "Kivra", "Another Org"); }},
        {"no Kivra/bin/kivra", [&] { offer(named(), noProgram, "Kivra"); }},
        {"a link leading out", [&] { offer(named(), linkOut, "Kivra"); }},
        {"an entry leading out", [&] { offer(named(), climbing, "Kivra"); }},
        {"an address ending in /",
         [&] {
             // Archive and signature are both good and published; only the address in the feed is
             // off, with no file name left after its last slash.
             const QString name = named();
             publish(name, good);
             publish(name + ".sig", signatureOf(good));
             setFeed(item("Kivra", updatesAddress() + name + "/"));
         }},
    };
    QSignalSpy finished(&KivraUpdateController::shared(), &KivraUpdateController::preparationFinished);
    for (const Case& c : cases) {
        // Drops the previous case's signal, or the wait below would end before this case has run.
        finished.clear();
        c.publishIt();
        KivraUpdateController::shared().checkForUpdates(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000)) << c.name;
        EXPECT_FALSE(finished.first().first().toBool()) << c.name;
        // The alert may appear after the signal, so it is waited for instead of read at once.
        EXPECT_TRUE(QTest::qWaitFor([] { return alertTitles().contains(Failure); }, 5000)) << c.name;
        EXPECT_TRUE(unpacked().isEmpty()) << c.name << ": " << unpacked().join(", ").toStdString();
        EXPECT_FALSE(QFile::exists(QFileInfo(AppUpdateSaver::unpackFolder()).absolutePath() + "/escaped"))
            << c.name;
        EXPECT_TRUE(ready.isEmpty()) << c.name;
        EXPECT_EQ(readFile(installFolder + "/version"), "old") << c.name;
        // An alert left open would satisfy the next case's search for the failure text.
        closeAlerts();
    }
}

TEST_F(UpdateFlowTest, ABusyAttemptWaitsADayAndAFreshStartWipesSettingsOnlyWhenTheInstallStarts)
{
    // No certificate in the feed: the archive must be signed like the running copy.
    offer("Kivra.120.zip", zipOf(newCopy()), "Kivra 7.12", QString());
    startOldCopy();
    UserDefaults::standard().setBool("someSetting", true);
    // Two days back, so a difference of less than 60 s further down can only come from a new
    // stamp.
    UserDefaults::standard().setDate("lastUpdatedDate", QDateTime::currentDateTimeUtc().addDays(-2));
    updateHost->busy = true;
    QSignalSpy finished(&KivraUpdateController::shared(), &KivraUpdateController::preparationFinished);
    QSignalSpy started(&KivraUpdateController::shared(), &KivraUpdateController::installStarted);

    KivraUpdateController::shared().checkForUpdates(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 30000));
    // Being busy does not fail the preparation: it ends with true, and only the install itself is
    // held back.
    ASSERT_TRUE(finished.first().first().toBool()) << alertTitles().join(", ").toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_LT(VeskPreferences::lastUpdatedDate().secsTo(QDateTime::currentDateTimeUtc()), 60)
        << "the busy attempt stamps the date";
    EXPECT_TRUE(UserDefaults::standard().boolForKey("someSetting"))
        << "a postponed install keeps the settings";
    EXPECT_EQ(oldCopy.state(), QProcess::Running);

    updateHost->busy = false;
    KivraUpdateController::shared().performAppUpdate(true);
    // Checked without a wait, as is the wipe below: performAppUpdate() must have emitted the
    // signal and cleared the settings before it returns.
    ASSERT_EQ(started.size(), 1);
    EXPECT_FALSE(UserDefaults::standard().hasStoredValue("someSetting"));
    EXPECT_TRUE(oldCopy.waitForFinished(30000));
    // While the folder is being swapped the file may be missing; readFile() then gives an empty
    // array and the wait goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(installFolder + "/version") == "new"; }, 30000));
}

TEST_F(UpdateFlowTest, OnlyAMenuCheckSaysThereIsNothingNew)
{
    // One entry equals the running build 41 and one is older, so both sides of the comparison with
    // the build number are covered.
    setFeed(item("Kivra", updatesAddress() + "Kivra.41.zip") +
            item("Kivra", updatesAddress() + "Kivra.40.zip"));
    KivraUpdateManager& updater = KivraUpdateManager::sharedUpdater();
    updater.setFeedURL(feedURL());
    QSignalSpy checked(&updater, &KivraUpdateManager::checkFinished);

    KivraUpdateController::shared().checkForUpdates(false);
    ASSERT_TRUE(checked.wait(10000));
    // That no alert appears cannot be waited for, so work already queued on the main thread gets
    // its turn before the titles are read.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_TRUE(alertTitles().isEmpty());

    KivraUpdateController::shared().checkForUpdates(true);
    EXPECT_TRUE(QTest::qWaitFor([] { return alertTitles() == QStringList{"You're up to date!"}; }, 10000));
    EXPECT_EQ(visibleAlerts().first()->informativeText(), "No updates found.");
    EXPECT_EQ(visibleAlerts().first()->icon(), QMessageBox::Information) << "news, not a warning";
    // Two checks have run by now, an automatic one and a menu one; a count of 1 shows that the
    // automatic one left the panel alone.
    EXPECT_EQ(updateHost->panelHides, 1) << "a menu check hides the banner";
    closeAlerts();

    // A menu check always ends in an answer: a feed without items offers
    // nothing; an Atom feed and an unreachable feed are failures. An automatic
    // check of each says nothing.
    const struct
    {
        QByteArray feed; // empty: an unreachable address
        QString title;
    } answers[] = {
        {"<rss version=\"2.0\"><channel/></rss>", "You're up to date!"},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"/>", "Kivra could not check for updates"},
        {{}, "Kivra could not check for updates"},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.feed.toStdString());
        if (answer.feed.isEmpty()) {
            // Nothing is expected to listen on port 1, so the connection fails. The address stays
            // set on the shared manager, so this row has to be the last; a row after it would need
            // the real feed address back.
            updater.setFeedURL(QUrl("http://127.0.0.1:1/feed"));
        } else {
            // Sent as it stands and not through setFeed(), which would wrap the Atom document in
            // an RSS channel.
            ASSERT_EQ(
                TestHttp::send("PUT", s_service->apiUrl().resolved(QUrl("/__test/update-feed")), answer.feed)
                    .status,
                204);
        }
        checked.clear();
        KivraUpdateController::shared().checkForUpdates(false);
        ASSERT_TRUE(checked.wait(10000));
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        EXPECT_TRUE(alertTitles().isEmpty());

        KivraUpdateController::shared().checkForUpdates(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alertTitles() == QStringList{answer.title}; }, 10000))
            << alertTitles().join(", ").toStdString();
        closeAlerts();
    }
}

TEST_F(UpdateFlowTest, LaunchClearsTheDeferralAndEachAutomaticCheckDefersTheNextByTwelveHours)
{
    // A valid feed without items lets a check finish with no download behind it.
    setFeed({});
    KivraUpdateManager& updater = KivraUpdateManager::sharedUpdater();
    QSignalSpy checked(&updater, &KivraUpdateManager::checkFinished);
    // Three days is far more than twelve hours, so a leftover of this value cannot pass for the
    // new deferral.
    VeskPreferences::preventAppUpdateUntil(QDateTime::currentDateTimeUtc().addDays(3));

    KivraUpdateController::shared().checkAtLaunch();
    ASSERT_TRUE(checked.wait(10000)) << "launch checks despite the stored deferral";
    const QDateTime deferred = UserDefaults::standard().dateForKey("appUpdatesDeferred");
    // Twelve hours are 43200 s; with the tolerance, anything from 43140 to 43260 s passes.
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(deferred)), 12 * 3600.0, 60.0);
    EXPECT_EQ(UserDefaults::standard().stringForKey("newAppcasturl"), feedURL().toString());

    checked.clear();
    KivraUpdateController::shared().enableSparkle(); // an activation soon after
    // The wait is expected to run out: the launch check has just moved the next automatic check
    // twelve hours ahead.
    EXPECT_FALSE(checked.wait(1000));
    KivraUpdateController::shared().checkForUpdates(true); // the menu ignores the deferral
    EXPECT_TRUE(checked.wait(10000));
}

// After the running copy was ended, a failed install step starts the installed
// copy again, told why, with the settings the fresh-start update had set
// aside. A cp that fails stands for the failing copy step.
TEST_F(UpdateFlowTest, AFailedCopyStartsTheInstalledCopyAgainWithItsSettings)
{
    offer("Kivra.120.zip", zipOf(newCopy()), "Kivra 7.12", QString());
    startOldCopy();
    // The installed program records the reason it finds in its environment. printf adds no
    // newline, so the text can be compared exactly later.
    writeFile(installFolder + "/bin/kivra",
              "#!/bin/sh\nprintf '%s' \"$KIVRA_UPDATE_FAILED\" > \"$(dirname \"$0\")/../restarted\"\n", true);
    const QString tools = folder.filePath("failing-tools");
    writeFile(tools + "/cp", "#!/bin/sh\necho 'cp: no space left on device' >&2\nexit 1\n", true);
    const QByteArray path = qgetenv("PATH");
    // The failing cp comes first in the search path, and child processes inherit that path, so the
    // install step picks it up in place of the system's.
    qputenv("PATH", tools.toUtf8() + ':' + path);
    UserDefaults::standard().setBool("someSetting", true);
    UserDefaults::standard().setString("recordingFolder", "/home/someone/Videos");
    UserDefaults::standard().setDate("lastUpdatedDate", QDateTime::currentDateTimeUtc().addDays(-2));
    // Writes the settings to disk before the check, because the file itself is what gets compared
    // at the end.
    UserDefaults::standard().synchronize();
    const QString settingsFile = UserDefaults::standard().path();
    QSignalSpy started(&KivraUpdateController::shared(), &KivraUpdateController::installStarted);

    KivraUpdateController::shared().checkForUpdates(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 30000))
        << alertTitles().join(", ").toStdString();
    // The started install has its own copy of the environment, so the path can be put back without
    // affecting it.
    qputenv("PATH", path);
    EXPECT_TRUE(oldCopy.waitForFinished(30000)) << "the running copy is ended first";

    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(installFolder + "/restarted"); }, 10000))
        << "the installed copy starts again";
    EXPECT_EQ(readFile(installFolder + "/restarted"),
              "copying the new copy failed; the installed copy is unchanged");
    EXPECT_EQ(readFile(installFolder + "/version"), "old");
    // Every setting as the install found it (the update's own bookkeeping
    // written during the check included).
    UserDefaults restored(settingsFile);
    // Read through a separate object on the same file, since the settings are put back on disk and
    // the shared object may not have noticed.
    EXPECT_TRUE(restored.boolForKey("someSetting"));
    EXPECT_EQ(restored.stringForKey("recordingFolder"), "/home/someone/Videos");
    EXPECT_TRUE(restored.boolForKey("appUpdateDownloaded"));
    EXPECT_FALSE(QFile::exists(settingsFile + ".before-update"));
}

// An install process that cannot start leaves the settings of a fresh-start
// update in place.
TEST_F(UpdateFlowTest, AnInstallThatCannotStartKeepsTheSettings)
{
    // Launches the invocation directly, without a feed or an archive, to look at the order of
    // start and callback alone.
    UpdateInvocation invocation;
    invocation.program = folder.filePath("no-such-program");
    bool ran = false;
    invocation.afterLaunch = [&] { ran = true; };
    // A result of 0 means that nothing was started, and the callback must then stay unrun; a
    // positive one goes with a callback that has run.
    EXPECT_EQ(invocation.launch(), 0);
    EXPECT_FALSE(ran);

    invocation.program = "/bin/true";
    EXPECT_GT(invocation.launch(), 0);
    EXPECT_TRUE(ran);
}

// A start by the install after it failed tells the user, once.
TEST_F(UpdateFlowTest, AStartAfterAFailedInstallSaysSo)
{
    // The variable is the only message from the failed install to the next start. The first report
    // consumes it, so the second call finds nothing and returns false.
    qputenv("KIVRA_UPDATE_FAILED", "moving the installed copy aside failed");
    EXPECT_TRUE(KivraUpdateController::reportFailedInstall());
    EXPECT_FALSE(qEnvironmentVariableIsSet("KIVRA_UPDATE_FAILED")) << "not handed on to children";
    EXPECT_FALSE(KivraUpdateController::reportFailedInstall());
    ASSERT_TRUE(server().waitForCalls(1, 10000));
    EXPECT_EQ(server().calls().first().summary, "Kivra could not be updated");
    // The reason is passed on in the body, so the user learns which step failed.
    EXPECT_TRUE(server().calls().first().body.contains("moving the installed copy aside failed"));
}
