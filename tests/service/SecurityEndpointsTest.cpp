// Drop security endpoints against the local service: the security form merged
// with what the drop says, and the sharing and expiry an update sends.
#include "platform/NotificationCenter.h"
#include "service/DropServiceFixture.h"
#include "service/SecurityExpiration.h"

#include <QRegularExpression>

namespace {
// Notifications of one name, with the drop each carried.
class NotificationLog
{
public:
    // The observer is registered here, so a log has to exist before the request whose notification
    // a test expects; anything posted earlier is missed.
    explicit NotificationLog(const QString& name)
        : m_token(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
              // The callback may run on a different thread from the test that reads the log. One
              // lock covers both appends, so entry i of m_drops and entry i of m_onMain describe
              // the same notification.
              QMutexLocker locker(&m_lock);
              m_drops.append(n.object.value<VSKDropRef>());
              // The thread is compared inside the callback, because by the time a test reads the
              // log the delivering thread can no longer be told.
              m_onMain.append(QThread::currentThread() == QCoreApplication::instance()->thread());
          }))
    {
    }
    // The callback captures this, so it has to be unregistered before the lists and the lock are
    // destroyed.
    ~NotificationLog() { NotificationCenter::defaultCenter().removeObserver(m_token); }
    // Returns a copy taken under the lock, so a test can inspect it while further notifications
    // arrive.
    QList<VSKDropRef> drops() const
    {
        QMutexLocker locker(&m_lock);
        return m_drops;
    }
    QList<bool> onMain() const
    {
        QMutexLocker locker(&m_lock);
        return m_onMain;
    }

private:
    mutable QMutex m_lock;
    QList<VSKDropRef> m_drops;
    QList<bool> m_onMain;
    // Declared last because members are initialised in declaration order: the lock and both lists
    // already exist when addObserver() is given a callback that uses them.
    NotificationCenter::Token m_token;
};

// Unit codes as the rows below use them: 0 counts hours, 1 days, 3 months, and 4 sets no time at
// all. With unit 4 the amount is 0 and the views decide: expiration(4, 0, 100) ends after 100
// views, expiration(4, 0) never.
SecurityExpiration expiration(int unit, qint64 amount, std::optional<qint64> views = std::nullopt)
{
    SecurityExpiration chosen;
    chosen.timeUnit = unit;
    chosen.amount = amount;
    chosen.expiresAfterViews = views;
    return chosen;
}
} // namespace

class SecurityEndpointsTest : public DropServiceFixture
{
protected:
    using ErrorOutcome = EndpointOutcome<bool>;

    // Update calls report only an optional error, while the outcome waits for a value and an
    // error. The lambda bridges the two by passing !error as the value, so tests can use wait()
    // and error() as they do for the other endpoints.
    void update(const QString& option, const std::optional<QVariantMap>& values,
                const std::optional<SecurityExpiration>& chosen, const DropRecord& drop,
                ErrorOutcome& outcome)
    {
        auto completion = outcome.completion();
        client().updateSecuritySettings(
            option, values, chosen, drop,
            [completion](std::optional<PlatformError> error) { completion(!error, error); });
    }
};

// Runs the merge three times against one seeded drop: with the fetched drop, with a local record
// holding partial security, and with a record holding none.
TEST_F(SecurityEndpointsTest, TheFormTakesWhatTheDropSays)
{
    const QString slug = seedDrop({{"security", QJsonObject{{"sharing", "su"},
                                                            {"specific_users", QJsonArray{"a@example.test"}},
                                                            {"expires_after_views", 7}}}});
    DropOutcome fetched;
    client().getDropWith(slug, fetched.completion());
    ASSERT_TRUE(fetched.wait());
    ASSERT_TRUE(fetched.value());

    DictionaryOutcome form;
    client().getDropSecuritySettings(fetched.value(), form.completion());
    ASSERT_TRUE(form.wait());
    ASSERT_FALSE(form.error());
    ASSERT_TRUE(form.value());
    EXPECT_EQ(form.value()->value("current_option").toString(), "su");
    EXPECT_EQ(form.value()->value("users").toStringList(), QStringList{"a@example.test"});
    const QVariantMap expiry = form.value()->value("expiration").toMap();
    EXPECT_EQ(expiry.value("expires_after_views").toLongLong(), 7);
    EXPECT_EQ(expiry.value("expires_at").toString(), "");
    // toString() also gives "" for a missing key, so the check above cannot prove that expires_at
    // is there. The size of 2 does: the drop sets no expiry time, yet the form still carries the
    // key.
    EXPECT_EQ(expiry.size(), 2);
    EXPECT_EQ(form.value()->value("options").toList().size(), 3); // the service's own part stays
    const QJsonObject request = onlyRequest("/api/v4/items/" + slug + "/forms");
    EXPECT_EQ(request.value("method").toString(), "GET");
    EXPECT_EQ(ownQueryOf(request), (QList<std::pair<QString, QString>>{{"t", "security"}}));

    // The drop's own word wins over the service's; what the drop lacks is left out or null.
    const DropRecord local = record(slug);
    // Partial and partly malformed on purpose: there is no sharing, no view count, and
    // specific_users is a number where a list is expected.
    local->setSecurity(QVariantMap{{"expires_at", "2030-01-01T00:00:00.000Z"}, {"specific_users", 3}});
    DictionaryOutcome merged;
    client().getDropSecuritySettingsWithDrop(local, merged.completion());
    ASSERT_TRUE(merged.wait());
    ASSERT_TRUE(merged.value());
    // The service's form says "su" for this drop, but a local drop without sharing removes the key
    // instead of falling back to it.
    EXPECT_FALSE(merged.value()->contains("current_option"));
    // The number 3 is not a usable list, so the users sent by the service remain.
    EXPECT_EQ(merged.value()->value("users").toStringList(), QStringList{"a@example.test"});
    const QVariantMap localExpiry = merged.value()->value("expiration").toMap();
    EXPECT_EQ(localExpiry.value("expires_at").toString(), "2030-01-01T00:00:00.000Z");
    // value() on a missing key is null too, so contains() is needed to tell a null entry from an
    // absent one. The service's 7 must not show through here.
    EXPECT_TRUE(localExpiry.contains("expires_after_views"));
    EXPECT_TRUE(localExpiry.value("expires_after_views").isNull());

    // A drop without security gets the form as the service sent it.
    DictionaryOutcome plain;
    client().getDropSecuritySettings(record(slug), plain.completion());
    ASSERT_TRUE(plain.wait());
    ASSERT_TRUE(plain.value());
    EXPECT_EQ(plain.value()->value("current_option").toString(), "su");
    EXPECT_EQ(plain.value()->value("expiration").toMap().value("expires_after_views").toInt(), 7);
}

TEST_F(SecurityEndpointsTest, WhatAnUpdateSends)
{
    // Taken once, before any request, so each row's expected time is measured from the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    // The "expires" code follows from what is chosen: "ti" for a time alone, "vi" for views alone,
    // "" for both, and "ne" for neither, which also sends both limits as empty strings. Without a
    // chosen expiration none of these keys is sent. The recorded body shows the password masked,
    // so the table proves that it was sent but not its text.
    const struct
    {
        const char* name;
        std::optional<QVariantMap> values;
        std::optional<SecurityExpiration> chosen;
        QJsonObject body;                   // everything but "expires_at" when it is a time
        std::optional<QDateTime> expiresAt; // when "expires_at" is a time
    } rows[] = {
        {"no expiry",
         QVariantMap{{"password", "pw1"}},
         std::nullopt,
         {{"password", "[redacted]"}, {"sharing", "pw"}},
         std::nullopt},
        {"after two days",
         std::nullopt,
         expiration(1, 2),
         {{"sharing", "pw"}, {"expires", "ti"}},
         now.addDays(2)},
        {"after three hours and five views",
         std::nullopt,
         expiration(0, 3, 5),
         {{"sharing", "pw"}, {"expires_after_views", 5}, {"expires", ""}},
         now.addSecs(3 * 3600)},
        {"after a month",
         std::nullopt,
         expiration(3, 1),
         {{"sharing", "pw"}, {"expires", "ti"}},
         now.addMonths(1)},
        {"after 100 views",
         std::nullopt,
         expiration(4, 0, 100),
         {{"sharing", "pw"}, {"expires_after_views", 100}, {"expires", "vi"}},
         std::nullopt},
        {"never",
         std::nullopt,
         expiration(4, 0),
         {{"sharing", "pw"}, {"expires", "ne"}, {"expires_at", ""}, {"expires_after_views", ""}},
         std::nullopt},
        {"the caller's keys give way",
         QVariantMap{{"sharing", "x"}, {"expires", "zz"}, {"notify", true}},
         expiration(4, 0),
         {{"sharing", "pw"},
          {"expires", "ne"},
          {"expires_at", ""},
          {"expires_after_views", ""},
          {"notify", true}},
         std::nullopt},
    };
    // Anchored at both ends: exactly three millisecond digits and a closing Z, so a local time or
    // an offset such as +02:00 fails.
    const QRegularExpression serviceTime(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"));
    for (const auto& row : rows) {
        // The service has no drop "s1": it refuses each request after reading it.
        TestHttp::send("DELETE", hook("/__test/requests"));
        ErrorOutcome updated;
        update(QStringLiteral("pw"), row.values, row.chosen, record(QStringLiteral("s1")), updated);
        ASSERT_TRUE(updated.wait()) << row.name;
        EXPECT_EQ(statusOf(updated.error()), 404) << row.name;
        const QJsonObject request = onlyRequest("/api/v4/items/s1");
        EXPECT_EQ(request.value("method").toString(), "PUT") << row.name;
        QJsonObject body = request.value("body").toObject();
        if (row.expiresAt) {
            // take() removes the time from the body, since its exact value cannot be predicted;
            // the remaining keys can then be compared exactly below.
            const QString text = body.take("expires_at").toString();
            EXPECT_TRUE(serviceTime.match(text).hasMatch()) << row.name << " " << text.toStdString();
            const QDateTime sent = QDateTime::fromString(text, Qt::ISODateWithMs);
            // secsTo() compares instants, so the UTC text can be checked against the local `now`.
            // Ten seconds either way allow for the time the earlier rows take.
            EXPECT_LE(std::abs(sent.secsTo(*row.expiresAt)), 10) << row.name << " " << text.toStdString();
        }
        // Whole-object equality, so a stray key fails as well as a missing one.
        EXPECT_EQ(body, row.body) << row.name;
    }
}

TEST_F(SecurityEndpointsTest, UpdatesAtTheServiceAnnounceTheNewState)
{
    const QString slug = seedDrop();
    // Both logs are set up before the first update and live to the end, so their final counts
    // cover every update in this test.
    NotificationLog dropUpdates(VSKAPIv5::PusherDropUpdatedNotification);
    NotificationLog collectionUpdates(VSKAPIv5::PusherCollectionUpdatedNotification);

    ErrorOutcome drop;
    update(QStringLiteral("pw"), QVariantMap{{"password", "pw1"}}, expiration(4, 0, 100), record(slug), drop);
    ASSERT_TRUE(drop.wait());
    EXPECT_FALSE(drop.error());
    // The completion arrives off the main thread, whereas the notification checked below is
    // delivered on it.
    EXPECT_FALSE(drop.onMainThread());
    // Read back with a separate request, so this checks what the service stored and not what the
    // client holds.
    const QJsonObject security =
        asUser("GET", "/api/v4/items/" + slug).json().object().value("security").toObject();
    EXPECT_EQ(security.value("sharing").toString(), "pw");
    EXPECT_EQ(security.value("expires").toString(), "vi");
    EXPECT_EQ(security.value("expires_after_views").toInt(), 100);
    // The completion may come before the notification. qWaitFor() keeps processing events
    // meanwhile, which delivery on the main thread can depend on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropUpdates.drops().size() == 1; }, 5000));
    ASSERT_TRUE(dropUpdates.drops().first());
    EXPECT_EQ(dropUpdates.drops().first()->slug(), slug);
    EXPECT_FALSE(dropUpdates.drops().first()->isCollection());
    EXPECT_EQ(dropUpdates.drops().first()->security().value_or(QVariantMap()).value("sharing").toString(),
              "pw");
    EXPECT_TRUE(dropUpdates.onMain().first());

    const QString collection =
        asUser("POST", "/api/v4/collections", {{"name", "Team"}}).json().object().value("id").toString();
    ASSERT_FALSE(collection.isEmpty());
    ErrorOutcome team;
    // The record is flagged as a collection, which sends the PUT to the collections path and the
    // announcement to the other notification name.
    client().updateSecuritySettingsWithCurrentOption(
        QStringLiteral("un"), std::nullopt, expiration(4, 0), record(collection, true),
        [completion = team.completion()](std::optional<PlatformError> e) { completion(!e, e); });
    ASSERT_TRUE(team.wait());
    EXPECT_FALSE(team.error());
    EXPECT_EQ(onlyRequest("/api/v4/collections/" + collection).value("method").toString(), "PUT");
    ASSERT_TRUE(QTest::qWaitFor([&] { return collectionUpdates.drops().size() == 1; }, 5000));
    EXPECT_EQ(collectionUpdates.drops().first()->slug(), collection);
    EXPECT_TRUE(collectionUpdates.drops().first()->isCollection());

    // JSON that is no object: done, but nothing to announce.
    rawNext("/api/v4/items/" + slug, 200, "[]");
    ErrorOutcome listAnswer;
    update(QStringLiteral("un"), std::nullopt, std::nullopt, record(slug), listAnswer);
    ASSERT_TRUE(listAnswer.wait());
    EXPECT_FALSE(listAnswer.error());

    // Refused (a password option without a password): an error, nothing announced.
    ErrorOutcome refused;
    update(QStringLiteral("pw"), QVariantMap{{"password", ""}}, std::nullopt, record(slug), refused);
    ASSERT_TRUE(refused.wait());
    EXPECT_EQ(statusOf(refused.error()), 422);
    // Absence can't be waited for, so a late notification gets 200 ms to show up. The counts of 1
    // then cover both the list answer and the refusal.
    QTest::qWait(200);
    EXPECT_EQ(dropUpdates.drops().size(), 1);
    EXPECT_EQ(collectionUpdates.drops().size(), 1);
}
