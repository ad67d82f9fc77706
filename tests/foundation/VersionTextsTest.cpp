/*
 * Checks the texts that describe the build, the operating system and the server environment. A
 * test first installs its inputs, as overridden build values, an os-release file in a temporary
 * folder or the baseurl preference, and then reads the results. A missing build value stays null
 * in the single getters but appears as (null) inside a composed text.
 */
#include "foundation/URLs.h"
#include "foundation/VeskConstants.h"
#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <optional>

namespace {
const QString kShort = QStringLiteral("CFBundleShortVersionString");
const QString kBuild = QStringLiteral("CFBundleVersion");

// An information value to install, or none to simulate a build without it.
void setInfo(const QString& key, const std::optional<QString>& value)
{
    // An invalid QVariant stands for an absent key. Overrides last until they are replaced, so a
    // test that changes one key keeps the other.
    BuildInfo::overrideInfoValue(key, value ? QVariant(*value) : QVariant());
}
} // namespace

class VersionTextsTest : public KivraTest
{
protected:
    // Made after the base fixture has emptied the temporary folders.
    void SetUp() override
    {
        KivraTest::SetUp();
        m_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_folder->isValid());
    }

    // Writes the same file again on each call, so a path returned earlier then leads to the new
    // contents. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    // Leaving the function closes the file, so the caller reads it complete.
    QString writeOsRelease(const QByteArray& contents)
    {
        const QString path = m_folder->filePath(QStringLiteral("os-release"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
};

TEST_F(VersionTextsTest, VersionTextsWriteMissingValuesAsNull)
{
    struct Case
    {
        std::optional<QString> shortVersion;
        std::optional<QString> build;
        QString versionString;
        QString applicationVersion;
    };
    // A missing build number gives doubled brackets, because (null) is put inside the brackets of
    // the pattern.
    const Case cases[] = {
        {"7.1.0", "1", "7.1.0 [Direct] (1)", "7.1.0 Direct (1)"},
        {std::nullopt, "1", "(null) [Direct] (1)", "(null) Direct (1)"},
        {"7.1.0", std::nullopt, "7.1.0 [Direct] ((null))", "7.1.0 Direct ((null))"},
        {std::nullopt, std::nullopt, "(null) [Direct] ((null))", "(null) Direct ((null))"},
        // Placeholders inside a value are not expanded a second time.
        {"%2", "%1", "%2 [Direct] (%1)", "%2 Direct (%1)"},
    };
    for (const Case& c : cases) {
        setInfo(kShort, c.shortVersion);
        setInfo(kBuild, c.build);
        EXPECT_EQ(VeskConstants::applicationVersionString(), c.versionString);
        EXPECT_EQ(URLs::applicationVersion(), c.applicationVersion);
        EXPECT_EQ(URLs::applicationShortVersion().isNull(), !c.shortVersion.has_value());
    }
}

TEST_F(VersionTextsTest, InformationValuesAreNullWhenTheBuildLacksThem)
{
    BuildInfo::overrideInfoValue(QStringLiteral("VeskEnvironment"), QStringLiteral("staging"));
    BuildInfo::overrideInfoValue(QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.kivra"));
    EXPECT_EQ(VeskConstants::applicationEnvironment(), "staging");
    EXPECT_EQ(VeskConstants::applicationBundleString(), "com.example.kivra");

    for (const char* key :
         {"VeskEnvironment", "CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion"})
        BuildInfo::overrideInfoValue(QString::fromLatin1(key), QVariant());
    // Comparing with an empty text would not do here, as QString treats null and empty as equal.
    EXPECT_TRUE(VeskConstants::applicationEnvironment().isNull());
    EXPECT_TRUE(VeskConstants::applicationBundleString().isNull());
    EXPECT_TRUE(VeskConstants::applicationShortBundleString().isNull());
    EXPECT_TRUE(VeskConstants::applicationBuildString().isNull());
}

TEST_F(VersionTextsTest, UserAgentCarriesVersionAndOperatingSystemVersion)
{
    setInfo(kShort, QStringLiteral("7.1.0"));
    setInfo(kBuild, QStringLiteral("1234"));
    // All three lines contain 12, but only VERSION_ID gives the bare number; reading VERSION would
    // add the code name.
    const QString path = writeOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                        "VERSION=\"12 (bookworm)\"\n"
                                        "VERSION_ID=\"12\"\n");
    EXPECT_EQ(URLs::userAgent(path), "Orvane/7.1.0 Direct (1234) (Mac OS X 12)");

    setInfo(kShort, std::nullopt);
    EXPECT_EQ(URLs::userAgent(path), "Orvane/(null) Direct (1234) (Mac OS X 12)");
}

TEST_F(VersionTextsTest, OperatingSystemVersionReadsVersionIdInEveryQuotingStyle)
{
    // In the fourth row the file holds a backslash before the inner quote; the backslash goes away
    // together with the outer quotes, and the inner quote stays. Blanks around the line are
    // dropped too.
    const std::pair<QByteArray, QString> cases[] = {
        {"VERSION_ID=\"12\"\n", "12"},   {"# comment\nID=ubuntu\nVERSION_ID=22.04\n", "22.04"},
        {"VERSION_ID='3.19'\n", "3.19"}, {"VERSION_ID=\"1\\\"2\"\n", "1\"2"},
        {"  VERSION_ID=40  \n", "40"},
    };
    for (const auto& [contents, expected] : cases)
        EXPECT_EQ(URLs::operatingSystemVersion(writeOsRelease(contents)), expected) << contents.constData();
}

TEST_F(VersionTextsTest, OperatingSystemVersionFallsBackWhenTheFileHasNoVersion)
{
    // What Qt reports itself; "unknown" means the version is not known at all.
    const QString product = QSysInfo::productVersion();
    const QString fallback = product == QLatin1String("unknown") ? QString() : product;

    // VERSION_CODENAME starts like the wanted key and must not be taken for it.
    const QString noVersion = writeOsRelease("ID=debian\nVERSION_CODENAME=trixie\n");
    const QString missing = m_folder->filePath(QStringLiteral("no-such-file"));
    for (const QString& path : {noVersion, missing}) {
        EXPECT_EQ(URLs::operatingSystemVersion(path), fallback);
        EXPECT_EQ(URLs::operatingSystemVersion(path).isNull(), fallback.isNull());
        // Only the end is compared, because this test installs no version or build.
        EXPECT_TRUE(URLs::userAgent(path).endsWith(
            QStringLiteral("(Mac OS X %1)").arg(fallback.isNull() ? QStringLiteral("(null)") : fallback)));
    }
}

TEST_F(VersionTextsTest, EnvironmentIsStagingExactlyWhenTheBaseAddressSaysSo)
{
    // The word is found in the host or the path, but only in lower case.
    const std::pair<std::optional<QString>, bool> cases[] = {
        {std::nullopt, false},
        {"https://orvane.example.com", false},
        {"https://staging.orvane.example.com", true},
        {"https://api.example.com/staging/v5", true},
        {"https://STAGING.orvane.example.com", false},
    };
    for (const auto& [baseurl, staging] : cases) {
        if (baseurl)
            UserDefaults::standard().setString(QStringLiteral("baseurl"), *baseurl);
        else
            UserDefaults::standard().removeObject(QStringLiteral("baseurl"));
        const QString label = baseurl.value_or(QStringLiteral("<unset>"));
        EXPECT_EQ(URLs::env(), staging ? QStringLiteral("&env=staging") : QString()) << label.toStdString();
        EXPECT_EQ(URLs::envName(), staging ? QStringLiteral("staging") : QString()) << label.toStdString();
        // The comparison above cannot tell null from empty, so this line adds that env answers an
        // empty text and not a null one.
        EXPECT_FALSE(URLs::env().isNull());
    }
}
