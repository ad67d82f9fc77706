#include "service/SecureTokenManager.h"
#include "platform/BuildInfo.h"
#include "service/TokenFileSecret.h"
#include "service/TokenSealer.h"
#include "service/TokenStoreError.h"
#include "service/TokenStoreFixture.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {
const QString kUser = QStringLiteral("4711");
const QString kAccess = QStringLiteral("access-Zq81");
const QString kRefresh = QStringLiteral("refresh-Wy42");

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// HKDF-SHA256 with empty info, to 32 bytes, written out from its definition:
// PRK = HMAC(salt, IKM), OKM = HMAC(PRK, 0x01).
QByteArray referenceHkdf(const QByteArray& ikm, const QByteArray& salt)
{
    const QByteArray prk = QMessageAuthenticationCode::hash(ikm, salt, QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), prk, QCryptographicHash::Sha256);
}

// The file key as documented: the secret as keying material, the lower-case MD5
// hex of the user id as salt.
QByteArray referenceFileKey(const QByteArray& secret, const QString& userId)
{
    const QByteArray salt = QCryptographicHash::hash(userId.toUtf8(), QCryptographicHash::Md5).toHex();
    return referenceHkdf(secret, salt);
}
} // namespace

// --- Cryptography against published vectors --------------------------------

TEST(TokenSealerTest, DerivesKeysAsHkdfSha256WithEmptyInfo)
{
    // RFC 5869, test case 3 (empty salt and info): the first 32 bytes of OKM.
    const QByteArray ikm(22, '\x0b');
    EXPECT_EQ(TokenSealer::deriveKey(ikm, {}).value_or(QByteArray()).toHex(),
              QByteArray("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"));
    // With a salt the roles of salt and keying material must not be swapped.
    const QByteArray secret = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QByteArray salt = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(TokenSealer::deriveKey(secret, salt), referenceHkdf(secret, salt));
    EXPECT_EQ(TokenSealer::keyForUserId(secret, kUser), referenceFileKey(secret, kUser));
}

TEST(TokenSealerTest, OpensACombinedBoxOfNonceCipherTextAndTag)
{
    // Case 15 of the published AES-GCM test vectors (256-bit key, 96-bit IV, no
    // additional data), laid out as nonce, cipher text, tag.
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = hex("cafebabefacedbaddecaf888");
    const QByteArray plain = hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                 "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const QByteArray cipher = hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                                  "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    const QByteArray tag = hex("b094dac5d93471bdec1a502270e3cc6c");

    TokenStoreError error;
    EXPECT_EQ(TokenSealer::open(nonce + cipher + tag, key, error).value_or(QByteArray()), plain);

    const auto sealed = TokenSealer::seal(plain, key, error);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), 12 + plain.size() + 16);
    EXPECT_EQ(TokenSealer::open(*sealed, key, error).value_or(QByteArray()), plain);
}

// --- The token store ---------------------------------------------------------

class SecureTokenManagerTest : public TokenStoreFixture
{
protected:
    QList<LogCapture::Line> failureLines() const
    {
        QList<LogCapture::Line> found;
        for (const auto& line : log.lines())
            if (line.message.contains(QStringLiteral(" failed: ")))
                found.append(line);
        return found;
    }
    bool anyTokenLogged() const { return log.anyContains(kAccess) || log.anyContains(kRefresh); }
    QByteArray keychainSecret() const
    {
        return keychain->item(TokenFileSecret::keychainService(), TokenFileSecret::keychainAccount());
    }
};

TEST_F(SecureTokenManagerTest, TokensSurviveARestart)
{
    SecureTokenManager().saveTokens(kAccess, kRefresh, kUser);

    SecureTokenManager restarted;
    EXPECT_EQ(restarted.accessToken(kUser), kAccess);
    EXPECT_EQ(restarted.refreshToken(kUser), kRefresh);
    EXPECT_TRUE(failureLines().isEmpty());
}

TEST_F(SecureTokenManagerTest, NoFileReadsAsNoTokensSilently)
{
    SecureTokenManager manager;
    EXPECT_EQ(manager.accessToken(kUser), std::nullopt);
    EXPECT_EQ(manager.refreshToken(kUser), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SecureTokenManagerTest, FileHoldsTheSealedRecordWithAbsentTokensLeftOut)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, std::nullopt, kUser);

    EXPECT_EQ(manager.refreshToken(kUser), std::nullopt);
    EXPECT_EQ(manager.accessToken(kUser), kAccess);
    EXPECT_TRUE(failureLines().isEmpty());

    // Opened by hand: nonce, cipher text as long as the JSON, tag; the key comes
    // from the kept secret and the user id's MD5 text.
    const QByteArray box = contents(productionFile());
    TokenStoreError error;
    const auto json = TokenSealer::open(box, referenceFileKey(keychainSecret(), kUser), error);
    ASSERT_TRUE(json.has_value()) << error.description().toStdString();
    EXPECT_EQ(box.size(), 12 + json->size() + 16);
    const QJsonObject record = QJsonDocument::fromJson(*json).object();
    EXPECT_EQ(record, QJsonObject({{"accessToken", kAccess}}));
}

TEST_F(SecureTokenManagerTest, EverySaveUsesAFreshNonce)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    const QByteArray first = contents(productionFile());
    EXPECT_EQ(manager.refreshToken(kUser), kRefresh);
    // Another run saving the same tokens (this one skips a save of what the
    // file holds).
    SecureTokenManager later;
    later.saveTokens(kAccess, kRefresh, kUser);
    const QByteArray second = contents(productionFile());
    EXPECT_EQ(manager.refreshToken(kUser), kRefresh);

    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first.left(12), second.left(12));
    EXPECT_NE(first, second);
}

// The account is archived at every quit: saving the tokens the file already
// holds must not touch the file nor ask the keychain (which may take seconds),
// while new tokens, or a file changed by someone else, are written.
TEST_F(SecureTokenManagerTest, ASaveOfWhatTheFileHoldsIsSkipped)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    const QByteArray saved = contents(productionFile());
    keychain->setFailReads(true);
    manager.saveTokens(kAccess, kRefresh, kUser);
    EXPECT_EQ(contents(productionFile()), saved);
    keychain->setFailReads(false);
    EXPECT_TRUE(log.startingWith(QStringLiteral("Save tokens failed")).isEmpty());

    // A run that only read the file skips the same save too.
    SecureTokenManager later;
    EXPECT_EQ(later.accessToken(kUser), kAccess);
    later.saveTokens(kAccess, kRefresh, kUser);
    EXPECT_EQ(contents(productionFile()), saved);

    later.saveTokens(kAccess, QStringLiteral("refresh-2"), kUser);
    EXPECT_NE(contents(productionFile()), saved);
    EXPECT_EQ(later.refreshToken(kUser), QStringLiteral("refresh-2"));

    // Changed behind its back (same size, so only its state on disk tells).
    QByteArray damaged = contents(productionFile());
    damaged[0] = char(damaged[0] ^ 0x01);
    overwrite(productionFile(), damaged);
    later.saveTokens(kAccess, QStringLiteral("refresh-2"), kUser);
    EXPECT_EQ(later.refreshToken(kUser), QStringLiteral("refresh-2"));
}

TEST_F(SecureTokenManagerTest, AnotherUserIdCannotOpenTheFile)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    const QByteArray saved = contents(productionFile());

    EXPECT_EQ(manager.accessToken(QStringLiteral("4712")), std::nullopt);
    EXPECT_EQ(manager.refreshToken(QStringLiteral("4712")), std::nullopt);

    const auto access = log.startingWith(QStringLiteral("Access tokens failed: "));
    ASSERT_EQ(access.size(), 1);
    EXPECT_EQ(access[0].level, spdlog::level::err);
    EXPECT_TRUE(access[0].message.contains(QStringLiteral("authentication")))
        << access[0].message.toStdString();
    EXPECT_TRUE(log.has(QStringLiteral("Refresh tokens failed: "), spdlog::level::err));
    EXPECT_FALSE(anyTokenLogged());
    EXPECT_EQ(contents(productionFile()), saved);
    EXPECT_EQ(manager.accessToken(kUser), kAccess);
}

TEST_F(SecureTokenManagerTest, DamagedFilesReadAsFailuresAndStayInPlace)
{
    struct Case
    {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty file", [](QByteArray) { return QByteArray(); }, "fewer"},
        {"27 bytes", [](QByteArray box) { return box.left(27); }, "fewer"},
        {"nonce and tag only", [](QByteArray box) { return box.left(12) + box.right(16); }, "authentication"},
        {"nonce byte changed",
         [](QByteArray box) {
             box[0] = char(box[0] ^ 0x01);
             return box;
         },
         "authentication"},
        {"cipher byte changed",
         [](QByteArray box) {
             box[12] = char(box[12] ^ 0x80);
             return box;
         },
         "authentication"},
        {"tag byte changed",
         [](QByteArray box) {
             box[box.size() - 1] = char(box[box.size() - 1] ^ 0x01);
             return box;
         },
         "authentication"},
    };
    SecureTokenManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.saveTokens(kAccess, kRefresh, kUser);
        const QByteArray damaged = c.damage(contents(productionFile()));
        overwrite(productionFile(), damaged);
        log.clear();

        EXPECT_EQ(manager.accessToken(kUser), std::nullopt);
        const auto lines = log.startingWith(QStringLiteral("Access tokens failed: "));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].message.contains(QLatin1String(c.reason))) << lines[0].message.toStdString();
        EXPECT_EQ(contents(productionFile()), damaged);
    }
}

TEST_F(SecureTokenManagerTest, StagingKeepsAFileOfItsOwn)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    const QByteArray production = contents(productionFile());

    useStaging(true);
    manager.saveTokens(QStringLiteral("staging-access"), QStringLiteral("staging-refresh"), kUser);
    EXPECT_TRUE(QFileInfo::exists(stagingFile()));
    EXPECT_EQ(contents(productionFile()), production);
    EXPECT_EQ(manager.accessToken(kUser), QStringLiteral("staging-access"));

    manager.deleteAllTokens();
    EXPECT_FALSE(QFileInfo::exists(stagingFile()));
    EXPECT_EQ(contents(productionFile()), production);

    useStaging(false);
    EXPECT_EQ(manager.refreshToken(kUser), kRefresh);
}

TEST_F(SecureTokenManagerTest, DeleteRemovesTheFileAndLogsNothingWhenThereIsNone)
{
    SecureTokenManager manager;
    manager.deleteAllTokens();
    EXPECT_TRUE(log.lines().isEmpty());

    manager.saveTokens(kAccess, kRefresh, kUser);
    manager.deleteAllTokens();
    EXPECT_FALSE(QFileInfo::exists(productionFile()));
    EXPECT_EQ(manager.accessToken(kUser), std::nullopt);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(SecureTokenManagerTest, BuildWithoutBundleIdentifierUsesTheAppFolder)
{
    BuildInfo::overrideInfoValue(QStringLiteral("CFBundleIdentifier"), QVariant());
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    EXPECT_TRUE(QFileInfo::exists(StandardFolders::dataHome() + QStringLiteral("/app/session.json.enc")));
    EXPECT_EQ(manager.accessToken(kUser), kAccess);
}

// Where the secret is kept: the Secret Service when it answers, else the key file.
TEST_F(SecureTokenManagerTest, FilesAreOwnerOnlyAndTheSecretIsKeptOnce)
{
    for (const bool secretService : {true, false}) {
        SCOPED_TRACE(secretService ? "Secret Service" : "key file");
        TestEnvironment::wipeFolders();
        Keychain::install(keychain = std::make_shared<InMemoryKeychain>());
        keychain->setUnavailable(!secretService);
        // A file left with wider rights must come out private too.
        QDir().mkpath(folder());
        overwrite(productionFile(), "old");
        ::chmod(QFile::encodeName(productionFile()).constData(), 0644);

        SecureTokenManager().saveTokens(kAccess, kRefresh, kUser);
        EXPECT_EQ(mode(productionFile()), 0600);
        EXPECT_EQ(mode(folder()), 0700);
        const QByteArray secret = secretService ? keychainSecret() : contents(keyFile());
        EXPECT_EQ(secret.size(), 32);
        if (secretService) {
            EXPECT_FALSE(QFileInfo::exists(keyFile()));
        } else {
            EXPECT_EQ(mode(keyFile()), 0600);
            EXPECT_TRUE(keychain->items().isEmpty());
        }

        // Later runs read the secret back instead of making another.
        SecureTokenManager().saveTokens(kAccess, QStringLiteral("refresh-2"), kUser);
        EXPECT_EQ(secretService ? keychainSecret() : contents(keyFile()), secret);
        EXPECT_EQ(SecureTokenManager().refreshToken(kUser), QStringLiteral("refresh-2"));
    }
}

// Without a Secret Service the key goes to the key file, and one warning per
// run says where; with one, nothing is said.
TEST_F(SecureTokenManagerTest, KeepingTheKeyInTheKeyFileIsLoggedOncePerRun)
{
    const QString warning = QStringLiteral("[token store] No Secret Service keeps the token file key");
    const auto warnings = [&] { return log.startingWith(warning); };

    SecureTokenManager().saveTokens(kAccess, kRefresh, kUser);
    EXPECT_TRUE(warnings().isEmpty()) << "the Secret Service keeps the key";

    TestEnvironment::wipeFolders();
    Keychain::install(keychain = std::make_shared<InMemoryKeychain>());
    keychain->setUnavailable(true);
    SecureTokenManager firstRun;
    firstRun.saveTokens(kAccess, kRefresh, kUser);
    firstRun.saveTokens(kAccess, QStringLiteral("refresh-2"), kUser);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_EQ(warnings()[0].level, spdlog::level::warn);
    EXPECT_TRUE(warnings()[0].message.contains(keyFile())) << warnings()[0].message.toStdString();
    EXPECT_TRUE(warnings()[0].message.contains(InMemoryKeychain::failureMessage()));
    EXPECT_TRUE(warnings()[0].message.contains(QStringLiteral("0600")));
    EXPECT_EQ(mode(keyFile()), 0600);

    // A later run whose Secret Service answers but holds no key goes on with
    // the key file, and says so once again.
    log.clear();
    keychain->setUnavailable(false);
    SecureTokenManager secondRun;
    secondRun.saveTokens(kAccess, QStringLiteral("refresh-3"), kUser);
    secondRun.saveTokens(kAccess, QStringLiteral("refresh-4"), kUser);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].message.contains(keyFile()));
    EXPECT_EQ(secondRun.refreshToken(kUser), QStringLiteral("refresh-4"));
    EXPECT_FALSE(anyTokenLogged());
}

TEST_F(SecureTokenManagerTest, KeyFileStillOpensOnceTheSecretServiceAnswers)
{
    keychain->setUnavailable(true);
    SecureTokenManager().saveTokens(kAccess, kRefresh, kUser);

    keychain->setUnavailable(false);
    EXPECT_EQ(SecureTokenManager().accessToken(kUser), kAccess);
}

TEST_F(SecureTokenManagerTest, SecretServiceOutageDuringASaveLeavesAReadableFile)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    keychain->setUnavailable(true);
    manager.saveTokens(kAccess, QStringLiteral("refresh-2"), kUser);
    keychain->setUnavailable(false);

    // The file is sealed under the key file's secret now; the Secret Service's is
    // tried first and fails, then the key file's opens it.
    EXPECT_EQ(manager.refreshToken(kUser), QStringLiteral("refresh-2"));
    EXPECT_TRUE(failureLines().isEmpty());
}

TEST_F(SecureTokenManagerTest, SaveFailsWhenNoStoreCanKeepTheSecret)
{
    SecureTokenManager manager;
    manager.saveTokens(kAccess, kRefresh, kUser);
    const QByteArray previous = contents(productionFile());

    // A fresh computer where neither the Secret Service nor the folder can keep a
    // secret: nothing is written.
    QFile::remove(productionFile());
    const auto absent = std::make_shared<InMemoryKeychain>();
    absent->setUnavailable(true);
    Keychain::install(absent);
    ASSERT_TRUE(QDir().mkpath(keyFile())); // a folder where the key file would go
    manager.saveTokens(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kUser);

    EXPECT_FALSE(QFileInfo::exists(productionFile()));
    const auto lines = log.startingWith(QStringLiteral("Save tokens failed: "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].level, spdlog::level::err);
    const auto reported = analytics->errors();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].report.domain, TokenStoreError::domain());
    EXPECT_FALSE(reported[0].report.message.contains(QStringLiteral("access-new")));
    EXPECT_FALSE(log.anyContains(QStringLiteral("access-new")) ||
                 log.anyContains(QStringLiteral("refresh-new")));

    // With the earlier file and its secret in place, a failed save keeps the file.
    Keychain::install(keychain);
    overwrite(productionFile(), previous);
    const QByteArray secret = keychainSecret();
    keychain->setUnavailable(true);
    manager.saveTokens(QStringLiteral("access-new"), QStringLiteral("refresh-new"), kUser);
    keychain->setUnavailable(false);
    EXPECT_EQ(contents(productionFile()), previous);
    EXPECT_EQ(keychainSecret(), secret);
    EXPECT_EQ(manager.accessToken(kUser), kAccess);
}

TEST_F(SecureTokenManagerTest, SimultaneousFirstSavesShareOneSecret)
{
    for (const bool secretService : {true, false}) {
        SCOPED_TRACE(secretService ? "Secret Service" : "key file");
        TestEnvironment::wipeFolders();
        Keychain::install(keychain = std::make_shared<InMemoryKeychain>());
        keychain->setUnavailable(!secretService);

        constexpr int kSavers = 8;
        std::latch start(kSavers);
        std::vector<std::thread> savers;
        for (int i = 0; i < kSavers; ++i) {
            savers.emplace_back([i, &start] {
                SecureTokenManager manager;
                start.arrive_and_wait();
                manager.saveTokens(QStringLiteral("access-%1").arg(i), QStringLiteral("refresh-%1").arg(i),
                                   kUser);
            });
        }
        for (auto& saver : savers)
            saver.join();

        // Whichever save came last, its file opens, and both tokens are its own.
        SecureTokenManager manager;
        const auto access = manager.accessToken(kUser);
        ASSERT_TRUE(access.has_value());
        EXPECT_EQ(manager.refreshToken(kUser),
                  QString(*access).replace(QStringLiteral("access"), QStringLiteral("refresh")));
        EXPECT_TRUE(failureLines().isEmpty());
    }
}

// A key file this run wrote is never reported as an earlier run's, whichever
// store instance reports it.
TEST_F(SecureTokenManagerTest, AKeyFileWrittenByThisRunIsNotAnEarlierRunsKey)
{
    const QString warning = QStringLiteral("[token store] No Secret Service keeps the token file key");
    keychain->setUnavailable(true);
    SecureTokenManager first;
    first.saveTokens(kAccess, kRefresh, kUser);
    SecureTokenManager second;
    second.saveTokens(kAccess, QStringLiteral("refresh-2"), kUser);
    const auto warnings = log.startingWith(warning);
    ASSERT_EQ(warnings.size(), 2);
    for (const auto& line : warnings) {
        EXPECT_FALSE(line.message.contains(QStringLiteral("earlier run"))) << line.message.toStdString();
        EXPECT_TRUE(line.message.contains(InMemoryKeychain::failureMessage())) << line.message.toStdString();
    }
}
