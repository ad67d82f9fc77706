/*
 * Gives token store tests a controlled surrounding: SetUp() installs an in-memory keychain and
 * recording analytics as the global instances, and TearDown() takes them out again. The path
 * helpers name the session and key files, and the file helpers read, replace and inspect them
 * directly on disk.
 */
#pragma once

#include "foundation/AnalyticsReporter.h"
#include "platform/Keychain.h"
#include "platform/StandardFolders.h"
#include "platform/UserDefaults.h"
#include "service/InMemoryKeychain.h"
#include "support/LogCapture.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <sys/stat.h>

// Token store tests run against real files under the temporary HOME, with an
// in-memory keychain, recorded analytics and a captured log.
class TokenStoreFixture : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Keychain::install(keychain);
        AnalyticsReporter::install(analytics);
        Log::setConsoleAndSystemLogEnabled(false);
    }
    void TearDown() override
    {
        // Undoes SetUp() in reverse order, with the base class last. The global slots are emptied
        // here, before the fixture's own members are destroyed.
        Log::setConsoleAndSystemLogEnabled(true);
        AnalyticsReporter::install(nullptr);
        Keychain::install(nullptr);
        KivraTest::TearDown();
    }

    static QString folder()
    {
        return StandardFolders::dataHome() + QStringLiteral("/com.halvex.OrvaneMacOSX");
    }
    static QString productionFile() { return folder() + QStringLiteral("/session.json.enc"); }
    static QString stagingFile() { return folder() + QStringLiteral("/sessionstaging.json.enc"); }
    static QString keyFile() { return folder() + QStringLiteral("/session.key"); }

    // Switches by the stored "baseurl" default; false removes the key instead of writing another
    // address.
    static void useStaging(bool staging)
    {
        if (staging)
            UserDefaults::standard().setString(QStringLiteral("baseurl"),
                                               QStringLiteral("https://api.staging.kivra.test/"));
        else
            UserDefaults::standard().removeObject(QStringLiteral("baseurl"));
    }

    // A missing file and an empty one both give an empty array; mode() tells them apart.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void overwrite(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(data), data.size());
    }
    // The file's mode bits (07777), or -1 when there is no such file.
    static int mode(const QString& path)
    {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        // Masks off the file type bits: 0100600 becomes 0600.
        return int(st.st_mode & 07777);
    }

    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    LogCapture log;
};
