// The plan's offers and named limits: archiving (also of archives written
// before they existed), the Collection+JSON account, and answers whose offers
// or limits cannot be read.
#include "platform/UserDefaultsFile.h"
#include "service/VSKAccount.h"
#include "service/VSKJSONCollection.h"
#include "service/VSKPlanAnswer.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A function that returns a value cannot stop the test, so malformed text is reported with its
// content and the caller goes on with an empty map. JSON that is not an object gives an empty map
// as well.
QVariantMap json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object().toVariantMap();
}

// The label also shapes the address and the product id: "pro" gives "com.kivra.pro". The store
// address is passed in apart, since the tests tell offers apart by it. Price, version and index
// are the same for every offer.
std::shared_ptr<VSKPlanItem> offer(const QString& label, const QString& store)
{
    auto item = std::make_shared<VSKPlanItem>();
    item->setHref(QUrl(QStringLiteral("https://kivra.example/api/plans/") + label));
    item->setLabel(label);
    item->setPrice(QStringLiteral("$9.99"));
    item->setProductId(QStringLiteral("com.kivra.") + label);
    item->setStoreURL(QUrl(store));
    item->setVersion(QStringLiteral("2"));
    item->setIndex(QStringLiteral("1"));
    return item;
}

// The archive as the settings file holds it, read back from its bytes.
std::shared_ptr<VSKAccount> throughSettingsFile(const VSKAccount& account)
{
    // Going through the encoded bytes, not just the map, also shows that dates, addresses and
    // numbers survive the file format.
    const QByteArray bytes = UserDefaultsFile::encode({{QStringLiteral("accountv5"), account.toArchive()}});
    const auto values = UserDefaultsFile::decode(bytes);
    EXPECT_TRUE(values.has_value());
    // A file that does not decode gives a null account, which the caller has to assert on before
    // using it.
    return values ? VSKAccount::fromArchive(values->value(QStringLiteral("accountv5")).toMap()) : nullptr;
}

} // namespace

TEST(PlanModelsTest, ArchiveKeepsTheOffersInOrderAndReadsArchivesWrittenBeforeThem)
{
    // Token and refresh token both contain "secret", so one search of the description at the end
    // covers the two.
    VSKAccount account(QStringLiteral("42"), QStringLiteral("a@example.test"), QStringLiteral("secret-token"),
                       QStringLiteral("secret-refresh"));
    account.setHref(QUrl(QStringLiteral("https://kivra.example/api/account")));
    auto plan = std::make_shared<VSKPlan>();
    plan->setHref(QUrl(QStringLiteral("https://kivra.example/api/plan")));
    plan->setTitle(QStringLiteral("Go further"));
    plan->setMessage(QStringLiteral("Longer recordings"));
    plan->setAction(QStringLiteral("Upgrade"));
    plan->setExpiration(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    plan->setPlanName(QStringLiteral("Pro"));
    plan->setPlanCode(QStringLiteral("pro"));
    // Set to true on purpose: reading false after the restore then shows that the flag was not
    // written, which a default value could not.
    plan->setPlanTrial(true);
    plan->setRecordingLimit(3600);
    plan->setGifRecordingLimit(60);
    plan->setSubscription(QStringLiteral("monthly"));
    plan->setOrganizationId(7);
    // The first store address holds an "&" and an escaped space, both of which must come back
    // unchanged. Two offers are the least that can show a change of order.
    plan->setItems({offer(QStringLiteral("pro"), QStringLiteral("https://store.example/buy?p=pro&x=a%20b")),
                    offer(QStringLiteral("team"), QStringLiteral("https://store.example/buy?p=team"))});
    // Given so that its absence after the restore means something.
    plan->setLimits({VSKPlanLimit(QStringLiteral("gif_length"), 60)});
    account.setPlan(plan);

    const auto restored = throughSettingsFile(account);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->href(), account.href());
    EXPECT_EQ(restored->uid(), QStringLiteral("42"));
    // The token is not brought back by the archive, although the account had one.
    EXPECT_TRUE(restored->token().isEmpty());
    const auto back = restored->plan();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->href(), plan->href());
    EXPECT_EQ(back->title(), plan->title());
    EXPECT_EQ(back->message(), plan->message());
    EXPECT_EQ(back->action(), plan->action());
    EXPECT_EQ(back->expiration(), plan->expiration());
    EXPECT_EQ(back->planName(), QStringLiteral("Pro"));
    EXPECT_EQ(back->planCode(), QStringLiteral("pro"));
    // The limits, the subscription and the organization id are held as variants, so they are
    // converted before comparing.
    EXPECT_EQ(back->recordingLimit().toInt(), 3600);
    EXPECT_EQ(back->gifRecordingLimit().toInt(), 60);
    EXPECT_EQ(back->subscription().toString(), QStringLiteral("monthly"));
    EXPECT_EQ(back->organizationId().toInt(), 7);
    // Neither the trial flag nor the named limits are archived.
    EXPECT_FALSE(back->planTrial());
    EXPECT_TRUE(back->limits().isEmpty());
    // Must stop the test on a wrong count, as the loop reads both entries by index.
    ASSERT_EQ(back->items().size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        // The restored offers are new objects, so they are compared value by value and not as
        // pointers.
        const auto& was = plan->items().at(i);
        const auto& is = back->items().at(i);
        EXPECT_EQ(is->href(), was->href());
        // The description joins label, price, product id and store address, so this one comparison
        // covers the fields not checked on their own.
        EXPECT_EQ(is->description(), was->description());
        EXPECT_EQ(is->storeURL(), was->storeURL());
        EXPECT_EQ(is->version(), QStringLiteral("2"));
        EXPECT_EQ(is->index(), QStringLiteral("1"));
    }
    // The plan's store address is that of its first offer, so it depends on the order being kept.
    EXPECT_EQ(back->storeURL(), QUrl(QStringLiteral("https://store.example/buy?p=pro&x=a%20b")));
    EXPECT_EQ(
        back->description(),
        QStringLiteral("[plan] name: Pro, message: Longer recordings, action: Upgrade, items: (pro - $9.99 - "
                       "com.kivra.pro - https://store.example/buy?p=pro&x=a%20b, team - $9.99 - "
                       "com.kivra.team - https://store.example/buy?p=team)"));
    EXPECT_FALSE(restored->description().contains(QStringLiteral("secret")));

    // Written before the offers and the older offer fields existed; "items"
    // of another kind reads as no offers.
    const auto older = UserDefaultsFile::decode(R"({"accountv5": {"$class": "VSKAccount", "uid": 42,
        "email": "a@example.test", "href": "https://kivra.example/api/account",
        "plan": {"planName": "Business", "planCode": "business", "recordingLimit": 14400,
                 "gifRecordingLimit": 120, "expiration": {"$date": "2025-01-02T03:04:05.000Z"}}},
        "broken": {"$class": "VSKAccount", "uid": "7", "plan": {"items": "none", "title": 5,
                   "href": 12}}})");
    // The file holds two accounts: an older one that merely lacks the newer fields, and a broken
    // one whose plan has fields of the wrong type.
    ASSERT_TRUE(older.has_value());
    const auto old = VSKAccount::fromArchive(older->value(QStringLiteral("accountv5")).toMap());
    ASSERT_NE(old, nullptr);
    // The id was stored as the number 42 and is read as text.
    EXPECT_EQ(old->uid(), QStringLiteral("42"));
    EXPECT_EQ(old->href(), QUrl(QStringLiteral("https://kivra.example/api/account")));
    ASSERT_NE(old->plan(), nullptr);
    EXPECT_EQ(old->plan()->planCode(), QStringLiteral("business"));
    EXPECT_EQ(old->plan()->recordingLimit().toInt(), 14400);
    // The plan code here is "business", and it counts as a pro plan too.
    EXPECT_TRUE(old->plan()->isPro());
    EXPECT_TRUE(old->plan()->items().isEmpty());
    EXPECT_TRUE(old->plan()->storeURL().isEmpty());
    // A text missing from the archive is null, unlike one missing from a Collection+JSON offer,
    // which is empty but not null.
    EXPECT_TRUE(old->plan()->title().isNull());
    // Absent is an invalid variant, so it cannot be mistaken for a subscription with an empty
    // value.
    EXPECT_FALSE(old->plan()->subscription().isValid());
    const auto broken = VSKAccount::fromArchive(older->value(QStringLiteral("broken")).toMap());
    ASSERT_NE(broken, nullptr);
    // Unreadable fields cost neither the account nor its plan; each falls back on its own.
    ASSERT_NE(broken->plan(), nullptr);
    EXPECT_TRUE(broken->plan()->items().isEmpty());
    // The title was the number 5. It is dropped and not turned into text, although a numeric id
    // is.
    EXPECT_TRUE(broken->plan()->title().isNull());
    EXPECT_TRUE(broken->plan()->href().isEmpty());
}

TEST(PlanModelsTest, CollectionDocumentGivesTheAccountWithItsPlanAndOffersInOrder)
{
    // Two accounts, two purchases, one plan and an unrelated drop, deliberately mixed: items must
    // be picked by their type value and not by position. The plan item has nothing but its type,
    // and the second purchase lacks a link and most values.
    const VSKJSONCollection document(json(R"({
        "href": "https://kivra.example/api/account", "version": "1.0",
        "items": [
            {"href": "https://kivra.example/api/users/1",
             "data": [{"name": "type", "value": "account"}, {"name": "id", "value": 1}]},
            {"href": "https://kivra.example/api/purchases/monthly",
             "data": [{"name": "type", "value": "purchase"}, {"name": "label", "value": "Pro monthly"},
                      {"name": "price", "value": "$9.99"}, {"name": "product_id", "value": "com.kivra.monthly"},
                      {"name": "version", "value": "3"}, {"name": "index", "value": 0}],
             "links": [{"rel": "store", "href": "https://store.example/buy monthly"}]},
            {"href": "https://kivra.example/api/users/42",
             "data": [{"name": "type", "value": "account"}, {"name": "id", "value": 42},
                      {"name": "email", "value": "a@example.test"}, {"name": "token", "value": "t-1"},
                      {"name": "refreshToken", "value": null}]},
            {"href": "https://kivra.example/api/drops/9", "data": [{"name": "type", "value": "drop"}]},
            {"href": "https://kivra.example/api/plans/free", "data": [{"name": "type", "value": "plan"}]},
            {"href": "https://kivra.example/api/purchases/yearly",
             "data": [{"name": "type", "value": "purchase"}, {"name": "label", "value": "Pro yearly"},
                      {"name": "price", "value": null}]}
        ]})"));

    const auto account = VSKAccount::accountWithCollection(document);
    ASSERT_NE(account, nullptr);
    // The last account item.
    EXPECT_EQ(account->href(), QUrl(QStringLiteral("https://kivra.example/api/users/42")));
    EXPECT_EQ(account->uid(), QStringLiteral("42"));
    EXPECT_EQ(account->email(), QStringLiteral("a@example.test"));
    EXPECT_EQ(account->token(), QStringLiteral("t-1"));
    // The document gives null here, which reads as an empty text.
    EXPECT_TRUE(account->refreshToken().isEmpty());
    const auto plan = account->plan();
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->href(), QUrl(QStringLiteral("https://kivra.example/api/plans/free")));
    // The plan item states no code, and the plan is still built.
    EXPECT_TRUE(plan->planCode().isEmpty());
    const auto offers = plan->items();
    // The purchases become the plan's offers in document order, although other items stand between
    // them.
    ASSERT_EQ(offers.size(), 2);
    EXPECT_EQ(offers.at(0)->href(), QUrl(QStringLiteral("https://kivra.example/api/purchases/monthly")));
    // The link was written with a plain space, which the address holds as %20.
    EXPECT_EQ(
        offers.at(0)->description(),
        QStringLiteral("Pro monthly - $9.99 - com.kivra.monthly - https://store.example/buy%20monthly"));
    EXPECT_EQ(offers.at(0)->version(), QStringLiteral("3"));
    // The index was the number 0; it becomes "0" and is not taken for a missing value.
    EXPECT_EQ(offers.at(0)->index(), QStringLiteral("0"));
    // Absent and null values are empty texts, not nothing.
    EXPECT_EQ(offers.at(1)->label(), QStringLiteral("Pro yearly"));
    // The price is null in the document, while the product id and the version are not there at
    // all; both cases must read alike.
    for (const QString& text : {offers.at(1)->price(), offers.at(1)->productId(), offers.at(1)->version()}) {
        EXPECT_FALSE(text.isNull());
        EXPECT_TRUE(text.isEmpty());
    }
    EXPECT_TRUE(offers.at(1)->storeURL().isEmpty());
    // Again the first offer decides, here the monthly one; the yearly one has no store link.
    EXPECT_EQ(plan->storeURL(), QUrl(QStringLiteral("https://store.example/buy%20monthly")));

    const VSKJSONCollection noAccount(json(R"({"items": [{"data": [{"name": "type", "value": "plan"}]}]})"));
    // A plan alone does not make an account, so the result is null.
    EXPECT_EQ(VSKAccount::accountWithCollection(noAccount), nullptr);
    const VSKJSONCollection noOffers(
        json(R"({"items": [{"data": [{"name": "type", "value": "account"}]}]})"));
    const auto bare = VSKAccount::accountWithCollection(noOffers);
    ASSERT_NE(bare, nullptr);
    // Without a plan item the account still gets a plan, just an empty one, so the calls below
    // have something to work on.
    ASSERT_NE(bare->plan(), nullptr);
    EXPECT_TRUE(bare->plan()->items().isEmpty());
    EXPECT_TRUE(bare->plan()->storeURL().isEmpty());
}

TEST(PlanModelsTest, UnusableOffersOrLimitsKeepThePlansKnownValuesWithOneWarning)
{
    // A list with one usable offer. The row with a bad entry cuts off its outer brackets with
    // mid(1) and chopped(1) to place the offer next to a plain text.
    const char* const goodItems = R"([{"href": "https://kivra.example/api/purchases/new",
        "data": [{"name": "label", "value": "New"}], "links": [{"rel": "store", "href": "https://store.example/new"}]}])";
    // Offers and limits are judged apart: null limits do not hold back usable items, nor the other
    // way round. Within one of them a single bad entry rejects the whole, so a readable gif_length
    // of 90 is not taken when storage is "lots".
    const struct
    {
        const char* what;
        // Set between braces in the loop, so an empty text gives an answer with no members.
        QString fields; // JSON members of the answer
        // True when the answer's offers replace the known ones, false when the known ones stay.
        // Leaving out "items" keeps them without a warning, whereas a null is a fault.
        bool newOffers;
        // The same for the limits: the new value is 90, the known one 30.
        bool newLimits;
        // Phrases of the one warning, for an organisation answer and for the
        // account answer (where leaving out "limits" is no fault); none: no warning.
        QStringList organizationWarning;
        // Differs from the organisation's list just where "limits" is left out; a null or
        // unreadable "limits" is a fault in both answers.
        QStringList accountWarning;
    } rows[] = {
        {"both usable",
         QStringLiteral(R"("items": %1, "limits": {"gif_length": 90, "storage": 1.5e9})").arg(goodItems),
         true,
         true,
         {},
         {}},
        {"limits as a list",
         QStringLiteral(R"("limits": [{"name": "gif_length", "value": 90}])"),
         false,
         true,
         {},
         {}},
        {"neither present", QString(), false, false, {"limits is missing"}, {}},
        {"null items",
         QStringLiteral(R"("items": null, "limits": {"gif_length": 90})"),
         false,
         true,
         {"items is missing"},
         {"items is missing"}},
        {"items not a list",
         QStringLiteral(R"("items": {"label": "New"}, "limits": {"gif_length": 90})"),
         false,
         true,
         {"items is not a list"},
         {"items is not a list"}},
        {"an item not an object",
         QStringLiteral(R"("items": [%1, "New"])").arg(QString(goodItems).mid(1).chopped(1)),
         false,
         false,
         {"items holds an entry", "limits is missing"},
         {"items holds an entry"}},
        {"null limits",
         QStringLiteral(R"("items": %1, "limits": null)").arg(goodItems),
         true,
         false,
         {"limits is missing"},
         {"limits is missing"}},
        {"limits a number",
         QStringLiteral(R"("limits": 60)"),
         false,
         false,
         {"limits is neither"},
         {"limits is neither"}},
        {"a limit not a number",
         QStringLiteral(R"("limits": {"gif_length": 90, "storage": "lots"})"),
         false,
         false,
         {"limits.storage is not a number"},
         {"limits.storage is not a number"}},
        {"a listed limit without a name",
         QStringLiteral(R"("limits": [{"value": 90}])"),
         false,
         false,
         {"limits holds an entry"},
         {"limits holds an entry"}},
        {"both unusable",
         QStringLiteral(R"("items": 3, "limits": "none")"),
         false,
         false,
         {"items is not a list", "limits is neither"},
         {"items is not a list", "limits is neither"}},
    };
    for (const auto& row : rows) {
        // Names the row in each failure below, including those raised inside the check.
        SCOPED_TRACE(row.what);
        const QVariantMap answer = json(QStringLiteral("{%1}").arg(row.fields).toUtf8().constData());
        const auto known = std::make_shared<VSKPlan>();
        // The known plan uses other values than the answers, /known against /new and 30 against
        // 90, so a result shows where it came from.
        known->setItems({offer(QStringLiteral("known"), QStringLiteral("https://store.example/known"))});
        known->setLimits({VSKPlanLimit(QStringLiteral("gif_length"), 30)});
        // Shared by both answers. A fatal assertion in here leaves the lambda and not the test, so
        // the remaining checks and rows still run.
        const auto check = [&row](const VSKPlan& plan, const QList<LogCapture::Line>& warnings,
                                  const QStringList& phrases) {
            // Old and new offers both number one: they are replaced and never merged.
            ASSERT_EQ(plan.items().size(), 1);
            EXPECT_EQ(plan.storeURL(), QUrl(row.newOffers ? QStringLiteral("https://store.example/new")
                                                          : QStringLiteral("https://store.example/known")));
            ASSERT_FALSE(plan.limits().isEmpty());
            // JSON objects give their members in key order, so gif_length comes before storage and
            // is the first limit in either case.
            EXPECT_EQ(plan.limits().first(),
                      VSKPlanLimit(QStringLiteral("gif_length"), row.newLimits ? 90 : 30));
            // Two faults in one answer still make one warning: with both unusable, its text must
            // contain both phrases.
            ASSERT_EQ(warnings.size(), phrases.isEmpty() ? 0 : 1);
            for (const QString& phrase : phrases)
                EXPECT_TRUE(warnings.first().message.contains(phrase))
                    << warnings.first().message.toStdString();
        };

        // An organisation answer, as the push channel and the organisation list read it.
        VSKPlan organizationPlan;
        // A plan of its own with the known values, because applyTo writes into the plan it is
        // given and the account half below needs the known one as it was.
        organizationPlan.setItems(known->items());
        organizationPlan.setLimits(known->limits());
        // Captures from here on, so the lines counted belong to this one reading.
        LogCapture organizationLog;
        // Expected is what makes a left-out "limits" a fault for this answer.
        VSKPlanAnswer::read(answer, VSKPlanAnswer::Limits::Expected)
            .applyTo(organizationPlan, QStringLiteral("[organizations] team-a"));
        check(organizationPlan, organizationLog.startingWith(QStringLiteral("[organizations] team-a: ")),
              row.organizationWarning);
        // Counts the lines without regard to their prefix, so a warning logged under another one
        // would be noticed too.
        EXPECT_EQ(organizationLog.lines().size(), row.organizationWarning.isEmpty() ? 0 : 1);

        // The account answer of a refresh, with the plan known so far.
        QVariantMap accountAnswer = answer;
        // The account's own members are added to the same offers and limits, so both readings face
        // identical faults.
        accountAnswer.insert(QStringLiteral("id"), 42);
        accountAnswer.insert(QStringLiteral("plan_code"), QStringLiteral("pro"));
        accountAnswer.insert(QStringLiteral("recording"), 300);
        LogCapture accountLog;
        // The known plan is passed as a plain pointer; the shared pointer above keeps it alive
        // throughout the call.
        const auto account = VSKAccount::fromAccountDictionary(accountAnswer, QString(), known.get());
        ASSERT_NE(account->plan(), nullptr);
        check(*account->plan(), accountLog.startingWith(QStringLiteral("[Account] account answer: ")),
              row.accountWarning);
        // Offers or limits that cannot be read do not hold back the plan's other values: the
        // recording limit is taken in every row.
        EXPECT_EQ(account->plan()->recordingLimit().toInt(), 300);
    }
}
