// The pushed form of an in-app notice and the dates notices carry.
#include "foundation/DateFormatting.h"
#include "foundation/UserNotification.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// The result is a plain notice with no way to signal an error, so unusable values have to turn
// into empty texts or absent links.
TEST(NoticeFormsTest, PushedPayloadNeverFails)
{
    const UserNotification full =
        UserNotification::fromPushedPayload({{"id", "42"},
                                             {"title", "Heads up"},
                                             {"body", "Read me"},
                                             {"message_type", "critical"},
                                             {"action_link", "https://kivra.example/go"},
                                             {"object_link", "https://kivra.example/i/abc"},
                                             {"image_url", "https://kivra.example/p/w0-h400.png"},
                                             {"action_text", "Go"},
                                             {"created_at", "2026-01-01T10:00:00.000+0000"},
                                             {"viewed_at", "2026-01-02T10:00:00.000+0000"}});
    EXPECT_EQ(full.id, "42");
    EXPECT_EQ(full.title, "Heads up");
    EXPECT_EQ(full.body, "Read me");
    EXPECT_EQ(full.messageTypeIndex(), 5);
    EXPECT_EQ(full.action_link, QUrl("https://kivra.example/go"));
    EXPECT_EQ(full.object_link, QUrl("https://kivra.example/i/abc"));
    EXPECT_EQ(full.action_text, "Go");
    EXPECT_TRUE(full.isUnread()) << "a pushed notice is unread whatever it says";
    EXPECT_TRUE(full.createdDate().isValid());

    // Missing or unusable values: present empty texts, absent links.
    const UserNotification poor = UserNotification::fromPushedPayload({{"id", 42},
                                                                       {"body", QVariantList{}},
                                                                       {"title", QVariant()},
                                                                       {"action_link", ""},
                                                                       {"object_link", 7},
                                                                       {"image_url", "http://[broken"}});
    // The numeric id 42 is not converted to "42". A wrong type, an invalid value and a missing key
    // all end as a text that is empty but not null.
    for (const auto& text :
         {poor.id, poor.body, poor.message_type, *poor.title, *poor.action_text, *poor.created_at}) {
        EXPECT_TRUE(text.isEmpty());
        EXPECT_FALSE(text.isNull());
    }
    EXPECT_TRUE(poor.title.has_value());
    EXPECT_TRUE(poor.created_at.has_value()) << "present and empty: undated, but a paging key";
    // An empty text, a number and an address that does not parse each count as no link.
    EXPECT_FALSE(poor.action_link || poor.object_link || poor.image_url);
    EXPECT_FALSE(poor.createdDate().isValid());
    // An empty message type gives index 9, where "critical" gave 5 above.
    EXPECT_EQ(poor.messageTypeIndex(), 9);
}

TEST(NoticeFormsTest, DatesReadOnlyInTheServiceFormAndWrittenBackInIt)
{
    // The one accepted form has milliseconds and an offset of four digits without a colon. A "Z",
    // a colon in the offset or missing milliseconds is refused, and so is 30 February, which has
    // the right form but is no day.
    const struct
    {
        const char* text;
        bool reads;
    } rows[] = {
        {"2026-01-01T10:00:00.000+0000", true},
        {"2026-01-01T05:00:00.000-0500", true},
        {"2026-01-01T10:00:00.000Z", false},
        {"2026-01-01T10:00:00.000+00:00", false},
        {"2026-01-01T10:00:00+0000", false},
        {"2026-02-30T10:00:00.000+0000", false},
        {"yesterday", false},
        {"", false},
    };
    for (const auto& row : rows) {
        UserNotification notice;
        notice.created_at = QString::fromLatin1(row.text);
        EXPECT_EQ(notice.createdDate().isValid(), row.reads) << row.text;
    }
    UserNotification a;
    a.created_at = "2026-01-01T10:00:00.000+0000";
    UserNotification b;
    b.created_at = "2026-01-01T05:00:00.000-0500";
    // 05:00 at five hours behind UTC is 10:00 UTC; dates compare by moment, not by their written
    // offset.
    EXPECT_EQ(a.createdDate(), b.createdDate()) << "the same moment";

    // Written in the date's own offset; reads back as the same moment.
    const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7, 89), QTimeZone(-(3 * 3600 + 1800)));
    // The offset is -12600 seconds, written as -0330, and 89 milliseconds are padded to 089.
    EXPECT_EQ(DateFormatting::ageTimestampFromDate(moment), "2026-03-04T05:06:07.089-0330");
    // 05:06:07 plus three and a half hours is 08:36:07 in UTC.
    EXPECT_EQ(DateFormatting::ageTimestampFromDate(moment.toUTC()), "2026-03-04T08:36:07.089+0000");
    // An invalid date gives a null text, not a made-up time.
    EXPECT_TRUE(DateFormatting::ageTimestampFromDate(QDateTime()).isNull());
    const QString now = UserNotification::timestampNow();
    const QDateTime back = DateFormatting::dateFromAgeTimestamp(now);
    ASSERT_TRUE(back.isValid()) << now.toStdString();
    // The clock is read a second time here, so the two moments may differ a little; five seconds
    // leaves room for a slow machine.
    EXPECT_LT(std::abs(back.msecsTo(QDateTime::currentDateTimeUtc())), 5000);
}
