// Decoding of the account, notice, achievement and request-link records, and
// the account dictionary built from a session.
#include "foundation/UserNotification.h"
#include "service/Achievements.h"
#include "service/AchievementsV5.h"
#include "service/RequestContentDefaults.h"
#include "service/RequestVideo.h"
#include "service/SessionData.h"
#include "service/VSKAPIv5.h"
#include "service/VSKPlan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {
// QJsonDocument holds an array or an object at its top level, so the kind has to be picked here.
// Any other value, such as a bare number, falls to toObject(), which yields an empty object, and
// the text becomes {}.
QByteArray json(const QJsonValue& value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson()
                           : QJsonDocument(value.toObject()).toJson();
}

// The plan name is the plan code in upper case, so "business" comes with "BUSINESS" and a check
// can tell which of the two fields was read. The storage figure is 2 to the power 31, one more
// than a signed 32-bit integer holds, hence the LL suffix and the 64-bit comparison where it is
// checked.
QJsonObject organization(const QString& hashid, const QString& planCode, qint64 videoLength, qint64 gifLength)
{
    return QJsonObject{{"id", 9001},
                       {"hashid", hashid},
                       {"plan_name", planCode.toUpper()},
                       {"plan_code", planCode},
                       {"owner_id", 101},
                       {"limits", QJsonObject{{"daily_uploads", 25},
                                              {"gif_length", gifLength},
                                              {"max_upload_size", 104857600},
                                              {"max_video_length", videoLength},
                                              {"monthly_uploads", 250},
                                              {"storage", 2147483648LL}}}};
}

// A complete answer that decodes as it stands; the tests derive their variants from it by changing
// one or two keys. Its own limits (300 and 15) and plan ("Free") differ from those of its single
// organisation (14400, 120, "BUSINESS"), so a result shows which of the two it came from. Keep
// them different when editing. The key specific_users is left out here.
QJsonObject session()
{
    return QJsonObject{{"jwt", "token-1"},
                       {"gif_recording_limit", 15},
                       {"recording_limit", 300},
                       {"last_accessed_org_hashid", "team-a"},
                       {"confirmed", true},
                       {"dashboard_url", "http://127.0.0.1:9/dashboard"},
                       {"email", "dev101@example.test"},
                       {"plan_name", "Free"},
                       {"id", 101},
                       {"organizations", QJsonArray{organization("team-a", "business", 14400, 120)}}};
}

// Sets the value at a dotted path ("organizations.0.limits"), removing the key
// when the value is undefined.
QJsonValue edited(QJsonValue value, const QStringList& path, const QJsonValue& replacement)
{
    // End of the recursion: once the path is used up, the replacement stands in for whatever was
    // found there.
    if (path.isEmpty())
        return replacement;
    // The first segment is handled at this level and the rest is handed down. For
    // "organizations.0.limits.storage" the calls go through the session object, the array, element
    // 0 and the limits object, and each level returns a changed copy for its parent to store.
    const QStringList rest = path.mid(1);
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        // Inside an array the segment is read as a position. It must name an existing element,
        // because QJsonArray's operator[] does not grow the array, and text that is no number
        // turns into 0.
        const int index = path.first().toInt();
        array[index] = edited(array.at(index), rest, replacement);
        return array;
    }
    // A value that is not an object becomes an empty one here, so parents absent from the path are
    // created on the way down.
    QJsonObject object = value.toObject();
    // Removal happens just at the last segment. Higher up an undefined replacement must still
    // travel down, or the whole parent would be dropped instead of the one key.
    if (rest.isEmpty() && replacement.isUndefined())
        object.remove(path.first());
    else
        object[path.first()] = edited(object.value(path.first()), rest, replacement);
    return object;
}

// The argument is left unchanged and a new object returned, so calls can be nested to make several
// edits. A key that itself contains a dot cannot be reached this way.
QJsonObject with(const QJsonObject& object, const QString& dotted, const QJsonValue& value)
{
    return edited(object, dotted.split(QLatin1Char('.')), value).toObject();
}
} // namespace

TEST(AccountRecordsTest, SessionDecodesEveryField)
{
    // Adds the key that session() lacks, so the optional list is covered as well.
    QJsonObject answer = with(session(), "specific_users", QJsonArray{"a@example.test"});
    // A key the decoder does not know must not make the answer fail.
    answer.insert("unknown_key", "ignored");
    QString problem;
    const auto decoded = SessionData::decode(json(answer), &problem);
    // A fatal check, since the lines below dereference the result. The problem text is printed to
    // show which field stopped the decoding.
    ASSERT_TRUE(decoded) << problem.toStdString();
    EXPECT_EQ(decoded->jwt, "token-1");
    EXPECT_EQ(decoded->gif_recording_limit, 15);
    EXPECT_EQ(decoded->recording_limit, 300);
    EXPECT_EQ(decoded->last_accessed_org_hashid, "team-a");
    EXPECT_TRUE(decoded->confirmed);
    EXPECT_EQ(decoded->dashboard_url, QUrl("http://127.0.0.1:9/dashboard"));
    EXPECT_EQ(decoded->email, "dev101@example.test");
    EXPECT_EQ(decoded->plan_name, "Free");
    EXPECT_EQ(decoded->id, 101);
    EXPECT_EQ(decoded->specific_users, QStringList{"a@example.test"});
    // Must stop the test when the count is wrong, as first() on an empty list is invalid.
    ASSERT_EQ(decoded->organizations.size(), 1);
    const Organization& org = decoded->organizations.first();
    EXPECT_EQ(org.id, 9001);
    EXPECT_EQ(org.hashid, "team-a");
    EXPECT_EQ(org.plan_code, "business");
    EXPECT_EQ(org.owner_id, 101);
    EXPECT_EQ(org.limits.max_video_length, 14400);
    EXPECT_EQ(org.limits.gif_length, 120);
    // This value would not survive being stored in a signed 32-bit field.
    EXPECT_EQ(org.limits.storage, 2147483648LL);
}

TEST(AccountRecordsTest, SessionAnswersThatDecodeOrFail)
{
    // Each failing row expects a kind of failure followed by the path to the field, with array
    // positions in brackets. An absent key gives keyNotFound, a null gives valueNotFound, a value
    // of another JSON type gives typeMismatch, and one of the right type that cannot be used, such
    // as 12.5 for a whole number or an empty address, gives dataCorrupted. For
    // last_accessed_org_hashid and specific_users a null is accepted.
    const struct
    {
        const char* name;
        QJsonObject answer;
        const char* failure; // start of the problem text, or nullptr when the answer decodes
    } rows[] = {
        {"hashid missing", with(session(), "last_accessed_org_hashid", QJsonValue::Undefined), nullptr},
        {"hashid null", with(session(), "last_accessed_org_hashid", QJsonValue::Null), nullptr},
        {"specific_users null", with(session(), "specific_users", QJsonValue::Null), nullptr},
        {"no organisations", with(session(), "organizations", QJsonArray{}), nullptr},
        {"storage missing", with(session(), "organizations.0.limits.storage", QJsonValue::Undefined),
         "keyNotFound organizations[0].limits.storage"},
        {"owner_id missing", with(session(), "organizations.0.owner_id", QJsonValue::Undefined),
         "keyNotFound organizations[0].owner_id"},
        {"daily_uploads null", with(session(), "organizations.0.limits.daily_uploads", QJsonValue::Null),
         "valueNotFound organizations[0].limits.daily_uploads"},
        {"confirmed as 1", with(session(), "confirmed", 1), "typeMismatch confirmed"},
        {"confirmed as text", with(session(), "confirmed", "true"), "typeMismatch confirmed"},
        {"dashboard no address", with(session(), "dashboard_url", "not an address"),
         "dataCorrupted dashboard_url"},
        {"dashboard empty", with(session(), "dashboard_url", ""), "dataCorrupted dashboard_url"},
        {"recording 12.5", with(session(), "recording_limit", 12.5), "dataCorrupted recording_limit"},
        {"id as text", with(session(), "id", "101"), "typeMismatch id"},
        {"jwt missing", with(session(), "jwt", QJsonValue::Undefined), "keyNotFound jwt"},
        {"organisation not an object", with(session(), "organizations", QJsonArray{1}),
         "typeMismatch organizations[0]"},
        {"specific user not text", with(session(), "specific_users", QJsonArray{7}),
         "typeMismatch specific_users[0]"},
        // The first failing field in declaration order is the one reported.
        {"two failures", with(with(session(), "email", 1), "gif_recording_limit", "x"),
         "typeMismatch gif_recording_limit"},
    };
    for (const auto& row : rows) {
        // Declared inside the loop so that text from an earlier row cannot satisfy a later one.
        QString problem;
        const auto decoded = SessionData::decode(json(row.answer), &problem);
        if (!row.failure) {
            EXPECT_TRUE(decoded) << row.name << ": " << problem.toStdString();
            continue;
        }
        EXPECT_FALSE(decoded) << row.name;
        // Compares just the beginning, which leaves the decoder free to append details after the
        // path.
        EXPECT_TRUE(problem.startsWith(QLatin1String(row.failure)))
            << row.name << ": " << problem.toStdString();
    }
    // Bodies that are not a session at all: no bytes, an object cut off before its closing brace,
    // and an array at the top level. They are decoded without the second argument, so the problem
    // pointer has to stay optional.
    for (const QByteArray& body : {QByteArray(), QByteArray("{\"jwt\": \"t\""), QByteArray("[]")})
        EXPECT_FALSE(SessionData::decode(body)) << body.constData();
}

TEST(AccountRecordsTest, AccountDictionaryTakesTheLastUsedOrganisation)
{
    // Two organisations share a hashid but differ in plan and limits. The expected 14400 and 120
    // belong to the second, so a search that stops at the first match would give 3600 and 60 and
    // fail.
    const QJsonArray twoSame{organization("team-a", "pro", 3600, 60),
                             organization("team-a", "business", 14400, 120)};
    // When an organisation's hashid equals the last used one exactly, its limits and plan go into
    // the dictionary. Otherwise the session's own 300, 15 and "Free" are used and there is no plan
    // code. "Team-A" does not match "team-a", because letter case counts.
    const struct
    {
        const char* name;
        QJsonObject answer;
        qint64 recording;
        qint64 gif;
        const char* planName;
        const char* planCode; // nullptr: no "plan_code"
    } rows[] = {
        {"match", session(), 14400, 120, "BUSINESS", "business"},
        {"no match", with(session(), "last_accessed_org_hashid", "team-b"), 300, 15, "Free", nullptr},
        {"letter case differs", with(session(), "last_accessed_org_hashid", "Team-A"), 300, 15, "Free",
         nullptr},
        {"no hashid", with(session(), "last_accessed_org_hashid", QJsonValue::Null), 300, 15, "Free",
         nullptr},
        {"two matches: the later wins", with(session(), "organizations", twoSame), 14400, 120, "BUSINESS",
         "business"},
    };
    for (const auto& row : rows) {
        const auto decoded = SessionData::decode(json(row.answer));
        ASSERT_TRUE(decoded) << row.name;
        const QVariantMap account = decoded->accountDictionary();
        EXPECT_EQ(account.value("recording").toLongLong(), row.recording) << row.name;
        EXPECT_EQ(account.value("gif").toLongLong(), row.gif) << row.name;
        EXPECT_EQ(account.value("plan_name").toString(), QLatin1String(row.planName)) << row.name;
        // Tests for the key itself, because value() on an absent key would give an empty text and
        // hide the difference between no code and an empty one.
        EXPECT_EQ(account.contains("plan_code"), row.planCode != nullptr) << row.name;
        if (row.planCode) {
            EXPECT_EQ(account.value("plan_code").toString(), QLatin1String(row.planCode)) << row.name;
        }
        EXPECT_EQ(account.value("jwt").toString(), "token-1") << row.name;
        EXPECT_EQ(account.value("dashboard").toString(), "http://127.0.0.1:9/dashboard") << row.name;
        // The stored type is checked rather than toBool(), which would also accept a number or a
        // text that converts to true.
        EXPECT_EQ(account.value("confirmed").typeId(), QMetaType::Bool) << row.name;
        EXPECT_EQ(account.value("id").toLongLong(), 101) << row.name;
        EXPECT_EQ(account.value("email").toString(), "dev101@example.test") << row.name;
        // Eight keys are present in each case: recording, gif, plan_name, jwt, dashboard,
        // confirmed, id and email. The plan code makes nine. Adding a key to the dictionary means
        // changing this count.
        EXPECT_EQ(account.size(), row.planCode ? 9 : 8) << row.name;
    }
}

namespace {
// There is no viewed_at key, so a notice made here counts as unread until a test adds one. The
// null object_link covers an optional address without a value.
QJsonObject notice(const QString& id)
{
    return QJsonObject{{"id", id},
                       {"title", "Welcome"},
                       {"body", "Hello"},
                       {"message_type", "info"},
                       {"action_link", "https://kivra.example/a"},
                       {"action_text", "Open"},
                       {"object_link", QJsonValue::Null},
                       {"image_url", "https://kivra.example/i.png"},
                       {"created_at", "2024-01-01T10:00:00.000+0000"}};
}
} // namespace

TEST(AccountRecordsTest, NoticesDecodeInOrderOrFailAsAPage)
{
    QString problem;
    // The second notice carries an empty viewed_at, while the first has none, so one page covers
    // both states as well as the order.
    const auto page = UserNotification::decodeList(
        json(QJsonArray{notice("n1"), with(notice("n2"), "viewed_at", "")}), &problem);
    ASSERT_TRUE(page) << problem.toStdString();
    ASSERT_EQ(page->size(), 2);
    const UserNotification& first = page->at(0);
    EXPECT_EQ(first.id, "n1");
    EXPECT_EQ(first.title, "Welcome");
    EXPECT_EQ(first.body, "Hello");
    EXPECT_EQ(first.message_type, "info");
    EXPECT_EQ(first.action_link, QUrl("https://kivra.example/a"));
    EXPECT_EQ(first.action_text, "Open");
    EXPECT_FALSE(first.object_link.has_value());
    EXPECT_EQ(first.image_url, QUrl("https://kivra.example/i.png"));
    EXPECT_EQ(first.created_at, "2024-01-01T10:00:00.000+0000");
    // Unread depends on whether viewed_at is present, not on its text.
    EXPECT_TRUE(first.isUnread());
    EXPECT_EQ(page->at(1).id, "n2");
    EXPECT_FALSE(page->at(1).isUnread()) << "an empty viewed_at still means viewed";

    // The faulty notice is placed after a good one, so the expected paths begin with [1], and a
    // single bad element must make the whole page fail rather than be skipped.
    const struct
    {
        const char* name;
        QJsonObject bad;
        const char* failure;
    } rows[] = {
        {"empty action_link", with(notice("x"), "action_link", ""), "dataCorrupted [1].action_link"},
        {"image_url no address", with(notice("x"), "image_url", "not an address"),
         "dataCorrupted [1].image_url"},
        {"body missing", with(notice("x"), "body", QJsonValue::Undefined), "keyNotFound [1].body"},
        {"id a number", with(notice("x"), "id", 42), "typeMismatch [1].id"},
        {"message_type null", with(notice("x"), "message_type", QJsonValue::Null),
         "valueNotFound [1].message_type"},
    };
    for (const auto& row : rows) {
        // The problem string is shared by the rows. Since each row expects a different beginning,
        // text left over from the row before would not pass.
        const auto failed = UserNotification::decodeList(json(QJsonArray{notice("ok"), row.bad}), &problem);
        EXPECT_FALSE(failed) << row.name;
        EXPECT_TRUE(problem.startsWith(QLatin1String(row.failure)))
            << row.name << ": " << problem.toStdString();
    }
    // An empty array is a valid page with no notices, which is distinct from a failed decode.
    const auto empty = UserNotification::decodeList("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    // The two decoders do not stand in for each other: a lone object is no page, and an array
    // holding one notice is no notice.
    EXPECT_FALSE(UserNotification::decodeList(json(notice("n1"))));
    EXPECT_FALSE(UserNotification::decode(json(QJsonArray{notice("n1")})));
    EXPECT_EQ(UserNotification::decode(json(notice("n9")))->id, "n9");
}

// The index depends on an exact match of the type text. "sticky", "Stick" and the empty text all
// give 9, so neither a longer word nor another letter case is taken for "stick", which is 8.
TEST(AccountRecordsTest, NoticeKinds)
{
    const struct
    {
        const char* type;
        int index;
    } rows[] = {{"ad", 0},      {"info", 1},     {"payment", 2},    {"warning", 3},
                {"upgrade", 4}, {"critical", 5}, {"collection", 6}, {"invite", 7},
                {"stick", 8},   {"sticky", 9},   {"Stick", 9},      {"", 9}};
    for (const auto& row : rows) {
        UserNotification notice;
        notice.message_type = QString::fromLatin1(row.type);
        EXPECT_EQ(notice.messageTypeIndex(), row.index) << row.type;
        // Of these types just index 8 is pinned, and this holds while the notice has no viewed_at.
        EXPECT_EQ(notice.isPinned(), row.index == 8) << row.type;
        // Even a null QString counts as a value once assigned, so the notice is now viewed and a
        // "stick" notice loses its pin.
        notice.viewed_at = QString();
        EXPECT_FALSE(notice.isPinned()) << row.type;
    }
}

TEST(AccountRecordsTest, Achievements)
{
    // The steps and the completed count sit two levels down, under beginner_level, while
    // disable_prize_steps stands at the top. The rows below are built by editing this object.
    const QJsonObject answer{
        {"meta_achievements",
         QJsonObject{
             {"beginner_level",
              QJsonObject{{"achievements", QJsonArray{"first_upload", "first_share"}}, {"completed", 2}}}}},
        {"disable_prize_steps", false}};
    const auto decoded = Achievements::decode(json(answer));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->list(), (QStringList{"first_upload", "first_share"}));
    EXPECT_EQ(decoded->completed(), 2);
    EXPECT_FALSE(decoded->disable());

    // Each row breaks one part of the valid answer, so every part named here is required. A 0 is
    // not accepted as false, and one step that is not text fails the whole answer.
    const struct
    {
        const char* name;
        QJsonObject answer;
    } failing[] = {
        {"no disable_prize_steps", with(answer, "disable_prize_steps", QJsonValue::Undefined)},
        {"no completed", with(answer, "meta_achievements.beginner_level.completed", QJsonValue::Undefined)},
        {"a step that is no text",
         with(answer, "meta_achievements.beginner_level.achievements", QJsonArray{1})},
        {"disable as 0", with(answer, "disable_prize_steps", 0)},
        {"no beginner_level", with(answer, "meta_achievements.beginner_level", QJsonValue::Undefined)},
    };
    for (const auto& row : failing)
        EXPECT_FALSE(Achievements::decode(json(row.answer))) << row.name;

    // The same facts one level deeper, under "data".
    const QJsonObject v5{
        {"data", QJsonObject{{"meta_achievements",
                              QJsonObject{{"beginner_level", QJsonObject{{"achievements", QJsonArray{}},
                                                                         {"completed", 0}}}}}}}};
    // An empty step list and a count of 0 are proper values, not failures. This shape also decodes
    // without disable_prize_steps, which the other decoder requires.
    const auto deeper = AchievementsV5::decode(json(v5));
    ASSERT_TRUE(deeper);
    EXPECT_TRUE(deeper->list().isEmpty());
    EXPECT_EQ(deeper->completed(), 0);
    // Each decoder must refuse the other's shape, so a caller has to pick the one that fits the
    // answer it asked for.
    EXPECT_FALSE(AchievementsV5::decode(json(answer)));
    EXPECT_FALSE(Achievements::decode(json(v5)));
}

TEST(AccountRecordsTest, RequestLinkAnswer)
{
    // The id and meta keys are not part of what the decoder keeps; they are here to show that they
    // disappear when the record is written back.
    const QJsonObject answer{
        {"data",
         QJsonObject{{"request_content",
                      QJsonObject{{"id", 5},
                                  {"links", QJsonObject{{"request_link", "https://kivra.example/r/abc"}}}}}}},
        {"meta", QJsonObject{}}};
    const auto decoded = RequestVideo::decode(json(answer));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->requestLink(), QUrl("https://kivra.example/r/abc"));
    // Writing back yields just the path down to the link. The inner edit takes out meta and the
    // outer one the id, which leaves the expected object.
    EXPECT_EQ(decoded->toJson(), with(with(answer, "meta", QJsonValue::Undefined), "data.request_content.id",
                                      QJsonValue::Undefined));

    const auto withoutLink = RequestVideo::decode(
        json(with(answer, "data.request_content.links.request_link", QJsonValue::Undefined)));
    ASSERT_TRUE(withoutLink) << "a missing link is no failure";
    EXPECT_FALSE(withoutLink->requestLink());
    // The links object must still be written, though empty. Were it dropped, value() would give an
    // undefined value, which does not equal an empty object.
    EXPECT_EQ(
        withoutLink->toJson().value("data").toObject().value("request_content").toObject().value("links"),
        QJsonObject{});
    // A null link is treated like an absent one: the answer decodes and has no link.
    const auto nullLink =
        RequestVideo::decode(json(with(answer, "data.request_content.links.request_link", QJsonValue::Null)));
    ASSERT_TRUE(nullLink);
    EXPECT_FALSE(nullLink->requestLink());

    const struct
    {
        const char* name;
        QJsonObject answer;
    } failing[] = {
        {"no links", with(answer, "data.request_content.links", QJsonValue::Undefined)},
        {"links not an object", with(answer, "data.request_content.links", "x")},
        {"no request_content", with(answer, "data.request_content", QJsonValue::Undefined)},
        {"no data", with(answer, "data", QJsonValue::Undefined)},
        {"link empty", with(answer, "data.request_content.links.request_link", "")},
        {"link no address", with(answer, "data.request_content.links.request_link", "http://[bad")},
    };
    for (const auto& row : failing)
        EXPECT_FALSE(RequestVideo::decode(json(row.answer))) << row.name;
}

TEST(AccountRecordsTest, RequestContentDefaultsFromSettings)
{
    // Covers the ways a text can be absent: a null description, a title that is a number, a key
    // left out, and a section that is not a dictionary. None of them is an error; the affected
    // getter returns nothing and the good video title is still read.
    const QJsonObject settings{
        {"video", QJsonObject{{"title", "Record for us"}, {"description", QJsonValue::Null}}},
        {"file", QJsonObject{{"title", 7}}},
        {"image", "not a dictionary"}};
    const auto defaults = RequestContentDefaults::initWithDictionary(settings.toVariantMap());
    EXPECT_EQ(defaults.videoTitle(), "Record for us");
    EXPECT_FALSE(defaults.videoDescription());
    // The number 7 is not turned into the text "7", although QVariant could convert it.
    EXPECT_FALSE(defaults.fileTitle());
    EXPECT_FALSE(defaults.fileDescription());
    EXPECT_FALSE(defaults.imageTitle());
    EXPECT_FALSE(defaults.imageDescription());

    // Six different texts, so a getter that reads the wrong section or key shows up in the
    // comparison.
    const QJsonObject full{{"video", QJsonObject{{"title", "v"}, {"description", "vd"}}},
                           {"file", QJsonObject{{"title", "f"}, {"description", "fd"}}},
                           {"image", QJsonObject{{"title", "i"}, {"description", "id"}}}};
    const auto all = RequestContentDefaults::initWithDictionary(full.toVariantMap());
    EXPECT_EQ(QStringList({*all.videoTitle(), *all.videoDescription(), *all.fileTitle(),
                           *all.fileDescription(), *all.imageTitle(), *all.imageDescription()}),
              QStringList({"v", "vd", "f", "fd", "i", "id"}));

    // Settings of the wrong kind give an object without any texts: no value, a plain text, and a
    // list. The list holds a valid dictionary, which must not be unwrapped.
    for (const QVariant& other : {QVariant(), QVariant(QStringLiteral("x")), QVariant(QVariantList{full})}) {
        const auto none = RequestContentDefaults::initWithDictionary(other);
        // One getter returning a value is enough to make this expression true and fail the check.
        EXPECT_FALSE(none.videoTitle() || none.videoDescription() || none.fileTitle() ||
                     none.fileDescription() || none.imageTitle() || none.imageDescription());
    }
}

// The plans page is the configured service's, not a fixed address.
TEST(VSKPlanAddressTest, ThePlansPageIsTheConfiguredServices)
{
    // The shared service object outlives this test, so its address is kept and put back at the
    // end; otherwise later tests in the same process would use the one set here.
    const QString before = VSKAPIv5::shared().baseURL();
    VSKAPIv5::shared().setBaseURL(QStringLiteral("http://127.0.0.1:8765/"));
    // The base address ends in a slash, and the result must have a single slash before "plans". A
    // non-fatal check is needed here, because a fatal one would return before the old address is
    // restored.
    EXPECT_EQ(VSKPlan::plansURL(), QUrl(QStringLiteral("http://127.0.0.1:8765/plans")));
    VSKAPIv5::shared().setBaseURL(before);
}
