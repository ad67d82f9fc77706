#include "support/TestEnvironment.h"

#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

#include <sys/stat.h>

namespace {
std::unique_ptr<QTemporaryDir>& rootDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

const char* const kFolders[][2] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_STATE_HOME", "state"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"TMPDIR", "tmp"},
};
} // namespace

void TestEnvironment::setUp()
{
    if (!rootDir()) {
        rootDir() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kivra-test-XXXXXX"));
        rootDir()->setAutoRemove(true);
    }
    for (const auto& folder : kFolders)
        qputenv(folder[0], (root() + QLatin1Char('/') + QLatin1String(folder[1])).toUtf8());
    wipeFolders();
}

void TestEnvironment::markChildren(const char* mark)
{
    if (!qEnvironmentVariableIsEmpty("KIVRA_TEST_MARK"))
        return;
    qputenv("KIVRA_TEST_MARK", mark);
    qunsetenv("DISPLAY");
    // Addresses that lead nowhere: unset, D-Bus would start a bus for a test's
    // own display (and leave it behind), libpulse a sound server.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root() + QStringLiteral("/no-session-bus")).toUtf8());
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        qputenv("PULSE_SERVER", ("unix:" + root() + QStringLiteral("/no-sound-server")).toUtf8());
}

QString TestEnvironment::root()
{
    return rootDir() ? rootDir()->path() : QString();
}

void TestEnvironment::wipeFolders()
{
    for (const auto& folder : kFolders) {
        const QString path = root() + QLatin1Char('/') + QLatin1String(folder[1]);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
    }
}

void TestEnvironment::resetSettings()
{
    UserDefaults::resetStandard();
    QFile::remove(UserDefaults::standardPath());
    UserDefaults::resetStandard();
}

void KivraTest::SetUp()
{
    TestEnvironment::setUp();
    TestEnvironment::resetSettings();
    BuildInfo::clearOverrides();
}

void KivraTest::TearDown()
{
    // Work the test handed to the thread pool (a request's hand-off reads and
    // writes the settings) ends before the settings it holds go away.
    QThreadPool::globalInstance()->waitForDone(10000);
    UserDefaults::resetStandard();
    BuildInfo::clearOverrides();
}
