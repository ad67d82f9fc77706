/*
 * Decodes small pieces of JSON into Security records and checks the possible outcomes: a field
 * with a value, a field left absent, or a whole record refused with the place of the failure. Two
 * helpers build the JSON object and hand it to Security::decode, which reports failures through
 * the JSONDecoding state. The refusal tables take a new state for each case, so a failure read
 * there belongs to that case alone.
 */
#include "drops/DropsFixtures.h"
#include "drops/Security.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace {
// Decodes {"expires_after_views": <json>} as the privacy record of a drop.
std::optional<Security> decodeSecurity(const QByteArray& json, JSONDecoding& state)
{
    // Text that does not parse gives a null document, whose object() is empty. The check below
    // does not stop the test, so its message is what tells a mistyped case from a decoding
    // failure.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    EXPECT_TRUE(document.isObject()) << json.toStdString();
    return Security::decode(document.object(), state, QStringLiteral("security"));
}

std::optional<Security> decodeViews(const QByteArray& value, JSONDecoding& state)
{
    // The value is pasted in as raw JSON, so a text must bring its own quotes: 5 arrives as a
    // number, "5" with quotes as a text.
    return decodeSecurity("{\"expires_after_views\": " + value + "}", state);
}
} // namespace

TEST(ExpiresAfterViewsTest, NumbersAndDecimalTextsGiveTheViewLimit)
{
    // A double cannot hold 9223372036854775807 and would round it up to 9223372036854775808, past
    // the range. The unquoted case passes only if the number stays an integer from the parser
    // onwards.
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    const std::pair<QByteArray, qint64> cases[] = {
        {"5", 5},
        {"5.0", 5},
        {"0", 0},
        {"-2", -2},
        {"\"5\"", 5},
        {"\"+5\"", 5},
        {"\"-3\"", -3},
        {"\"007\"", 7},
        {"9223372036854775807", max},
        {"\"9223372036854775807\"", max},
        {"\"-9223372036854775808\"", min},
    };
    for (const auto& [json, expected] : cases) {
        JSONDecoding state;
        const auto security = decodeViews(json, state);
        ASSERT_TRUE(security) << json.toStdString() << ": " << state.description().toStdString();
        // There are three levels to look through: the record decoded, the key was present, and
        // intVal holds a number. Each outer level must be asserted before the next is read.
        ASSERT_TRUE(security->expires_after_views) << json.toStdString();
        EXPECT_EQ(security->expires_after_views->intVal, expected) << json.toStdString();
    }
}

TEST(ExpiresAfterViewsTest, OtherTextsGiveARecordWithoutALimit)
{
    // Unreadable text is not an error here: the field is present but intVal is empty. Spaces are
    // not trimmed, one sign at most is taken, and a value one past either end of the 64-bit range
    // is dropped, not clamped.
    const QByteArray cases[] = {
        "\"\"",
        "\"five\"",
        "\" 5\"",
        "\"5 \"",
        "\"5.0\"",
        "\"+\"",
        "\"-\"",
        "\"+-5\"",
        "\"0x10\"",
        "\"99999999999999999999\"",
        "\"9223372036854775808\"",
        "\"-9223372036854775809\"",
        "\"\\u0665\"", // an Arabic-Indic digit five
    };
    for (const QByteArray& json : cases) {
        JSONDecoding state;
        const auto security = decodeViews(json, state);
        ASSERT_TRUE(security) << json.toStdString() << ": " << state.description().toStdString();
        ASSERT_TRUE(security->expires_after_views) << json.toStdString();
        EXPECT_FALSE(security->expires_after_views->intVal) << json.toStdString();
    }
}

TEST(ExpiresAfterViewsTest, NullLeavesTheRecordAbsent)
{
    // Null acts like a missing key: decoding succeeds and the field itself is absent, whereas an
    // unreadable text leaves it present with an empty intVal.
    JSONDecoding state;
    const auto security = decodeViews("null", state);
    ASSERT_TRUE(security);
    EXPECT_FALSE(security->expires_after_views);
}

TEST(ExpiresAfterViewsTest, OtherKindsFailWithItsOwnTypeMismatch)
{
    // A number must be whole and fit 64 bits: 5.0 passes above, while 2.5 and 1e20 fail. An object
    // is refused even when it has an intVal key.
    const QByteArray cases[] = {"true", "false", "2.5", "-0.5", "1e20", "[]", "[5]", "{}", "{\"intVal\": 5}"};
    for (const QByteArray& json : cases) {
        JSONDecoding state;
        EXPECT_FALSE(decodeViews(json, state)) << json.toStdString();
        EXPECT_EQ(state.failure(), JSONDecoding::Failure::TypeMismatch) << json.toStdString();
        EXPECT_EQ(
            state.description(),
            QStringLiteral("typeMismatch security.expires_after_views: Wrong type for ExpiresAfterViews"))
            << json.toStdString();
    }
}

TEST(ExpiresAfterViewsTest, EncodingKeepsARecordWithoutALimitPresent)
{
    for (const QByteArray& json : {QByteArray("7"), QByteArray("\"seven\"")}) {
        JSONDecoding state;
        const auto first = decodeViews(json, state);
        ASSERT_TRUE(first);
        // If encode() dropped the field when intVal is empty, "seven" would come back as absent.
        // The last check compares optionals: 7 with 7, then empty with empty.
        const auto again = Security::decode(first->encode(), state, QStringLiteral("security"));
        ASSERT_TRUE(again && again->expires_after_views) << json.toStdString();
        EXPECT_EQ(again->expires_after_views->intVal, first->expires_after_views->intVal);
    }
}

TEST(SecurityDecodingTest, AnEmptyObjectHasEveryFieldAbsent)
{
    JSONDecoding state;
    // The one key is not a field of the record, so this also shows that unknown keys neither fail
    // the decoding nor reappear in encode().
    const auto security = decodeSecurity("{\"unknown\": 1}", state);
    ASSERT_TRUE(security);
    EXPECT_FALSE(security->password);
    EXPECT_FALSE(security->sharing);
    EXPECT_FALSE(security->expires);
    EXPECT_FALSE(security->expires_after_views);
    EXPECT_FALSE(security->expires_at);
    EXPECT_FALSE(security->specific_users);
    EXPECT_TRUE(security->encode().isEmpty());
}

TEST(SecurityDecodingTest, AllFieldsDecode)
{
    JSONDecoding state;
    const auto security = decodeSecurity(R"({"password": "s3cret", "sharing": "pw", "expires": "date",
        "expires_after_views": 3, "expires_at": "2024-05-01T10:20:30Z",
        "specific_users": ["anna@example.com", "bob@example.com"]})",
                                         state);
    ASSERT_TRUE(security) << state.description().toStdString();
    EXPECT_EQ(security->password, QStringLiteral("s3cret"));
    EXPECT_EQ(security->sharing, QStringLiteral("pw"));
    EXPECT_EQ(security->expires, QStringLiteral("date"));
    EXPECT_EQ(security->expires_after_views->intVal, 3);
    EXPECT_EQ(security->expires_at, QStringLiteral("2024-05-01T10:20:30Z"));
    EXPECT_EQ(security->specific_users, QStringList({"anna@example.com", "bob@example.com"}));
}

TEST(SecurityDecodingTest, APresentValueOfTheWrongKindFailsTheRecord)
{
    // Indexes in a path count from 0, so the 5 after the first address is reported at [1]. A time
    // given as a number is refused, because expires_at is kept as text.
    const std::pair<QByteArray, std::string> cases[] = {
        {R"({"specific_users": ["anna@example.com", 5]})", "typeMismatch security.specific_users[1]"},
        {R"({"specific_users": "anna@example.com"})", "typeMismatch security.specific_users"},
        {R"({"password": 1234})", "typeMismatch security.password"},
        {R"({"sharing": true})", "typeMismatch security.sharing"},
        {R"({"expires_at": 1714558830})", "typeMismatch security.expires_at"},
    };
    for (const auto& [json, where] : cases) {
        JSONDecoding state;
        EXPECT_FALSE(decodeSecurity(json, state)) << json.toStdString();
        EXPECT_EQ(DropsFixtures::failureAt(state), where) << json.toStdString();
    }
    JSONDecoding state;
    // With no object to look into, the path is just the name passed to decode.
    EXPECT_FALSE(Security::decode(QJsonValue(QStringLiteral("pw")), state, QStringLiteral("security")));
    EXPECT_EQ(DropsFixtures::failureAt(state), "typeMismatch security");
}
