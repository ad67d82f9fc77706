// The security form as the service sends it, including forms that are
// malformed, and the password alphabet and spread.
#include "dropsui/security/RetentionPeriodText.h"
#include "dropsui/security/SecurePasswordGenerator.h"
#include "dropsui/security/VeskDropSecuritySettings.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Text that does not parse gives a null document, which becomes an empty map, so a typo in a
// literal behaves like the form {} instead of failing here.
QVariantMap form(const char* json)
{
    return QJsonDocument::fromJson(json).toVariant().toMap();
}
} // namespace

TEST(SecurityFormModelTest, FormsWellAndBadlyShaped)
{
    const struct
    {
        const char* json;
        std::optional<QString> current;
        QStringList optionNames;
        std::optional<QStringList> users;
    } cases[] = {
        {R"({"current_option":"","options":[{"name":"un","label":"Anyone with the link","type":"checkbox"},
            {"name":"pw","label":"Password","type":"password"},{"name":"su","type":"email"}],"users":["a@x.test"]})",
         QString("un"),
         {"un", "pw", "su"},
         QStringList{"a@x.test"}},
        {R"({"current_option":"pw"})", QString("pw"), {}, std::nullopt},
        {R"({})", std::nullopt, {}, std::nullopt},
        {R"({"current_option":7,"options":"un","users":[1,"a@x.test"]})", std::nullopt, {}, std::nullopt},
        {R"({"options":[{"name":"zz","type":"slider"},"text",{"label":"No name"}],"users":"a@x.test"})",
         std::nullopt,
         {"zz", ""},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto settings = VeskDropSecuritySettings::initWithJSONDictionary(form(c.json));
        EXPECT_EQ(settings->currentOption(), c.current);
        QStringList names;
        for (const auto& option : settings->options())
            names << option->name().value_or(QString());
        EXPECT_EQ(names, c.optionNames);
        EXPECT_EQ(settings->users(), c.users);
    }
}

TEST(SecurityFormModelTest, OptionDictionaryRoundTripLeavesAbsentKeysOut)
{
    const QVariantMap full = form(R"({"name":"pw","label":"Password","type":"password"})");
    EXPECT_EQ(VeskDropSecurityOption::initWithJSONDictionary(full)->jsonDictionary(), full);
    const QVariantMap partial = form(R"({"name":"un","type":"checkbox"})");
    const auto option = VeskDropSecurityOption::initWithJSONDictionary(partial);
    // A missing label is no value rather than an empty text. That is what lets the dictionary
    // written back leave the key out and equal its input.
    EXPECT_FALSE(option->label().has_value());
    EXPECT_EQ(option->jsonDictionary(), partial);
}

TEST(SecurityFormModelTest, PasswordsUseTheWholeAlphabetEvenly)
{
    const QString& alphabet = SecurePasswordGenerator::alphabet();
    ASSERT_EQ(alphabet.size(), 88);
    // 88 characters times 500 gives 44000 draws, so a fair source yields about 500 of each, the
    // expected count used below.
    constexpr int Draws = 88 * 500;
    QHash<QChar, int> counts;
    const auto text = SecurePasswordGenerator::generate(Draws);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), Draws);
    for (const QChar c : *text)
        ++counts[c];
    EXPECT_EQ(counts.size(), 88) << "every character appears";
    // Chi-square with 87 degrees of freedom: far below 160 for a fair source
    // (p < 1e-5 above it); a modulo bias towards the low characters, or a
    // character left out, lands far above.
    double chi = 0;
    // This walks the alphabet and not the hash, so a character that was never drawn is counted as
    // 0. It then adds 500 * 500 / 500 = 500, which alone exceeds the limit.
    for (const QChar c : alphabet) {
        const double d = counts.value(c) - 500.0;
        chi += d * d / 500.0;
    }
    EXPECT_LT(chi, 160.0);
    // Length zero is a valid request that gives an empty text.
    EXPECT_EQ(SecurePasswordGenerator::generate(0), QString());
}

TEST(SecurityFormModelTest, RetentionPeriodsInWordsWithoutSeconds)
{
    // The products are computed as int before they widen to qint64. The largest, 3 * 365 * 86400 =
    // 94608000, still fits.
    const struct
    {
        qint64 seconds;
        const char* words;
    } cases[] = {
        {20, "less than a minute"},
        {3600, "about 1 hour"},
        {86400, "1 day"},
        {5 * 86400, "5 days"},
        {30 * 86400, "about 1 month"},
        {90 * 86400, "3 months"},
        {365 * 86400, "about 1 year"},
        {3 * 365 * 86400, "over 3 years"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RetentionPeriodText::fromSeconds(c.seconds), QString::fromUtf8(c.words)) << c.seconds;
}
