/*
 * Checks the way of a login token from old keychain items, base64 text around a JSON object, into
 * the per-user token file. The first groups cover the keychain wrapper, the legacy reader and the
 * migration against the in-memory keychain, with the log and the analytics reports as further
 * evidence. The last group talks to Secret Service implementations over D-Bus: a private keyring
 * daemon for storing and finding items, and a bus whose service never appears for the time limit.
 * That last check runs in a child process, which gets the bus address through an environment
 * variable.
 */
#include "platform/SecretServiceKeychain.h"
#include "platform/SecretServiceSecret.h"
#include "service/HungSecretService.h"
#include "service/PrivateSecretService.h"
#include "service/STKivraKeychain.h"
#include "service/SecureTokenManager.h"
#include "service/TokenStoreFixture.h"
#include "service/VeskKeychain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
const QString kEmail = QStringLiteral("ada@example.test");
const QString kUser = QStringLiteral("4711");
const QString kLegacy = QStringLiteral("Kivra v5.1");
const QString kOlder = QStringLiteral("Kivra v5");

// Encodes with the standard alphabet, with padding and without line breaks. Tests that need a
// malformed item damage this result afterwards.
QByteArray legacyValue(const QByteArray& json)
{
    return json.toBase64();
}

const QByteArray kBothTokens = R"({"token":"legacy-access","refresh_token":"legacy-refresh"})";
} // namespace

// --- The keychain wrapper ----------------------------------------------------

class STKivraKeychainTest : public TokenStoreFixture
{
protected:
    // A reference to the shared instance, not a copy. The tests expect it to work on the fixture's
    // in-memory keychain, so items put there are what it reads.
    const STKivraKeychain& wrapper = STKivraKeychain::standard();
};

TEST_F(STKivraKeychainTest, ReadAnswersTheItemsText)
{
    EXPECT_EQ(wrapper.read(kLegacy, kEmail), std::nullopt);
    EXPECT_TRUE(log.has(QStringLiteral("Token not found in keychain"), spdlog::level::info));

    keychain->put(kLegacy, kEmail, "some text");
    EXPECT_EQ(wrapper.read(kLegacy, kEmail), QStringLiteral("some text"));
    // Data that is not UTF-8 counts as no item.
    keychain->put(kLegacy, kEmail, QByteArray("\xff\xfe\x41", 3));
    // The byte 0xff cannot occur in UTF-8, so the three stored bytes have no text form.
    EXPECT_EQ(wrapper.read(kLegacy, kEmail), std::nullopt);
    // Neither an absent item nor an unreadable one is an error worth a report; they leave at most
    // a log line.
    EXPECT_TRUE(analytics->errors().isEmpty());
}

// The three calls fail alike but are treated differently: each is logged at info level, while only
// the read and the save also reach analytics. That is why two reports are expected from three
// failures.
TEST_F(STKivraKeychainTest, FailuresAreLoggedAndReadAndWriteFailuresReported)
{
    keychain->put(kLegacy, kEmail, "kept");
    keychain->setFailReads(true);
    keychain->setFailRemoves(true);
    keychain->setFailSaves(true);
    const QString message = InMemoryKeychain::failureMessage();

    EXPECT_EQ(wrapper.read(kLegacy, kEmail), std::nullopt);
    EXPECT_TRUE(log.has(QStringLiteral("Error read: ") + message, spdlog::level::info));
    EXPECT_FALSE(wrapper.deleteWithService(kLegacy, kEmail));
    EXPECT_TRUE(log.has(QStringLiteral("Error delete:") + message, spdlog::level::info));
    EXPECT_FALSE(wrapper.save("new", kLegacy, kEmail));
    EXPECT_TRUE(log.has(QStringLiteral("Error save: ") + message, spdlog::level::info));
    // item() ignores the failure flags, so it can show that the refused delete and the refused
    // save left the old value in place.
    EXPECT_EQ(keychain->item(kLegacy, kEmail), QByteArray("kept"));

    const auto reported = analytics->errors();
    // This has to stop the test on a mismatch, because the lines below index the first two
    // reports.
    ASSERT_EQ(reported.size(), 2);
    const QVariantMap properties{{"status", message}, {"email", kEmail}};
    EXPECT_EQ(reported[0].report.domain, QStringLiteral("Kivra.KivraKeychainError.read"));
    EXPECT_EQ(reported[0].report.code, 1);
    EXPECT_EQ(reported[0].properties, properties);
    EXPECT_EQ(reported[1].report.domain, QStringLiteral("Kivra.KivraKeychainError.write"));
    EXPECT_EQ(reported[1].report.code, 0);
    EXPECT_EQ(reported[1].properties, properties);
}

// The wrapper turns the keychain's NotFound into success for a delete: the caller wants the item
// gone, and it is. Saving twice under one service and account needs no delete in between.
TEST_F(STKivraKeychainTest, DeleteCountsAMissingItemAsDoneAndSaveReplaces)
{
    EXPECT_TRUE(wrapper.deleteWithService(kLegacy, kEmail));
    EXPECT_TRUE(log.has(QStringLiteral("Token not found in keychain"), spdlog::level::info));

    EXPECT_TRUE(wrapper.save("first", kLegacy, kEmail));
    EXPECT_TRUE(wrapper.save("second", kLegacy, kEmail));
    EXPECT_EQ(wrapper.read(kLegacy, kEmail), QStringLiteral("second"));
    EXPECT_TRUE(wrapper.deleteWithService(kLegacy, kEmail));
    EXPECT_FALSE(keychain->has(kLegacy, kEmail));
}

// --- The legacy reader -------------------------------------------------------

class VeskKeychainTest : public TokenStoreFixture
{
};

TEST_F(VeskKeychainTest, ServiceNamesCarryTheEnvironment)
{
    EXPECT_EQ(VeskKeychain::keychainServiceNameWithEnv(true, kLegacy), QStringLiteral("Kivra v5.1"));
    useStaging(true);
    // The environment's name is joined on without a separator, so "Kivra v5.1" becomes "Kivra
    // v5.1staging". Items stored under such names are found only if this spelling stays the same.
    EXPECT_EQ(VeskKeychain::keychainServiceNameWithEnv(false, kLegacy), QStringLiteral("Kivra v5.1staging"));
}

TEST_F(VeskKeychainTest, TokenTypeChoosesTheToken)
{
    // Line breaks and other characters outside the alphabet are skipped.
    QByteArray value = legacyValue(kBothTokens);
    // The break goes in after two whole groups of four base64 characters. This reader still
    // decodes the item, whereas the migration refuses a value with a line break, as
    // UnusableItemsFailAndStay shows.
    value.insert(8, "\r\n");
    keychain->put(kLegacy, kEmail, value);
    // Only type 0 selects the access token. Any other number tried here, including 2 and the
    // negative -1, falls to the refresh token and is not rejected.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "legacy-access"}, {1, "legacy-refresh"}, {2, "legacy-refresh"}, {-1, "legacy-refresh"}};
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(VeskKeychain::tokenForAccount(kEmail, type), QString::fromLatin1(expected));
    }
    EXPECT_EQ(VeskKeychain::tokenForAccount(QStringLiteral("other@example.test"), 0), std::nullopt);
}

TEST_F(VeskKeychainTest, UndecodableItemIsLoggedAndReadsAsNothing)
{
    useStaging(true);
    // The base64 layer is intact and only the JSON inside is broken, so the failure comes from
    // parsing, after the item was found under its staging name.
    keychain->put(QStringLiteral("Kivra v5.1staging"), kEmail, legacyValue("not json"));

    EXPECT_EQ(VeskKeychain::tokenForAccount(kEmail, 0), std::nullopt);
    EXPECT_EQ(VeskKeychain::tokenForAccount(kEmail, 1), std::nullopt);
    // The two reads must leave two error lines that differ only in the kind of token they name.
    // Both also carry the account and the environment.
    const QString prefix = QStringLiteral("*** [keychain] error unarchiving ");
    const QString rest = QStringLiteral(" for account: ada@example.test, environment: staging and Error: ");
    EXPECT_TRUE(log.has(prefix + QStringLiteral("token") + rest, spdlog::level::err));
    EXPECT_TRUE(log.has(prefix + QStringLiteral("refreshToken") + rest, spdlog::level::err));
}

TEST_F(VeskKeychainTest, RemoveTokensDeletesTheEnvironmentsItemInTheBackground)
{
    keychain->put(QStringLiteral("Kivra v5.1"), kEmail, "production");
    keychain->put(QStringLiteral("Kivra v5.1staging"), kEmail, "staging");
    useStaging(true);

    VeskKeychain::removeTokensForAccount(kEmail, kLegacy);
    const QDeadlineTimer deadline(5000);
    // The removal runs on its own time, so the test polls every 5 ms for up to 5 seconds. Running
    // out of time does not fail by itself; the expectation after the loop decides.
    while (keychain->has(QStringLiteral("Kivra v5.1staging"), kEmail) && !deadline.hasExpired())
        QThread::msleep(5);
    EXPECT_FALSE(keychain->has(QStringLiteral("Kivra v5.1staging"), kEmail));
    EXPECT_TRUE(keychain->has(QStringLiteral("Kivra v5.1"), kEmail));

    // Set only after the first removal has been seen to finish, or that one could be refused too.
    // The staging item is already gone by now, but the flag is checked before the lookup, so the
    // second removal still gets Error and not NotFound.
    keychain->setFailRemoves(true);
    VeskKeychain::removeTokensForAccount(kEmail, kLegacy);
    EXPECT_TRUE(log.waitFor(QStringLiteral(
        "*** [keychain] error deleting token for account: ada@example.test, environment: staging")));
}

// --- Moving legacy tokens into the token file -------------------------------

class LegacyMigrationTest : public TokenStoreFixture
{
protected:
    // Stores the same value under both old service names. With "staging" as the environment these
    // become "Kivra v5.1staging" and "Kivra v5staging"; the default adds nothing.
    void putLegacyItems(const QByteArray& json, const QString& environment = QString())
    {
        keychain->put(kLegacy + environment, kEmail, legacyValue(json));
        keychain->put(kOlder + environment, kEmail, legacyValue(json));
    }
    // Two prefixes are needed because failures begin with "Migration failed: " but success reads
    // "Token migration successful". Tests use this to show that a run stopped without a word.
    bool migrationLogged() const
    {
        return !log.startingWith(QStringLiteral("Migration")).isEmpty() ||
               !log.startingWith(QStringLiteral("Token migration")).isEmpty();
    }

    SecureTokenManager manager;
};

TEST_F(LegacyMigrationTest, MovesTheTokensAndRemovesBothItems)
{
    putLegacyItems(kBothTokens);
    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);

    EXPECT_EQ(manager.accessToken(kUser), QStringLiteral("legacy-access"));
    EXPECT_EQ(manager.refreshToken(kUser), QStringLiteral("legacy-refresh"));
    EXPECT_FALSE(keychain->has(kLegacy, kEmail));
    EXPECT_FALSE(keychain->has(kOlder, kEmail));
    EXPECT_TRUE(log.has(QStringLiteral("Token migration successful"), spdlog::level::info));
    // Token values must not leak into the log, not even on success.
    EXPECT_FALSE(log.anyContains(QStringLiteral("legacy-access")) ||
                 log.anyContains(QStringLiteral("legacy-refresh")));

    // The next run finds the file holding tokens and leaves a new item alone.
    putLegacyItems(R"({"token":"again"})");
    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
    EXPECT_EQ(manager.accessToken(kUser), QStringLiteral("legacy-access"));
    EXPECT_TRUE(keychain->has(kLegacy, kEmail));
}

TEST_F(LegacyMigrationTest, MovesARefreshTokenAlone)
{
    putLegacyItems(R"({"refresh_token":"legacy-refresh"})");
    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);

    EXPECT_EQ(manager.refreshToken(kUser), QStringLiteral("legacy-refresh"));
    EXPECT_EQ(manager.accessToken(kUser), std::nullopt);
    // A missing access token is a normal case here, so the migration must not try to save one and
    // log a failure.
    EXPECT_TRUE(log.startingWith(QStringLiteral("Access tokens failed: ")).isEmpty());
    EXPECT_FALSE(keychain->has(kLegacy, kEmail));
    EXPECT_FALSE(keychain->has(kOlder, kEmail));
}

// A refresh token alone is enough to count as already migrated, although the file has no access
// token for the user. Comparing the file's bytes before and after shows that it was not even
// rewritten.
TEST_F(LegacyMigrationTest, FileWithARefreshTokenStopsIt)
{
    manager.saveTokens(std::nullopt, QStringLiteral("file-refresh"), kUser);
    const QByteArray before = contents(productionFile());
    putLegacyItems(kBothTokens);

    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
    EXPECT_EQ(contents(productionFile()), before);
    EXPECT_TRUE(keychain->has(kLegacy, kEmail));
    EXPECT_TRUE(keychain->has(kOlder, kEmail));
    EXPECT_FALSE(migrationLogged());
}

// The check for existing tokens goes by user, not by file: tokens of user 99 say nothing about
// user 4711, whose migration must still run.
TEST_F(LegacyMigrationTest, FileOfAnotherUserDoesNotStopIt)
{
    manager.saveTokens(QStringLiteral("other-access"), QStringLiteral("other-refresh"), QStringLiteral("99"));
    putLegacyItems(kBothTokens);

    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
    EXPECT_EQ(manager.accessToken(kUser), QStringLiteral("legacy-access"));
    EXPECT_TRUE(log.has(QStringLiteral("Token migration successful"), spdlog::level::info));
}

TEST_F(LegacyMigrationTest, NoLegacyItemStopsQuietly)
{
    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
    EXPECT_FALSE(QFileInfo::exists(productionFile()));
    EXPECT_FALSE(migrationLogged());
    EXPECT_TRUE(analytics->errors().isEmpty());
}

TEST_F(LegacyMigrationTest, UnusableItemsFailAndStay)
{
    // One stored value and the outcome expected for it: how the log line begins, its level, and
    // how many analytics reports it adds. Only the JSON parse failure is logged as an error and
    // reported; the other cases log at info level and report nothing.
    struct Case
    {
        const char* name;
        QByteArray value; // the item's data as stored
        const char* line;
        spdlog::level::level_enum level;
        int reports;
    };
    // The migration decodes strictly. For the padding case, {"token":"a"} has 13 bytes, which
    // encode to 20 characters ending in "=="; without these, 18 remain, which is no multiple of
    // four, and the value is refused. Valid JSON is not enough either: an array, a number or a
    // null yields no token.
    const std::vector<Case> cases = {
        {"foreign characters", "not base64!", "Migration failed: invalid base64", spdlog::level::info, 0},
        {"line break", legacyValue(kBothTokens).insert(4, "\n"), "Migration failed: invalid base64",
         spdlog::level::info, 0},
        {"missing padding", legacyValue(R"({"token":"a"})").replace("=", ""),
         "Migration failed: invalid base64", spdlog::level::info, 0},
        {"not JSON", legacyValue("token=abc"), "Migration failed: ", spdlog::level::err, 1},
        {"JSON array", legacyValue(R"(["legacy-access"])"), "Migration failed: no tokens found",
         spdlog::level::info, 0},
        {"tokens not text", legacyValue(R"({"token":5,"refresh_token":null})"),
         "Migration failed: no tokens found", spdlog::level::info, 0},
    };
    // The cases share one manager, keychain and token store. This works because no case may create
    // the token file; a file with tokens for this user would stop the migration in the cases after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain->put(kLegacy, kEmail, c.value);
        log.clear();
        // Reports pile up across the cases, so only the difference counts. The log is cleared
        // instead, which lets the check below ask for exactly one line.
        const auto reportsBefore = analytics->errors().size();

        manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
        const auto lines = log.startingWith(QStringLiteral("Migration failed: "));
        ASSERT_EQ(lines.size(), 1);
        // Compares only the beginning, since the JSON case has further text after the prefix that
        // is not fixed here.
        EXPECT_TRUE(lines[0].message.startsWith(QLatin1String(c.line))) << lines[0].message.toStdString();
        EXPECT_EQ(lines[0].level, c.level);
        EXPECT_EQ(analytics->errors().size() - reportsBefore, c.reports);
        EXPECT_EQ(keychain->item(kLegacy, kEmail), c.value);
        EXPECT_FALSE(QFileInfo::exists(productionFile()));
    }
}

TEST_F(LegacyMigrationTest, FailedSaveKeepsTheItems)
{
    putLegacyItems(kBothTokens);
    keychain->setFailSaves(true);          // the Secret Service keeps no new secret,
    // Creating a directory at the key file's path keeps a file from being written there. With
    // saves refused as well, no new key can be kept anywhere, and so the tokens cannot be saved.
    ASSERT_TRUE(QDir().mkpath(keyFile())); // and neither can the key file

    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
    EXPECT_TRUE(log.has(QStringLiteral("Migration failed: "), spdlog::level::err));
    // The failed save must show up once, as a failed migration, and not a second time under the
    // save's own message. The single report below follows the same rule.
    EXPECT_TRUE(log.startingWith(QStringLiteral("Save tokens failed: ")).isEmpty());
    EXPECT_EQ(analytics->errors().size(), 1);
    EXPECT_TRUE(keychain->has(kLegacy, kEmail));
    EXPECT_TRUE(keychain->has(kOlder, kEmail));
    EXPECT_FALSE(QFileInfo::exists(productionFile()));
}

TEST_F(LegacyMigrationTest, StagingMovesTheStagingItems)
{
    // The production item holds a different token, so reading the wrong environment would show in
    // the access token. It must also survive, since a staging run removes only staging items.
    keychain->put(kLegacy, kEmail, legacyValue(R"({"token":"production-access"})"));
    putLegacyItems(kBothTokens, QStringLiteral("staging"));
    useStaging(true);

    manager.migrateLegacyTokenIfNeeded(kEmail, kUser);
    EXPECT_EQ(manager.accessToken(kUser), QStringLiteral("legacy-access"));
    EXPECT_TRUE(QFileInfo::exists(stagingFile()));
    EXPECT_FALSE(QFileInfo::exists(productionFile()));
    EXPECT_FALSE(keychain->has(QStringLiteral("Kivra v5.1staging"), kEmail));
    EXPECT_FALSE(keychain->has(QStringLiteral("Kivra v5staging"), kEmail));
    EXPECT_TRUE(keychain->has(kLegacy, kEmail));
}

// --- The real Secret Service ---------------------------------------------------

class SecretServiceKeychainTest : public TokenStoreFixture
{
};

TEST_F(SecretServiceKeychainTest, KeepsReplacesAndRemovesItems)
{
    // A keyring daemon of this test's own, on a bus of its own.
    PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.errorString().toStdString();
    // Its first answers come slowly on a loaded machine.
    SecretServiceKeychain secretService(20000);
    // A fresh UUID in the name keeps the first read from meeting an item left under the same name,
    // so NotFound is a firm expectation.
    const QString service =
        QStringLiteral("Kivra test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto probe = secretService.read(service, kEmail);
    EXPECT_EQ(probe.status, Keychain::Status::NotFound) << probe.message.toStdString();

    // The length is given because the data starts with a zero byte, which would otherwise end it
    // at once: 4 raw bytes and the 7 of " secret" make 11. The item must come back unchanged
    // although it is not text.
    const QByteArray binary("\x00\x01\xfe\xff secret", 11);
    ASSERT_EQ(secretService.save(binary, service, kEmail).status, Keychain::Status::Ok);
    EXPECT_EQ(secretService.read(service, kEmail).data, binary);
    ASSERT_EQ(secretService.save("replaced", service, kEmail).status, Keychain::Status::Ok);
    EXPECT_EQ(secretService.read(service, kEmail).data, QByteArray("replaced"));
    EXPECT_EQ(secretService.read(service, QStringLiteral("other@example.test")).status,
              Keychain::Status::NotFound);

    EXPECT_EQ(secretService.remove(service, kEmail).status, Keychain::Status::Ok);
    EXPECT_EQ(secretService.remove(service, kEmail).status, Keychain::Status::NotFound);
    EXPECT_EQ(secretService.read(service, kEmail).status, Keychain::Status::NotFound);
}

// An item an earlier version stored (its schema's name among the attributes,
// its secret sent in plain) is read, replaced and removed as ours.
TEST_F(SecretServiceKeychainTest, FindsItemsStoredByEarlierVersions)
{
    PrivateSecretService keyring;
    ASSERT_TRUE(keyring.start()) << keyring.errorString().toStdString();
    // Qt can only put the secret's structure into a D-Bus message once its type is registered, so
    // this comes before the first call that carries one.
    SecretServiceSecret::registerTypes();
    // A separate named connection lets the test speak to the service directly, without the class
    // under test. The address is read after the keyring has started.
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                        QStringLiteral("earlier-version"));
    ASSERT_TRUE(bus.isConnected());
    // Blocks for up to 20 seconds and returns error replies as messages too, so callers check the
    // type before they use the arguments.
    const auto call = [&bus](const QString& path, const QString& interface, const QString& method,
                             const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                                              interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 20000);
    };
    const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
    const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
    const QDBusMessage session =
        call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
             {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    ASSERT_EQ(session.type(), QDBusMessage::ReplyMessage) << session.errorMessage().toStdString();
    const QDBusMessage alias =
        call(servicePath, serviceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    ASSERT_EQ(alias.type(), QDBusMessage::ReplyMessage) << alias.errorMessage().toStdString();
    const QString service =
        QStringLiteral("Kivra earlier ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QMap<QString, QString> attributes{
        {QStringLiteral("xdg:schema"), QStringLiteral("com.halvex.OrvaneMacOSX.GenericPassword")},
        {QStringLiteral("service"), service},
        {QStringLiteral("account"), kEmail}};
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("earlier")},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
    const SecretServiceSecret secret{qdbus_cast<QDBusObjectPath>(session.arguments().at(1)),
                                     {},
                                     "stored earlier",
                                     QStringLiteral("text/plain")};
    // The item goes into the collection that the "default" alias points to. The last argument asks
    // the service to replace an item with the same attributes.
    const QDBusMessage made =
        call(qdbus_cast<QDBusObjectPath>(alias.arguments().at(0)).path(),
             QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("CreateItem"),
             {properties, QVariant::fromValue(secret), true});
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();

    SecretServiceKeychain secretService(20000);
    const auto read = secretService.read(service, kEmail);
    EXPECT_EQ(read.status, Keychain::Status::Ok) << read.message.toStdString();
    EXPECT_EQ(read.data, QByteArray("stored earlier"));
    ASSERT_EQ(secretService.save("ours now", service, kEmail).status, Keychain::Status::Ok);
    EXPECT_EQ(secretService.read(service, kEmail).data, QByteArray("ours now"));
    // Searches with all three attributes, so the one hit also shows that the schema's name is
    // still on the item after the save.
    const QDBusMessage found =
        call(servicePath, serviceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(qdbus_cast<QList<QDBusObjectPath>>(found.arguments().at(0)).size(), 1); // replaced, not added
    EXPECT_EQ(secretService.remove(service, kEmail).status, Keychain::Status::Ok);
    EXPECT_EQ(secretService.read(service, kEmail).status, Keychain::Status::NotFound);
    QDBusConnection::disconnectFromBus(QStringLiteral("earlier-version"));
}

namespace {
// Carries the private bus's address from the parent to the child, and tells the two apart by being
// set or not.
const char* const kHungBus = "KIVRA_TEST_HUNG_SECRET_SERVICE_BUS";

// Runs in the death test's child: one read against the bus that never answers.
int readGivesUpInTime()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", qgetenv(kHungBus));
    SecretServiceKeychain secretService(300);
    QElapsedTimer clock;
    clock.start();
    const auto result = secretService.read(QStringLiteral("Kivra test"), kEmail);
    const qint64 elapsed = clock.elapsed();
    // The status alone would not prove a timeout, so the message must name the 300 ms limit. The
    // elapsed time must also stay under 2 seconds, less than the 3 seconds for which the activated
    // command sleeps.
    const bool gaveUp = result.status == Keychain::Status::Error &&
                        result.message.contains(QStringLiteral("did not answer within 300 ms")) &&
                        elapsed < 2000;
    // The parent matches this line on the child's stderr, where "status 2" stands for Error. It
    // has to be out before the process ends, because std::_Exit need not flush streams.
    std::fprintf(stderr, "status %d after %lld ms: %s\n", int(result.status), elapsed,
                 qPrintable(result.message));
    std::fflush(stderr);
    return gaveUp ? 0 : 1;
}
} // namespace

TEST_F(SecretServiceKeychainTest, GivesUpWhenTheServiceDoesNotAnswer)
{
    // The child starts afresh, with no connection of this process to stand in
    // for the private bus.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Declared outside the branch so that the bus lives until the child is done. In the child it
    // stays null, and no second bus is started.
    std::unique_ptr<HungSecretService> bus;
    if (qEnvironmentVariableIsEmpty(kHungBus)) { // empty in the parent only
        bus = std::make_unique<HungSecretService>();
        if (!bus->start())
            GTEST_SKIP() << "No private session bus could be started (dbus-daemon)";
        // Must be set before the death test, since the child inherits the environment and runs
        // this test again from its start up to that statement.
        qputenv(kHungBus, bus->address());
    }
    // std::_Exit ends the child with the function's result and skips destructors and exit
    // handlers, which might otherwise wait on the silent service.
    EXPECT_EXIT(std::_Exit(readGivesUpInTime()), ::testing::ExitedWithCode(0), "status 2");
    // Cleared so that a repeated run in this process counts as a parent again and starts its own
    // bus.
    qunsetenv(kHungBus);
}
