/*
 * Checks where temporary, cache and support folders lie, which of them are made on request and how
 * they are emptied. The temporary folder comes from the platform, else from TMPDIR, else from the
 * caches folder and at last from /tmp; a fallback is logged on each call but reported to analytics
 * once until the report is reset. To drive this, the fixture replaces process-wide hooks and
 * environment variables and records the log and the reports. Whatever a test replaces has to be
 * undone in TearDown, or it would reach later tests.
 */
#include "foundation/VeskPath.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/UploadFileNaming.h"
#include "platform/Log.h"
#include "platform/StandardFolders.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

namespace {
// Names files "<type>.<extension>", so tests know the name to expect.
class PlainNaming final : public UploadFileNaming
{
public:
    QString filenameWithType(const QString& type, const QString& extension) const override
    {
        return type + QLatin1Char('.') + extension;
    }
};

// Start of the line logged when the platform folder is missing. The value of TMPDIR follows, so
// with the variable unset the line ends right here.
const QString kTmpdirFallbackLog =
    QStringLiteral("[path] NSTemporaryDirectory() returned nil, falling back to TMPDIR: ");

// Collects the log lines and analytics reports of one test, and puts hooks and variables back
// afterwards.
class VeskPathTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // Tests overwrite both variables. The saved values are restored in TearDown and also serve
        // as expected paths.
        m_savedTmpdir = qgetenv("TMPDIR");
        m_savedCacheHome = qgetenv("XDG_CACHE_HOME");
        AnalyticsReporter::install(m_reporter);
        // The mark that a fallback was already reported outlives a test; left set, it would
        // swallow the report the next test waits for.
        VeskPath::resetTemporaryDirectoryReportForTesting();
        m_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(m_logText, true);
        Log::addSink(m_sink);
    }

    void TearDown() override
    {
        // The sink holds m_logText by reference, so a message logged after the fixture is gone
        // would be written to a destroyed stream.
        Log::removeSink(m_sink);
        // Without this, the lambdas of a test would go on answering for later ones.
        VeskPath::setPlatformTemporaryDirectoryProviderForTesting({});
        VeskPath::setCurrentDateTimeProviderForTesting({});
        VeskPath::resetTemporaryDirectoryReportForTesting();
        UploadFileNaming::install(nullptr);
        AnalyticsReporter::install(nullptr);
        qputenv("TMPDIR", m_savedTmpdir);
        qputenv("XDG_CACHE_HOME", m_savedCacheHome);
        KivraTest::TearDown();
    }

    // An empty answer counts as no platform folder, which sends the lookup on to TMPDIR.
    static void withoutPlatformTemporaryFolder()
    {
        VeskPath::setPlatformTemporaryDirectoryProviderForTesting([] { return QString(); });
    }

    QString logText() const { return QString::fromStdString(m_logText.str()); }

    std::shared_ptr<RecordingAnalytics> m_reporter = std::make_shared<RecordingAnalytics>();
    std::ostringstream m_logText;
    std::shared_ptr<spdlog::sinks::sink> m_sink;
    QByteArray m_savedTmpdir;
    QByteArray m_savedCacheHome;
};
} // namespace

TEST_F(VeskPathTest, TemporaryFolderIsThePrivateFolderWithSlashAndNoReport)
{
    const QString path = VeskPath::temporaryDirectory();

    // The answer ends in a slash, which privateTempDir leaves out, so a file name can be appended
    // directly.
    EXPECT_EQ(path, StandardFolders::privateTempDir() + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(m_reporter->errors().empty());
    EXPECT_FALSE(logText().contains(QStringLiteral("[path]"))) << logText().toStdString();
}

TEST_F(VeskPathTest, PrivateFolderReplacedByALinkIsNotUsed)
{
    const QString privateFolder = StandardFolders::privateTempDir();
    ASSERT_FALSE(privateFolder.isEmpty());
    const QString elsewhere = TestEnvironment::root() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // QFile::link does not replace an existing entry, so the real folder has to go first.
    ASSERT_TRUE(QDir(privateFolder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, privateFolder));

    const QString path = VeskPath::temporaryDirectory();
    // Done before the checks, because a failing ASSERT would otherwise leave the link behind. Only
    // the link is deleted, not the folder it leads to.
    QFile::remove(privateFolder);

    EXPECT_EQ(path, QString::fromLocal8Bit(m_savedTmpdir) + QLatin1Char('/'));
    const auto errors = m_reporter->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].properties.value(QStringLiteral("fallbackSource")), QStringLiteral("TMPDIR"));
}

TEST_F(VeskPathTest, TmpdirFallbackIsMadeLoggedOnEveryCallAndReportedOncePerRun)
{
    withoutPlatformTemporaryFolder();
    // Not created here, because the lookup has to make the folder itself; the space checks that
    // the path is not escaped or cut.
    const QString tmpdir = TestEnvironment::root() + QStringLiteral("/tmp/fallback folder");
    qputenv("TMPDIR", tmpdir.toLocal8Bit());

    const QString first = VeskPath::temporaryDirectory();
    const QString second = VeskPath::temporaryDirectory();

    EXPECT_EQ(first, tmpdir + QLatin1Char('/'));
    EXPECT_EQ(second, first);
    EXPECT_TRUE(QFileInfo(tmpdir).isDir());
    // Two calls give two of these lines, while the message below may appear once.
    EXPECT_EQ(logText().count(kTmpdirFallbackLog + tmpdir), 2) << logText().toStdString();

    const QString message =
        QStringLiteral("NSTemporaryDirectory() returned nil, using %1 (TMPDIR)").arg(first);
    EXPECT_EQ(logText().count(QStringLiteral("[info] [path] ") + message), 1) << logText().toStdString();
    const auto errors = m_reporter->errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].report.domain, QStringLiteral("vesk.error.temporaryDirectory"));
    EXPECT_EQ(errors[0].report.code, 1);
    EXPECT_EQ(errors[0].report.message, message);
    // The fallback property carries the closing slash, TMPDIR the raw value. Comparing the whole
    // map also catches an additional property.
    const QVariantMap expectedProperties{{QStringLiteral("fallback"), first},
                                         {QStringLiteral("fallbackSource"), QStringLiteral("TMPDIR")},
                                         {QStringLiteral("TMPDIR"), tmpdir}};
    EXPECT_EQ(errors[0].properties, expectedProperties);
}

TEST_F(VeskPathTest, FallbackChainWithoutTmpdir)
{
    const QString cacheTmp =
        QString::fromLocal8Bit(m_savedCacheHome) + QStringLiteral("/com.halvex.OrvaneMacOSX/tmp");
    // No folder can be made below a plain file, so this cache home leaves /tmp as the last resort.
    const QString blockedCacheHome = TestEnvironment::root() + QStringLiteral("/cache-is-a-file");
    const struct
    {
        const char* what;
        bool cachesUsable;
        QString expected;
        QString source;
    } cases[] = {
        {"caches folder usable", true, cacheTmp + QLatin1Char('/'), QStringLiteral("cacheDirectory")},
        {"caches folder cannot hold tmp", false, QStringLiteral("/tmp/"), QStringLiteral("/tmp")},
    };

    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        withoutPlatformTemporaryFolder();
        VeskPath::resetTemporaryDirectoryReportForTesting();
        // Reports of earlier rows stay in the reporter, so the row is judged by the increase.
        const qsizetype reportsBefore = m_reporter->errors().size();
        qunsetenv("TMPDIR");
        if (entry.cachesUsable) {
            qputenv("XDG_CACHE_HOME", m_savedCacheHome);
        } else {
            TestFiles::write(blockedCacheHome);
            qputenv("XDG_CACHE_HOME", blockedCacheHome.toLocal8Bit());
        }
        m_logText.str({});

        const QString path = VeskPath::temporaryDirectory();

        EXPECT_EQ(path, entry.expected);
        EXPECT_TRUE(QFileInfo(path).isDir());
        // The missing variable is logged all the same.
        EXPECT_TRUE(logText().contains(kTmpdirFallbackLog + QLatin1Char('\n'))) << logText().toStdString();
        EXPECT_TRUE(logText().contains(
            QStringLiteral("[path] TMPDIR unavailable, falling back to cache directory: ")));
        const auto errors = m_reporter->errors();
        ASSERT_EQ(errors.size(), reportsBefore + 1);
        EXPECT_EQ(errors.back().properties.value(QStringLiteral("fallbackSource")), entry.source);
        EXPECT_EQ(errors.back().properties.value(QStringLiteral("fallback")), entry.expected);
        const QVariant tmpdirProperty = errors.back().properties.value(QStringLiteral("TMPDIR"));
        // A property that was left out would also read as an empty text, so the type proves that
        // it is there.
        EXPECT_EQ(tmpdirProperty.typeId(), QMetaType::QString);
        EXPECT_EQ(tmpdirProperty.toString(), QString());
    }
}

TEST_F(VeskPathTest, TemporaryFileNamesStayInsideTheTemporaryFolder)
{
    const QString folder = VeskPath::temporaryDirectory();
    // Slashes turn into underscores, so ../../.bashrc becomes one plain name, .._.._.bashrc. An
    // empty name and the two dot names would mean the folder itself or its parent, so they are
    // replaced by a unique name.
    const struct
    {
        QString name;
        std::optional<QString> expected; // none: a unique name
    } cases[] = {
        {QStringLiteral("Recording 12.mp4"), QStringLiteral("Recording 12.mp4")},
        {QStringLiteral("Q3/Q4 report.pdf"), QStringLiteral("Q3_Q4 report.pdf")},
        {QStringLiteral("../../.bashrc"), QStringLiteral(".._.._.bashrc")},
        {QString(), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("."), std::nullopt},
    };

    QStringList uniqueNames;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name.toStdString());
        const QUrl url = VeskPath::temporaryFileURLWithName(entry.name);
        ASSERT_TRUE(url.isLocalFile());
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.path() + QLatin1Char('/'), folder);
        if (entry.expected) {
            EXPECT_EQ(file.fileName(), *entry.expected);
        } else {
            EXPECT_FALSE(file.fileName().isEmpty());
            EXPECT_NE(file.fileName(), QStringLiteral("."));
            EXPECT_NE(file.fileName(), QStringLiteral(".."));
            EXPECT_FALSE(uniqueNames.contains(file.fileName()));
            uniqueNames << file.fileName();
        }
    }
    // The row with the empty name is the first that gets a unique name, so first() is the one its
    // log line shows. Moving the rows breaks this.
    EXPECT_TRUE(
        logText().contains(QStringLiteral("[path] temporaryFileURLWithName: called with empty name, using ") +
                           uniqueNames.first()))
        << logText().toStdString();
}

TEST_F(VeskPathTest, UploadFilesAreNamedByTheInstalledNaming)
{
    const QString folder = VeskPath::temporaryDirectory();
    UploadFileNaming::install(std::make_shared<PlainNaming>());

    EXPECT_EQ(VeskPath::temporaryArchiveURL(), QUrl::fromLocalFile(folder + QStringLiteral("Archive.zip")));
    EXPECT_EQ(VeskPath::temporaryTextURL(), QUrl::fromLocalFile(folder + QStringLiteral("Text.txt")));
    EXPECT_EQ(VeskPath::temporaryImageURLWithExtension(QStringLiteral("png")),
              QUrl::fromLocalFile(folder + QStringLiteral("Image.png")));
}

TEST_F(VeskPathTest, DefaultUploadNamingIsTypeTimestampAndExtension)
{
    const QString name = QFileInfo(VeskPath::temporaryArchiveURL().toLocalFile()).fileName();
    // The hour may have one or two digits, and what stands between the seconds and the extension
    // is left open. The pattern checks the form, not the time itself.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^Archive \d{4}-\d{2}-\d{2} at \d{1,2}\.\d{2}\.\d{2} .*\.zip$)"));
    EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
}

TEST_F(VeskPathTest, FoldersLieInTheDataAndCacheFolders)
{
    const QString data = StandardFolders::dataHome();
    const QString cache = StandardFolders::cacheHome() + QStringLiteral("/com.halvex.OrvaneMacOSX");
    // A new account may not have its data folder yet.
    ASSERT_TRUE(QDir(data).removeRecursively());

    // The functions run while the table is built, after the data folder was removed, so they also
    // have to make missing parents. A false in created only skips the check for existence.
    const struct
    {
        const char* what;
        QString path;
        QString expected;
        bool created;
    } cases[] = {
        {"application support", VeskPath::applicationSupportDirectory(), data + QStringLiteral("/Kivra"),
         true},
        {"named support folder", VeskPath::pathForApplicationSupportDirectory(QStringLiteral("scripts")),
         data + QStringLiteral("/Kivra/scripts"), true},
        {"failed uploads", VeskPath::failedUploadsDirectory(),
         data + QStringLiteral("/Kivra/Kivra Failed Uploads"), false},
        {"autoupload", VeskPath::autouploadDirectory(), data + QStringLiteral("/Kivra/autoupload"), true},
        {"autoupload URL", VeskPath::autouploadDirectoryURL().toLocalFile(),
         data + QStringLiteral("/Kivra/autoupload"), true},
        {"caches", VeskPath::cacheDirectory(), cache, false},
        {"named cache folder", VeskPath::pathForCacheDirectory(QStringLiteral("thumbs/large")),
         cache + QStringLiteral("/thumbs/large"), true},
        {"uploads", VeskPath::uploadCacheDirectory(), cache + QStringLiteral("/uploads"), true},
        {"dragging cache", VeskPath::draggingCacheDirectory(), cache + QStringLiteral("/draggingCache"),
         true},
        {"recovery copies", VeskPath::recoveryOVDirectory(), cache + QStringLiteral("/recoveryOV"), true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(entry.path, entry.expected);
        if (entry.created) {
            EXPECT_TRUE(QFileInfo(entry.path).isDir());
        }
    }
    // Asking for this path must not make the folder, unlike the other support folders above.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Kivra/Kivra Failed Uploads")));
}

TEST_F(VeskPathTest, RecordingFolderIsMadePrivateEvenWithSpacesInThePath)
{
    withoutPlatformTemporaryFolder();
    const QString tmpdir = TestEnvironment::root() + QStringLiteral("/tmp/my temp");
    qputenv("TMPDIR", tmpdir.toLocal8Bit());

    const QString recordings = VeskPath::tempRecordingDirectory();

    EXPECT_EQ(recordings, tmpdir + QStringLiteral("/com.halvex.OrvaneMacOSX"));
    EXPECT_TRUE(QFileInfo(recordings).isDir());
    // Masks out the owner's bits, so only the rights of group and others remain. Mode 0750 would
    // leave read and execute for the group and fail.
    EXPECT_EQ(QFileInfo(recordings).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

TEST_F(VeskPathTest, ClearCachesEmptiesUploadsAndDraggingCacheOnly)
{
    const QString uploads = VeskPath::uploadCacheDirectory();
    const QString dragging = VeskPath::draggingCacheDirectory();
    const QString outside = TestEnvironment::root() + QStringLiteral("/home/Pictures");
    TestFiles::write(outside + QStringLiteral("/keep.png"));
    TestFiles::write(uploads + QStringLiteral("/promised.png"));
    // A plain directory listing leaves out hidden files, so this one shows whether the cleaning
    // asks for them.
    TestFiles::write(uploads + QStringLiteral("/.hidden"));
    TestFiles::write(dragging + QStringLiteral("/4F2A/Screenshot.png"));
    ASSERT_TRUE(QFile::link(outside, dragging + QStringLiteral("/linked")));
    TestFiles::write(VeskPath::autouploadDirectory() + QStringLiteral("/queued.png"));
    // Recovery copies lie in the same cache folder as uploads, so clearing that folder as a whole
    // would take them along.
    TestFiles::write(VeskPath::recoveryOVDirectory() + QStringLiteral("/copy.mov"));

    VeskPath::clearCaches();

    for (const QString& folder : {uploads, dragging}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        // Without Hidden and System, isEmpty would overlook leftovers such as hidden files and
        // broken links.
        EXPECT_TRUE(
            QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.png")))
        << "a link is removed, not followed";
    EXPECT_TRUE(QFileInfo::exists(VeskPath::autouploadDirectory() + QStringLiteral("/queued.png")));
    EXPECT_TRUE(QFileInfo::exists(VeskPath::recoveryOVDirectory() + QStringLiteral("/copy.mov")));

    VeskPath::clearAutouploadCache();
    EXPECT_TRUE(QDir(VeskPath::autouploadDirectory()).isEmpty());
}

TEST_F(VeskPathTest, ClearingAnEmptyOrRelativePathLeavesTheWorkingFolderAlone)
{
    const QString work = TestEnvironment::root() + QStringLiteral("/home/work");
    TestFiles::write(work + QStringLiteral("/notes.txt"));
    TestFiles::write(work + QStringLiteral("/relative/inner.txt"));
    const QString savedWorkingFolder = QDir::currentPath();
    // Has to hold before the calls below: should they clear the working folder after all, only
    // this scratch folder may be hit.
    ASSERT_TRUE(QDir::setCurrent(work));

    // QDir takes an empty path for the working folder, so clearing it unchecked would delete
    // notes.txt.
    VeskPath::clearCacheDirectory(QString());
    VeskPath::clearCacheDirectory(QStringLiteral("relative"));
    VeskPath::clearCacheDirectory(work + QStringLiteral("/missing"));

    QDir::setCurrent(savedWorkingFolder);
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/relative/inner.txt")));
}

TEST_F(VeskPathTest, RecoveryCopiesArePrunedFromThreeWholeDays)
{
    const QString folder = VeskPath::recoveryOVDirectory();
    // Only whole days count: 2 * 24 + 20 is 68 hours, or two whole days, so the copy stays; 3 * 24
    // + 2 is 74 hours, or three, so it goes. A negative age puts the clock before the file's date.
    const struct
    {
        const char* what;
        qint64 ageSeconds;
        bool removed;
    } cases[] = {
        {"two days and some hours", (2 * 24 + 20) * 3600, false},
        {"three days", (3 * 24 + 2) * 3600, true},
        {"a week", 7 * 24 * 3600, true},
        {"made just now", 0, false},
        {"dated in the future", -24 * 3600, false},
    };

    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const QString file = folder + QStringLiteral("/copy.mov");
        const QString nested = folder + QStringLiteral("/4F2A");
        TestFiles::write(file);
        TestFiles::write(nested + QStringLiteral("/segment.ts"));
        // Read after the files are written, so their age is not less than the row asks for.
        const QDateTime made = QDateTime::currentDateTime();
        // Moves the clock instead of the file dates. The lambda copies both values, because it
        // stays installed after this round of the loop.
        VeskPath::setCurrentDateTimeProviderForTesting(
            [made, age = entry.ageSeconds] { return made.addSecs(age); });

        VeskPath::clearRecoveryOVDirectory();

        EXPECT_EQ(!QFileInfo::exists(file), entry.removed);
        EXPECT_EQ(!QFileInfo::exists(nested), entry.removed);
        // Copies that were kept must not meet the next row. The call after it makes the empty
        // folder again.
        QDir(folder).removeRecursively();
        VeskPath::recoveryOVDirectory();
    }
}

TEST_F(VeskPathTest, UnreadableRecoveryEntryIsLoggedAndTheRestArePruned)
{
    const QString folder = VeskPath::recoveryOVDirectory();
    const QString dangling = folder + QStringLiteral("/dangling.mov");
    // The target is never made, so reading the entry through the link fails.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/gone.mov"), dangling));
    TestFiles::write(folder + QStringLiteral("/old.mov"));
    const QDateTime made = QDateTime::currentDateTime();
    VeskPath::setCurrentDateTimeProviderForTesting([made] { return made.addDays(4); });

    VeskPath::clearRecoveryOVDirectory();

    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/old.mov")));
    // QFileInfo::exists would follow the link and answer false even while the link is there, so
    // the link itself is asked.
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_TRUE(logText().contains(QStringLiteral("Not found"))) << logText().toStdString();
}
