// How every drop, collection, security and upload operation fails: refusals
// carry the service's status, bodies that do not decode are reported, ids
// that cannot be one path segment send nothing, and each completion runs once.
#include "service/DropServiceFixture.h"
#include "service/SecurityExpiration.h"

namespace {
// What one operation handed its completion, once it ran (or the time ran out).
struct Finished
{
    // Counted rather than kept as a flag, so that a completion that runs twice is noticed.
    int calls = 0;
    bool hasValue = false;
    std::optional<PlatformError> error;
    bool onMainThread = false;
};

// Gathers an outcome into one plain struct, so operations with different value types can go
// through the same checks. The caller supplies "has" because what counts as a value differs: a
// record, a list, a map or a bare bool.
template <typename V, typename Has> Finished finished(const EndpointOutcome<V>& outcome, bool wait, Has has)
{
    if (wait)
        outcome.wait();
    // Keeps the event loop running a little longer, so a second run of the completion would still
    // be counted. Without the wait above, this is also all the time the operation gets.
    QTest::qWait(20);
    return {outcome.calls(), has(outcome.value()), outcome.error(), outcome.onMainThread()};
}

// True for a non-null record or a filled optional. An optional that holds an empty list still
// counts as a value, since only its presence is tested.
bool present(const auto& value)
{
    return bool(value);
}
} // namespace

// Describes the client's operations as a table, so that the refusal and the decoding tests run the
// same checks over each of them. An operation added to the client is covered by those two tests
// once it has a row here.
class DropAnswerFailuresTest : public DropServiceFixture
{
protected:
    struct Operation
    {
        const char* name;      // as the operation's reports name it
        QString path;          // where its request goes
        QByteArray wrongShape; // JSON the operation cannot use; empty when it takes any
        // False when the status alone decides: a 200 with any body is then a success.
        bool readsBody;
        // True when a refusal is also sent to analytics, as opposed to only being handed to the
        // completion.
        bool reportsRefusals;
        // Starts the operation anew at each call, with its own outcome, so one row can be run
        // against many answers.
        std::function<Finished(bool wait)> run;
    };

    std::vector<Operation> operations()
    {
        using CollectionOutcome = EndpointOutcome<std::pair<DropRecord, std::optional<QList<DropRecord>>>>;
        // This operation takes a whole address instead of an id. The lambda captures the text by
        // value because it runs after this function has returned.
        const QString completion = api().toString() + "/api/v4/items/d1/upload_complete";
        return {
            {"userDrops(favorites:nextPage:completion:)", "/api/v4/items", R"({"slug": "a"})", true, false,
             [this](bool wait) {
                 DropsOutcome o;
                 client().userDrops(false, false, o.completion());
                 return finished(o, wait, present<std::optional<QList<DropRecord>>>);
             }},
            {"getDropWith(id:completion:)", "/api/v4/items/d1", "[]", true, false,
             [this](bool wait) {
                 DropOutcome o;
                 client().getDropWith(QStringLiteral("d1"), o.completion());
                 return finished(o, wait, present<DropRecord>);
             }},
            {"createDrop(name:actionType:mimeType:fileSize:uuidv7:completion:)", "/api/v4/items", "[1]", true,
             false,
             [this](bool wait) {
                 DictionaryOutcome o;
                 client().createDrop("a.png", 1, "image/png", 1, VSKAPIv5::generateUUID(), o.completion());
                 return finished(o, wait, present<std::optional<QVariantMap>>);
             }},
            {"updateDrop(drop:name:completion:)", "/api/v4/items/d1", "[]", true, false,
             [this](bool wait) {
                 DictionaryOutcome o;
                 client().updateDrop(record("d1"), "b.png", o.completion());
                 return finished(o, wait, present<std::optional<QVariantMap>>);
             }},
            {"completeUpload(url:key:checksum:multipartId:parts:completion:)",
             "/api/v4/items/d1/upload_complete", "[]", true, false,
             [this, completion](bool wait) {
                 DropOutcome o;
                 client().completeUploadWithUrl(completion, "k", std::nullopt, o.completion());
                 return finished(o, wait, present<DropRecord>);
             }},
            {"getCollections(completion:)", "/api/v4/collections", "{}", true, false,
             [this](bool wait) {
                 DropsOutcome o;
                 client().getCollections(o.completion());
                 return finished(o, wait, present<std::optional<QList<DropRecord>>>);
             }},
            {"createCollection(name:completion:)", "/api/v4/collections", "[]", true, true,
             [this](bool wait) {
                 DropOutcome o;
                 client().createCollection("Team", o.completion());
                 return finished(o, wait, present<DropRecord>);
             }},
            {"getDropsFromCollection(collection:page:completion:)", "/api/v4/collections/c1", "[]", true,
             false,
             [this](bool wait) {
                 CollectionOutcome o;
                 // This completion takes three arguments while an outcome records one value and an
                 // error, so the collection and its drops are packed into a pair.
                 auto c = o.completion();
                 client().getDropsFromCollection(record("c1", true), 0,
                                                 [c](DropRecord collection,
                                                     std::optional<QList<DropRecord>> drops,
                                                     std::optional<PlatformError> error) {
                                                     c({collection, drops}, error);
                                                 });
                 // Either half counts as a value, so a failure must hand back neither the
                 // collection nor the drops.
                 return finished(o, wait, [](const auto& v) { return v.first || v.second; });
             }},
            {"linkDropWithCollection(delete:slug:collection:completion:)", "/api/v4/collection_items", "[]",
             true, false,
             [this](bool wait) {
                 DictionaryOutcome o;
                 client().linkDropWithCollection(false, "d1", record("c1", true), o.completion());
                 return finished(o, wait, present<std::optional<QVariantMap>>);
             }},
            {"getDropSecuritySettings(drop:completion:)", "/api/v4/items/d1/forms", "[]", true, false,
             [this](bool wait) {
                 DictionaryOutcome o;
                 client().getDropSecuritySettings(record("d1"), o.completion());
                 return finished(o, wait, present<std::optional<QVariantMap>>);
             }},
            // Any JSON answer is a done update; only text that is no JSON fails.
            {"updateSecuritySettings(currentOption:values:expiration:drop:completion:)", "/api/v4/items/d1",
             "", true, false,
             [this](bool wait) {
                 SuccessOutcome o;
                 auto c = o.completion();
                 // The completion gets only an error, so success is derived from there being none.
                 // As there is no value to hand over, the row reports none in every case.
                 client().updateSecuritySettings(
                     "un", std::nullopt, std::nullopt, record("d1"),
                     [c](std::optional<PlatformError> error) { c(!error, error); });
                 return finished(o, wait, [](bool) { return false; });
             }},
            {"deleteDrop(id:completion:)", "/api/v4/items/d1", "", false, true,
             [this](bool wait) {
                 SuccessOutcome o;
                 client().deleteDrop("d1", true, o.completion());
                 return finished(o, wait, [](bool v) { return v; });
             }},
            {"favoriteDrop", "/api/v4/items/d1/favorite", "", false, false,
             [this](bool wait) {
                 SuccessOutcome o;
                 client().favoriteDrop("d1", o.completion());
                 return finished(o, wait, [](bool v) { return v; });
             }},
            {"deleteCollection(id:completion:)", "/api/v4/collections/c1", "", false, true,
             [this](bool wait) {
                 SuccessOutcome o;
                 client().deleteCollection("c1", o.completion());
                 return finished(o, wait, [](bool v) { return v; });
             }},
        };
    }
};

TEST_F(DropAnswerFailuresTest, RefusalsFailWithTheStatus)
{
    const struct
    {
        const char* name;
        int status;
        QByteArray text;
        // A refusal is expected in analytics only when this and the operation's reportsRefusals
        // are both true.
        bool reportable; // server errors count as network failures, which are not reported
    } refusals[] = {
        {"server error", 500, R"({"error": "boom"})", false},
        {"unprocessable", 422, R"({"errors": ["Not allowed"]})", true},
        {"not found, without a body", 404, "", true},
    };
    for (const auto& operation : operations()) {
        for (const auto& refusal : refusals) {
            const std::string what = std::string(operation.name) + ", " + refusal.name;
            // Starts the pass with a fresh set of reports, so the exact counts below belong to
            // this operation and this answer alone.
            freshAnalytics();
            // Has to be placed before the operation runs, on the path that operation will request.
            rawNext(operation.path, refusal.status, refusal.text);
            const Finished done = operation.run(true);
            EXPECT_EQ(done.calls, 1) << what;
            EXPECT_FALSE(done.hasValue) << what;
            ASSERT_TRUE(done.error) << what;
            // One domain covers the three refusals, so a caller that needs to tell them apart has
            // to look at the status.
            EXPECT_EQ(done.error->domain, "Kivra.APIError.unknown") << what;
            EXPECT_EQ(statusOf(done.error), refusal.status) << what;
            // The report may arrive after the completion has run, so this waits up to two seconds
            // for it. For instance, createCollection reports the 422 and the 404 but not the 500,
            // and getDropWith reports none of the three.
            if (operation.reportsRefusals && refusal.reportable)
                EXPECT_TRUE(QTest::qWaitFor([&] { return reportsFrom(operation.name) == 1; }, 2000)) << what;
            else
                EXPECT_EQ(reportsFrom(operation.name), 0) << what;
        }
    }
}

TEST_F(DropAnswerFailuresTest, BodiesThatDoNotDecodeAreReported)
{
    for (const auto& operation : operations()) {
        // The cut-off text starts as a valid list, so a good beginning is not enough. An empty
        // body with status 200 is a failure too for operations that read the body.
        std::vector<std::pair<const char*, QByteArray>> bodies = {
            {"no JSON", "<html>oops</html>"}, {"cut short", R"([{"slug": "a", )"}, {"empty", ""}};
        // Valid JSON of the wrong kind, such as a list where one drop is expected. Rows that leave
        // it empty have no such case and run the three bodies above only.
        if (!operation.wrongShape.isEmpty())
            bodies.emplace_back("JSON of another shape", operation.wrongShape);
        for (const auto& [name, text] : bodies) {
            const std::string what = std::string(operation.name) + ", " + name;
            freshAnalytics();
            rawNext(operation.path, 200, text);
            const Finished done = operation.run(true);
            EXPECT_EQ(done.calls, 1) << what;
            if (!operation.readsBody) {
                // Only the status counts for these.
                EXPECT_TRUE(done.hasValue) << what;
                // These operations have to succeed even on an HTML page or an empty body, so the
                // decoding checks below do not apply to them.
                EXPECT_FALSE(done.error) << what;
                continue;
            }
            EXPECT_FALSE(done.hasValue) << what;
            ASSERT_TRUE(done.error) << what;
            EXPECT_EQ(done.error->domain, "Kivra.APIError.decodeError") << what;
            // The answer was a 200, so there is no refusal status to carry and this reads 0; the
            // domain alone marks the failure.
            EXPECT_EQ(statusOf(done.error), 0) << what;
            // Unlike refusals, which only some operations report, a decoding failure is reported
            // by each operation that reads the body.
            EXPECT_TRUE(QTest::qWaitFor([&] { return reportsFrom(operation.name) == 1; }, 2000)) << what;
        }
    }
}

TEST_F(DropAnswerFailuresTest, UnusableIdsSendNothing)
{
    // An empty id would leave the path pointing at the whole list, and "." or ".." are resolved
    // away as path steps: "/api/v4/items/.." means "/api/v4/". A deletion or an update would then
    // go to an address other than the one meant.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const std::string what = "id \"" + id.toStdString() + "\"";
        const DropRecord drop = record(id);
        const DropRecord collection = record(id, true);
        // A separate table, because here the id varies and no answer is prepared: nothing should
        // reach the service. The lambdas refer to the id and the records of this round, so they
        // are run before it ends.
        std::vector<std::pair<const char*, std::function<Finished()>>> calls = {
            {"getDropWith",
             [&] {
                 DropOutcome o;
                 // The null id is passed as no id at all, while "." and ".." go in as texts, so
                 // both ways of being unusable are tried.
                 client().getDropWith(id.isNull() ? std::nullopt : std::optional<QString>(id),
                                      o.completion());
                 return finished(o, false, present<DropRecord>);
             }},
            {"updateDrop",
             [&] {
                 DictionaryOutcome o;
                 client().updateDrop(drop, "n", o.completion());
                 return finished(o, false, present<std::optional<QVariantMap>>);
             }},
            {"updateDrop of a collection",
             [&] {
                 // updateDrop takes a collection record as well, and the id check has to hold for
                 // that kind too.
                 DictionaryOutcome o;
                 client().updateDrop(collection, "n", o.completion());
                 return finished(o, false, present<std::optional<QVariantMap>>);
             }},
            {"deleteDrop",
             [&] {
                 SuccessOutcome o;
                 client().deleteDrop(id, true, o.completion());
                 return finished(o, false, [](bool v) { return v; });
             }},
            {"favoriteDrop",
             [&] {
                 SuccessOutcome o;
                 client().favoriteDrop(id, o.completion());
                 return finished(o, false, [](bool v) { return v; });
             }},
            {"deleteCollection",
             [&] {
                 SuccessOutcome o;
                 client().deleteCollection(id, o.completion());
                 return finished(o, false, [](bool v) { return v; });
             }},
            {"getDropsFromCollection",
             [&] {
                 DropsOutcome o;
                 auto c = o.completion();
                 client().getDropsFromCollection(
                     collection, 0,
                     [c](DropRecord, std::optional<QList<DropRecord>> drops,
                         std::optional<PlatformError> error) { c(drops, error); });
                 return finished(o, false, present<std::optional<QList<DropRecord>>>);
             }},
            {"getDropSecuritySettings",
             [&] {
                 DictionaryOutcome o;
                 client().getDropSecuritySettings(drop, o.completion());
                 return finished(o, false, present<std::optional<QVariantMap>>);
             }},
            {"updateSecuritySettings",
             [&] {
                 SuccessOutcome o;
                 auto c = o.completion();
                 // Always recorded as false, so this row depends on the error check below and not
                 // on the value.
                 client().updateSecuritySettings(
                     "un", std::nullopt, SecurityExpiration{}, collection,
                     [c](std::optional<PlatformError> error) { c(false, error); });
                 return finished(o, false, [](bool) { return false; });
             }},
        };
        for (const auto& [name, call] : calls) {
            // Does not wait for an outcome, since the refusal is made before anything is sent.
            const Finished done = call();
            EXPECT_EQ(done.calls, 1) << name << ", " << what; // at once, on the calling thread
            EXPECT_TRUE(done.onMainThread) << name << ", " << what;
            EXPECT_FALSE(done.hasValue) << name << ", " << what;
            ASSERT_TRUE(done.error) << name << ", " << what;
            // A domain of its own, so an unusable id can be told from a refusal by the service or
            // an answer that does not decode.
            EXPECT_EQ(done.error->domain, "Kivra.APIError.invalidURL") << name << ", " << what;
        }
    }
    // Gives a request sent by mistake time to reach the service before its record is read; without
    // the pause the empty record would prove little.
    QTest::qWait(100);
    EXPECT_TRUE(
        TestHttp::get(hook("/__test/requests")).json().object().value("requests").toArray().isEmpty());
    // No job may be left in the manager either, which would catch a request that was queued but
    // had not yet gone out.
    EXPECT_EQ(client().manager().jobCount(), 0);
}

TEST_F(DropAnswerFailuresTest, IdsAreOnePathSegment)
{
    // Holds characters that would otherwise split the path, start a query or a fragment, or begin
    // an escape, with a ".." between two slashes.
    const QString odd = QStringLiteral("a b/../c?d#e%");
    // The slashes are escaped, so ".." is no longer a path step and can stay as it is. The final
    // "%" becomes "%25" exactly once; encoding the text twice would turn "%20" into "%2520".
    const QString encoded = QStringLiteral("a%20b%2F..%2Fc%3Fd%23e%25");
    DropOutcome drop;
    client().getDropWith(odd, drop.completion());
    SuccessOutcome favourite;
    client().favoriteDrop(odd, favourite.completion());
    DictionaryOutcome form;
    client().getDropSecuritySettings(record(odd), form.completion());
    SuccessOutcome removed;
    client().deleteCollection(odd, removed.completion());
    // The four requests were started together, so they must all have finished before the service's
    // record is read.
    ASSERT_TRUE(drop.wait() && favourite.wait() && form.wait() && removed.wait());

    // No drop with this id was created, so the lookup is refused. The test is about the paths that
    // arrived, checked next, not about the answers.
    EXPECT_EQ(statusOf(drop.error()), 404);
    EXPECT_EQ(onlyRequest("/api/v4/items/" + encoded).value("method").toString(), "GET");
    EXPECT_EQ(onlyRequest("/api/v4/items/" + encoded + "/favorite").value("method").toString(), "POST");
    // The text after the id stays a separate segment, and the "?" inside the id does not mix with
    // the real query, which holds only t=security.
    const QJsonObject formRequest = onlyRequest("/api/v4/items/" + encoded + "/forms");
    EXPECT_EQ(ownQueryOf(formRequest), (QList<std::pair<QString, QString>>{{"t", "security"}}));
    EXPECT_EQ(onlyRequest("/api/v4/collections/" + encoded).value("method").toString(), "DELETE");
}
