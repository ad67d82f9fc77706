// Collection endpoints of the REST client. A collection is handed over as a
// VSKDrop record with isCollection set and the collection's id as its slug.
#include "service/VSKAPIv5.h"

#include "drops/Collection.h"
#include "drops/URLEscaping.h"
#include "drops/VSKDrop.h"
#include "foundation/JSONDecoding.h"
#include "platform/Log.h"
#include "service/APIPath.h"
#include "service/APIQuery.h"
#include "service/DropConversion.h"
#include "service/EndpointAnswer.h"
#include "service/EndpointCall.h"
#include "service/VSKError.h"

#include <QJsonArray>

namespace {
// Stands in for texts the service did not send, where the key must be present all the same.
const QString kEmpty = QStringLiteral("");

void logFailure(const PlatformError& error)
{
    Log::error(QStringLiteral("[api] %1").arg(error.debugDescription()));
}

// A missing text and one that gives no URL both end as an empty QUrl. listedCollection then leaves
// the record's share URL alone, while getDropsFromCollection stores the empty one.
QUrl addressOrNone(const std::optional<QString>& text)
{
    return text ? URLEscaping::url(*text).value_or(QUrl()) : QUrl();
}

// The security of a listed collection: every key present, "expires" "ne" and
// empty values when the collection has no security.
QVariantMap listedSecurity(const std::optional<Security>& security)
{
    // A default Security replaces a missing one, so a single path fills the gaps, whether all of
    // the security is absent or only some of its fields.
    const Security s = security.value_or(Security{});
    return {{QStringLiteral("sharing"), s.sharing.value_or(kEmpty)},
            {QStringLiteral("expires_after_views"),
             s.expires_after_views ? QVariant::fromValue(*s.expires_after_views) : QVariant(kEmpty)},
            {QStringLiteral("expires"), s.expires.value_or(QStringLiteral("ne"))},
            {QStringLiteral("expires_at"), s.expires_at.value_or(kEmpty)},
            {QStringLiteral("specific_users"), s.specific_users.value_or(QStringList())}};
}

// The security of a collection whose page of drops was fetched: only the keys
// the service sent.
QVariantMap pageSecurity(const std::optional<Security>& security)
{
    // No security gives an empty map here, so readers of the result must test for each key, which
    // they need not do with listedSecurity.
    QVariantMap dictionary;
    if (!security)
        return dictionary;
    // The password is passed on only by this function; listedSecurity has no such key.
    if (security->password)
        dictionary.insert(QStringLiteral("password"), *security->password);
    if (security->sharing)
        dictionary.insert(QStringLiteral("sharing"), *security->sharing);
    if (security->expires_after_views)
        dictionary.insert(QStringLiteral("expires_after_views"),
                          QVariant::fromValue(*security->expires_after_views));
    if (security->expires_at)
        dictionary.insert(QStringLiteral("expires_at"), *security->expires_at);
    if (security->specific_users)
        dictionary.insert(QStringLiteral("specific_users"), *security->specific_users);
    return dictionary;
}

// Builds the record for one entry of the collection list. The result is null when no record can be
// made from the creation date, and getCollections leaves such entries out.
VSKDropRef listedCollection(const Collection& collection, qint64 dropsPerPage)
{
    const VSKDropRef record =
        VSKDrop::initWithDictionary({{QStringLiteral("created_at"), collection.created_at}});
    if (!record)
        return nullptr;
    record->setName(collection.name.value_or(QStringLiteral("no name.png")));
    record->setSlug(collection.id.value_or(QString()));
    // The count is clamped before the cast to unsigned, as -1 would otherwise become
    // 18446744073709551615. A missing count reads as 0, and the user id below is treated the same
    // way.
    record->setNumberOfItems(quint64(std::max<qint64>(0, collection.items_count.value_or(0))));
    // If the answer has no items, the setter is not called and the record keeps the state it was
    // created with.
    if (collection.items)
        record->setDropsInCollection(DropConversion::vskDrops(*collection.items, dropsPerPage));
    record->setUserID(quint64(std::max<qint64>(0, collection.user_id.value_or(0))));
    if (const QUrl share = addressOrNone(collection.share_url); !share.isEmpty())
        record->setShareURL(share);
    record->setIsCollection(true);
    record->setSecurity(listedSecurity(collection.security));
    // Only a whole number of views of 0 or more limits the collection.
    std::optional<qint64> views;
    // A value of 5 gives a limit of 5 and 0 gives a limit of 0, while -1 or a value without an
    // integer gives no limit. The raw value still stands in the security map set above.
    if (collection.security && collection.security->expires_after_views &&
        collection.security->expires_after_views->intVal &&
        *collection.security->expires_after_views->intVal >= 0)
        views = collection.security->expires_after_views->intVal;
    record->setExpiresAfterViews(views);
    record->setOnboarding(collection.onboarding);
    record->setEmail(collection.email.value_or(QString()));
    return record;
}

// The texts of a non-empty "errors" list of texts; nothing otherwise.
std::optional<QStringList> errorTexts(const QJsonObject& answer)
{
    // A missing key gives an undefined value, which is no array, so an answer without "errors"
    // leaves by the same test.
    const QJsonValue errors = answer.value(QStringLiteral("errors"));
    if (!errors.isArray() || errors.toArray().isEmpty())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& error : errors.toArray()) {
        // One entry that is not a text makes the whole list count as absent: ["Name taken", 7]
        // yields nothing, and createCollection goes on to look at the message.
        if (!error.isString())
            return std::nullopt;
        texts << error.toString();
    }
    return texts;
}

// Carries the service's own words in the description, as the error code is the same for every
// refusal.
PlatformError refusal(const QString& text)
{
    PlatformError error = APIError::make(APIErrorCode::unknown);
    error.description = text;
    return error;
}

// Picks the fields straight from the JSON instead of decoding a Collection, so one field of an
// unexpected type does not fail the whole answer. Such a name or id is passed over, and a creation
// date that is no text becomes empty.
VSKDropRef newCollection(const QJsonObject& answer)
{
    const QJsonValue createdAt = answer.value(QStringLiteral("created_at"));
    const VSKDropRef record = VSKDrop::initWithDictionary(
        {{QStringLiteral("created_at"), createdAt.isString() ? createdAt.toString() : kEmpty}});
    if (const QJsonValue name = answer.value(QStringLiteral("name")); name.isString())
        record->setName(name.toString());
    if (const QJsonValue id = answer.value(QStringLiteral("id")); id.isString())
        record->setSlug(id.toString());
    record->setIsCollection(true);
    // The list is set to empty first because the items below are appended to it one by one.
    record->setDropsInCollection({});
    // The sign is tested before the cast to unsigned; a negative id leaves the user id unset,
    // where listedCollection would store 0.
    if (const auto userId = JSONDecoding::wholeNumber(answer.value(QStringLiteral("user_id")));
        userId && *userId >= 0)
        record->setUserID(quint64(*userId));
    // toArray gives an empty array when "items" is missing or of another type, so the loop then
    // does nothing. Entries that are not objects are skipped.
    for (const QJsonValue& item : answer.value(QStringLiteral("items")).toArray()) {
        if (item.isObject())
            record->addDropInCollection(VSKDrop::initWithDictionary(item.toObject().toVariantMap()));
    }
    return record;
}
} // namespace

// Creates a collection and judges the answer in stages: transport and status, then JSON, then the
// "errors" list, and last the "message" text. The completion gets a record only if all four raise
// no objection, and each failing stage reports through VSKError before it finishes.
void VSKAPIv5::createCollection(const QString& name, DropCompletion completion)
{
    auto finish = [completion](DropRecord collection, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(collection), std::move(error));
    };
    const QUrl url = endpointURL(QStringLiteral("/api/v4/collections"));
    if (!url.isValid()) {
        finish(nullptr, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("POST");
    const QVariantMap parameters{{QStringLiteral("name"), name}};

    handOffWithStatus(
        request, parameters, JobPriority::High,
        [request, finish](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            // Computed once for all the branches below, so the reported line is this one and not
            // that of the branch that failed.
            const QString location =
                VSKError::location(__FILE__, "createCollection(name:completion:)", __LINE__);
            if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                logFailure(*failure);
                VSKError::errorWithError(failure, request, location);
                finish(nullptr, failure);
                return;
            }
            JSONDecoding state;
            const auto answer = JSONDecoding::parseObject(*body, state);
            if (!answer) {
                const PlatformError decodeError = EndpointAnswer::decodeError(state.description());
                VSKError::errorWithError(decodeError, request, location);
                finish(nullptr, decodeError);
                return;
            }
            // An answer that passed the status check can still be a refusal. The list is looked at
            // before the message, so its texts win if both are present. They are joined with
            // semicolons for the log and with line breaks for the completion.
            if (const auto errors = errorTexts(*answer)) {
                Log::error(QStringLiteral("[api] collection not created: %1")
                               .arg(errors->join(QStringLiteral("; "))));
                VSKError::errorWithError(std::nullopt, request, location);
                finish(nullptr, refusal(errors->join(QStringLiteral("\n"))));
                return;
            }
            const VSKDropRef collection = newCollection(*answer);
            const QJsonValue message = answer->value(QStringLiteral("message"));
            // A message counts as a refusal unless it contains "success" in upper or lower case:
            // "Created successfully" passes, "Limit reached" does not. A missing or empty message
            // passes too. On refusal the record built above is dropped.
            if (message.isString() && !message.toString().isEmpty() &&
                !message.toString().toLower().contains(QLatin1String("success"))) {
                const PlatformError refused = refusal(message.toString());
                VSKError::errorWithError(refused, request, location);
                finish(nullptr, refused);
                return;
            }
            finish(collection, std::nullopt);
        });
}

void VSKAPIv5::createCollectionWithName(const QString& name, DropCompletion completion)
{
    createCollection(name, std::move(completion));
}

// Fetches the collections and turns each into a record. An empty list from the service is a
// success with no records.
void VSKAPIv5::getCollections(DropsCompletion completion)
{
    auto finish = [completion](std::optional<QList<DropRecord>> collections,
                               std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(collections), std::move(error));
    };
    const auto request =
        EndpointCall::request(*this, QStringLiteral("/api/v4/collections"), QStringLiteral("GET"));
    if (!request) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    EndpointCall::send(
        *this, *request, std::nullopt, EndpointCall::FailureLog::Logged,
        {__FILE__, "getCollections(completion:)", __LINE__}, EndpointCall::decoder(&Collection::listFromJSON),
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [this, finish](const std::vector<Collection>& collections) {
            // Read once when the answer arrives, so all collections of this answer are converted
            // with the same page size.
            const qint64 perPage = dropsPerPage();
            QList<DropRecord> records;
            for (const Collection& collection : collections) {
                // Entries without a record are left out silently, so the result can be shorter
                // than the service's list.
                if (VSKDropRef record = listedCollection(collection, perPage))
                    records.append(std::move(record));
            }
            finish(std::move(records), std::nullopt);
        });
}

void VSKAPIv5::getCollectionsWithCompletion(DropsCompletion completion)
{
    getCollections(std::move(completion));
}

// Success means only that the answer passed the failure check; its body is not read.
void VSKAPIv5::deleteCollection(const QString& id, SuccessCompletion completion)
{
    // Both outcomes, and the early exit for an invalid address, go through here, so the log line
    // is written even when the completion is empty. The id is captured by value because the answer
    // can arrive after the caller's string is gone.
    auto finish = [completion, id](bool success, std::optional<PlatformError> error) {
        Log::info(QStringLiteral("Collection deleted: %1 %2 error: %3")
                      .arg(id)
                      .arg(success ? 1 : 0)
                      .arg(error ? error->debugDescription() : QString()));
        if (completion)
            completion(success, std::move(error));
    };
    // An id that cannot be joined to the path leads to an empty QUrl, so the single validity test
    // below covers both a refused id and a bad address.
    const auto path = APIPath::join(QStringLiteral("/api/v4/collections/"), id);
    const QUrl url = path ? endpointURL(*path) : QUrl();
    if (!url.isValid()) {
        const PlatformError invalid = APIError::make(APIErrorCode::invalidURL);
        // No request exists yet at this point, so the error is reported with its location alone.
        VSKError::errorWithError(invalid,
                                 VSKError::location(__FILE__, "deleteCollection(id:completion:)", __LINE__));
        finish(false, invalid);
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("DELETE");

    handOffWithStatus(
        request, std::nullopt, JobPriority::High,
        [request, finish](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                logFailure(*failure);
                VSKError::errorWithError(
                    failure, request,
                    VSKError::location(__FILE__, "deleteCollection(id:completion:)", __LINE__));
                finish(false, failure);
                return;
            }
            finish(true, std::nullopt);
        });
}

void VSKAPIv5::deleteCollectionWithId(const QString& id, SuccessCompletion completion)
{
    deleteCollection(id, std::move(completion));
}

// Fetches one page of drops and refreshes the caller's record along the way. The completion gets
// back that same record, so whoever else holds it sees the new values too. On failure the record
// stays untouched and null is passed in its place.
void VSKAPIv5::getDropsFromCollection(const DropRecord& collection, qint64 page,
                                      CollectionDropsCompletion completion)
{
    auto finish = [completion](DropRecord entry, std::optional<QList<DropRecord>> drops,
                               std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(entry), std::move(drops), std::move(error));
    };
    // A null collection ends as an invalid address here, which is why the success handler below
    // can use the record without testing it.
    const auto path =
        collection ? APIPath::join(QStringLiteral("/api/v4/collections/"), collection->slug()) : std::nullopt;
    const QUrl base = path ? endpointURL(*path) : QUrl();
    if (!base.isValid()) {
        finish(nullptr, std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    // Page 2 with 30 drops a page adds page=2 and per_page=30. The page number is sent as given,
    // without a range check.
    QUrl url = APIQuery::appending(base, QStringLiteral("page"), QString::number(page));
    url = APIQuery::appending(url, QStringLiteral("per_page"), QString::number(dropsPerPage()));
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("GET");

    EndpointCall::send(
        *this, request, std::nullopt, EndpointCall::FailureLog::Logged,
        {__FILE__, "getDropsFromCollection(collection:page:completion:)", __LINE__},
        EndpointCall::decoder(&Collection::fromJSON),
        [finish](const PlatformError& error) { finish(nullptr, std::nullopt, error); },
        [collection, finish](const Collection& answer) {
            // Email, share URL and security are replaced even when the answer lacks them, which
            // clears the old values. The number of items changes only for a count of 0 or more.
            collection->setEmail(answer.email.value_or(QString()));
            collection->setShareURL(addressOrNone(answer.share_url));
            collection->setSecurity(pageSecurity(answer.security));
            if (answer.items_count && *answer.items_count >= 0)
                collection->setNumberOfItems(quint64(*answer.items_count));
            // The drops go to the completion alone and are not stored in the record. An answer
            // without items gives an empty list, not an error.
            const QList<DropRecord> drops =
                answer.items ? DropConversion::vskDrops(*answer.items) : QList<DropRecord>();
            finish(collection, drops, std::nullopt);
        });
}

void VSKAPIv5::getDropsFromCollectionWithCollection(const DropRecord& collection, qint64 page,
                                                    CollectionDropsCompletion completion)
{
    getDropsFromCollection(collection, page, std::move(completion));
}

// Adds a drop to a collection or takes it out again. Both directions use the same address and
// parameters; only the HTTP method, chosen by remove, tells them apart.
void VSKAPIv5::linkDropWithCollection(bool remove, const QString& slug, const DropRecord& collection,
                                      DictionaryCompletion completion)
{
    const auto request = EndpointCall::request(*this, QStringLiteral("/api/v4/collection_items"),
                                               remove ? QStringLiteral("DELETE") : QStringLiteral("POST"));
    if (!request) {
        // This exit has to test the completion itself, as it calls it directly; on the normal path
        // the completion is moved into sendForDictionary and must not be used here afterwards.
        if (completion)
            completion(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    // The slug of the collection's record is the collection's id, while slug is that of the drop.
    // Without a collection the request is still sent, with an empty collection_id.
    const QVariantMap parameters{
        {QStringLiteral("collection_id"), collection ? collection->slug() : QString()},
        {QStringLiteral("item_id"), slug}};

    EndpointCall::sendForDictionary(
        *this, *request, parameters, EndpointCall::FailureLog::Logged,
        {__FILE__, "linkDropWithCollection(delete:slug:collection:completion:)", __LINE__},
        std::move(completion));
}

void VSKAPIv5::linkDropWithCollectionWithDelete(bool remove, const QString& slug,
                                                const DropRecord& collection, DictionaryCompletion completion)
{
    linkDropWithCollection(remove, slug, collection, std::move(completion));
}
