/*
 * Exercises the settings store through its shared instance and the JSON file behind it. Values set
 * in memory reach the disk through synchronize() or, a little later, by themselves;
 * resetStandard() then makes the next standard() call load from the file, which stands in for a
 * restart. Reads look at stored values first, then at registered defaults, then give an empty
 * value. A file that can't be read as settings is moved aside and the store starts without it.
 */
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

class UserDefaultsTest : public KivraTest
{
protected:
    QString path() const { return UserDefaults::standardPath(); }
    // The folder may not exist yet, or may have just been wiped, so it is made first. A failed
    // ASSERT here returns from this helper only; the calling test goes on.
    void writeFile(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList damagedCopies() const
    {
        return QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("defaults.json.damaged-*")});
    }
};

TEST_F(UserDefaultsTest, EveryTypeSurvivesARestart)
{
    const QDateTime when =
        QDateTime::fromString(QStringLiteral("2026-03-05T16:07:09.123Z"), Qt::ISODateWithMs);
    {
        auto& defaults = UserDefaults::standard();
        defaults.setBool("b", true);
        defaults.setInteger("i", 42);
        // A whole number stored as a real: it must come back as Double, not LongLong, which is why
        // the file has to say 42.0.
        defaults.setDouble("r", 42.0);
        defaults.setString("s", QStringLiteral("tekst \"quoted\" \u00e9"));
        defaults.setDate("d", when);
        defaults.setData("x", QByteArray("\x00\x01\xff", 3));
        defaults.setArray("a", {1, QStringLiteral("two"), 3.5});
        defaults.setDictionary("m", {{"k", QVariantMap{{"inner", false}}}});
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults::resetStandard();
    auto& defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.loadedDamagedFile());
    EXPECT_EQ(defaults.storedObjectForKey("b").typeId(), QMetaType::Bool);
    EXPECT_EQ(defaults.storedObjectForKey("i").typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.storedObjectForKey("r").typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.integerForKey("i"), 42);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("r"), 42.0);
    EXPECT_EQ(defaults.stringForKey("s"), QStringLiteral("tekst \"quoted\" \u00e9"));
    EXPECT_EQ(defaults.dateForKey("d"), when);
    EXPECT_EQ(defaults.dataForKey("x"), QByteArray("\x00\x01\xff", 3));
    // The int 1 went in, but whole numbers read back from the file are qint64.
    EXPECT_EQ(defaults.arrayForKey("a"), (QVariantList{qint64(1), QStringLiteral("two"), 3.5}));
    EXPECT_FALSE(defaults.dictionaryForKey("m").value("k").toMap().value("inner").toBool());

    // The file keeps dates and bytes tagged, and reals with a fraction.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"$date\": \"2026-03-05T16:07:09.123Z\""));
    // Base64 of 00 01 ff: the bits split in sixes give 0, 0, 7 and 63, which are A, A, H and /.
    EXPECT_TRUE(text.contains("\"$data\": \"AAH/\""));
    EXPECT_TRUE(text.contains("\"r\": 42.0"));
    // A comma follows unless the key is the last; either ending rules out 42.0.
    EXPECT_TRUE(text.contains("\"i\": 42\n") || text.contains("\"i\": 42,"));
}

TEST_F(UserDefaultsTest, StoredValuesWinOverRegisteredOnesAndWrongTypesFallBack)
{
    auto& defaults = UserDefaults::standard();
    defaults.registerDefaults({{"flag", true}, {"count", 7}, {"name", QStringLiteral("Glass")}});
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_EQ(defaults.integerForKey("count"), 7);
    defaults.setBool("flag", false);
    EXPECT_FALSE(defaults.boolForKey("flag"));

    // The stored text can't serve as an integer, so the read passes over it to the registered 7;
    // it doesn't become 0.
    defaults.setString("count", QStringLiteral("not a number"));
    defaults.setInteger("name", 3);
    EXPECT_EQ(defaults.integerForKey("count"), 7);
    EXPECT_EQ(defaults.stringForKey("name"), QStringLiteral("Glass"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_TRUE(defaults.stringForKey("missing").isNull());

    defaults.removeObject("flag");
    EXPECT_TRUE(defaults.boolForKey("flag"));
    EXPECT_FALSE(defaults.hasStoredValue("flag"));
}

TEST_F(UserDefaultsTest, DamagedFilesAreKeptAsideAndTheDefaultsServe)
{
    const QByteArray damaged[] = {
        QByteArray(),                              // empty
        QByteArray("{\"copyLinkType\": 3, \"a\""), // truncated
        QByteArray("[1, 2, 3]"),                   // not an object
        QByteArray("{\"when\": {\"$date\": \"yesterday\"}}"),
        QByteArray("{\"blob\": {\"$data\": \"***\"}}"),
        QByteArray("{\"nothing\": null}"),
    };
    for (const QByteArray& bytes : damaged) {
        // Without the wipe, copies from earlier rounds would add up and the count of one below
        // would fail.
        TestEnvironment::wipeFolders();
        UserDefaults::resetStandard();
        writeFile(bytes);
        auto& defaults = UserDefaults::standard();
        defaults.registerDefaults({{"copyLinkType", 0}});
        EXPECT_TRUE(defaults.loadedDamagedFile()) << bytes.constData();
        // The truncated file begins with a readable 3, yet nothing of it is used: the registered 0
        // serves.
        EXPECT_EQ(defaults.integerForKey("copyLinkType"), 0);
        EXPECT_EQ(damagedCopies().size(), 1) << bytes.constData();
        EXPECT_FALSE(QFile::exists(path()));
        // The damaged copy keeps the bytes as they were.
        QFile aside(QFileInfo(path()).absolutePath() + QLatin1Char('/') + damagedCopies().value(0));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
    }
}

TEST_F(UserDefaultsTest, AMissingFileIsAFreshStart)
{
    auto& defaults = UserDefaults::standard();
    EXPECT_FALSE(defaults.loadedDamagedFile());
    EXPECT_TRUE(defaults.storedKeys().isEmpty());
    EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST_F(UserDefaultsTest, ChangesReachTheDiskWithoutAnExplicitWrite)
{
    UserDefaults::standard().setString("later", QStringLiteral("written"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(path()); }, 5000));
    // Dropping the instance makes the check below read what was written, not what is held in
    // memory.
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().stringForKey("later"), QStringLiteral("written"));
}
