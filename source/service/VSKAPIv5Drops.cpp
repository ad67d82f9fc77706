// Drop endpoints of the REST client: pages of drops and favourites, one drop,
// creating, renaming or replacing, deleting and favouriting a drop, and the
// cached first page of drops.
#include "service/VSKAPIv5.h"

#include "drops/Drop.h"
#include "drops/VSKDrop.h"
#include "drops/VSKDropMapping.h"
#include "platform/Log.h"
#include "service/APIPath.h"
#include "service/APIQuery.h"
#include "service/ActionTypeCode.h"
#include "service/DropConversion.h"
#include "service/EndpointAnswer.h"
#include "service/EndpointCall.h"
#include "service/FirstPageDropsCache.h"
#include "service/MultipartPartSizing.h"
#include "service/ThumbnailRequestSize.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {
// Used by cachePage1Drops and deleteDrop, which judge their own answers through handOffWithStatus.
// Endpoints sent through EndpointCall choose their logging with its FailureLog argument instead,
// so they must not call this as well.
void logFailure(const PlatformError& error)
{
    Log::error(QStringLiteral("[api] %1").arg(error.debugDescription()));
}

// The MIME type of a file extension; "application/octet-stream" when none is known.
QString mimeTypeForExtension(const QString& extension)
{
    // Built once, on the first call, and shared by later ones; C++ makes that first initialisation
    // of a local static thread-safe.
    static const QMimeDatabase database;
    // MatchExtension looks at the name alone, so no such file has to exist and its content is not
    // opened. The stem "file." is there because the lookup wants a file name: "png" becomes
    // "file.png" and gives "image/png".
    return database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension)
        .name();
}

// The drop's local file, when it is set and a file is there.
std::optional<QFileInfo> localFileOf(const VSKDrop& drop)
{
    const QUrl url = drop.fileURL();
    // toLocalFile returns an empty string for a URL that is not local, so remote addresses are
    // turned away before the path is used.
    if (url.isEmpty() || !url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    // isFile is false for a missing path and also for a directory, so a caller that gets a value
    // can rely on size() being that of a file.
    if (!info.isFile())
        return std::nullopt;
    return info;
}

// Part addresses a file of this size asks for, as "segment": only for two or more.
void addSegments(QVariantMap& parameters, qint64 fileSize)
{
    const qint64 segments = MultipartPartSizing::requestedAddressCount(fileSize);
    if (segments >= 2)
        parameters.insert(QStringLiteral("segment"), segments);
}

} // namespace

// Loads one page of drops or favourites. Each of the two lists has its own page counter, where -1
// means the last page has been reached. A call without nextPage starts again at page 0; with
// nextPage it asks for the stored page plus one. For example, a first load stores 0, the next call
// asks for page 1, and if that answer is short the counter becomes -1 and a further nextPage call
// ends in noDrops without a request.
void VSKAPIv5::userDrops(bool favorites, bool nextPage, DropsCompletion completion)
{
    // Holds its own copy of completion, because the failure and the success callback both need it
    // after this method has returned. An empty completion is allowed.
    auto finish = [completion](std::optional<QList<DropRecord>> drops, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(drops), std::move(error));
    };
    const QUrl base = endpointURL(QStringLiteral("/api/v4/items"));
    // Checked before the counters are touched, so a bad address leaves the paging state as it was.
    if (!base.isValid()) {
        finish(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    qint64 page = 0;
    if (nextPage) {
        const qint64 last = favorites ? pageForFaveDrops() : pageForDrops();
        if (last == -1) {
            finish(std::nullopt, APIError::make(APIErrorCode::noDrops));
            return;
        }
        page = last + 1;
    }
    // Stored before sending, not on the answer: a second nextPage call made while this one is
    // still under way then asks for the page after it instead of the same one.
    if (favorites)
        setPageForFaveDrops(page);
    else
        setPageForDrops(page);
    // The cache holds a first page of ordinary drops, so later pages and favourites must stay out
    // of it or they would replace what readStaticDrops shows.
    const bool cacheAnswer = !nextPage && !favorites;

    // Read once and captured below, so the answer is measured against the number that was really
    // asked for, even if the setting changes in the meantime.
    const qint64 perPage = dropsPerPage();
    QUrl url = base;
    if (favorites)
        url = APIQuery::appending(url, QStringLiteral("type"), QStringLiteral("favorite"));
    url = APIQuery::appending(url, QStringLiteral("page"), QString::number(page));
    url = APIQuery::appending(url, QStringLiteral("per_page"), QString::number(perPage));
    // One value serves as both width and height, so the thumbnails are requested for a square box.
    const QString side = ThumbnailRequestSize::side();
    url = APIQuery::appending(url, QStringLiteral("width"), side);
    url = APIQuery::appending(url, QStringLiteral("height"), side);
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("GET");

    EndpointCall::send(
        *this, request, std::nullopt, EndpointCall::FailureLog::Logged,
        {__FILE__, "userDrops(favorites:nextPage:completion:)", __LINE__},
        EndpointCall::decoder(&Drop::listFromJSON),
        [finish](const PlatformError& error) { finish(std::nullopt, error); },
        [this, finish, favorites, nextPage, cacheAnswer, perPage](const std::vector<Drop>& drops,
                                                                  const QByteArray& body) {
            // The account is looked up when the answer arrives, and nothing is written if no valid
            // one is there by then. The body goes into the cache as received, not rebuilt from the
            // decoded drops.
            if (cacheAnswer && VeskAccountController::sharedController().hasValidAccount()) {
                const auto account = VeskAccountController::sharedController().account();
                if (account && !account->uid().isEmpty())
                    FirstPageDropsCache().write(account->uid(), body);
            }
            // Paging counts the decoded drops, also those that give no record.
            const bool full = qint64(drops.size()) >= perPage;
            // A page with as many drops as requested counts as full. With perPage at 20, an answer
            // of 20 leaves more to load and one of 19 ends the list. A last page that is exactly
            // full still counts as more; an empty answer to the next request then ends the paging.
            if (favorites) {
                // After a full first page the counter is put back to 0, since a nextPage call may
                // have moved it while this answer was on its way. For a full later page it is left
                // alone, as it was already set before sending.
                if (!full)
                    setPageForFaveDrops(-1);
                else if (!nextPage)
                    setPageForFaveDrops(0);
                setHasMoreFaveDrops(full);
            } else {
                if (!full)
                    setPageForDrops(-1);
                else if (!nextPage)
                    setPageForDrops(0);
                setHasMoreDrops(full);
            }
            // Called after the counters and the has-more flag are set, so a completion may ask for
            // the next page straight away. The list can be shorter than the page, because some
            // drops give no record.
            finish(DropConversion::vskDrops(drops), std::nullopt);
        });
}

void VSKAPIv5::userDropsWithFavorites(bool favorites, bool nextPage, DropsCompletion completion)
{
    userDrops(favorites, nextPage, std::move(completion));
}

// Fetches a small first page for the cache only. It leaves the paging counters and has-more flags
// alone, so it can run while a list is being paged, and it reports to nobody: without a valid
// address or a user id it simply returns.
void VSKAPIv5::cachePage1Drops()
{
    const QUrl base = endpointURL(QStringLiteral("/api/v4/items"));
    if (!base.isValid())
        return;
    const auto account = VeskAccountController::sharedController().account();
    // Taken before sending and captured by the callback, so the answer is filed under the user it
    // was requested for, even if the account changes before it arrives.
    const QString userId = account ? account->uid() : QString();
    if (userId.isEmpty())
        return;
    QUrl url = APIQuery::appending(base, QStringLiteral("page"), QStringLiteral("0"));
    url = APIQuery::appending(url, QStringLiteral("per_page"), QStringLiteral("6"));
    const QString side = ThumbnailRequestSize::side();
    url = APIQuery::appending(url, QStringLiteral("width"), side);
    url = APIQuery::appending(url, QStringLiteral("height"), side);
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("GET");

    // Runs at VeryLow priority because no caller is waiting for the result; deletes and favourites
    // use High.
    handOffWithStatus(
        request, std::nullopt, JobPriority::VeryLow,
        [userId](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            // A failed answer leaves the cached page as it was. Past this check the body is used
            // without another test, so failure() has to cover an absent body.
            if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                logFailure(*failure);
                return;
            }
            FirstPageDropsCache().write(userId, *body);
        });
}

// Registers a drop from its description alone: no file content goes out here, and the server's
// answer is handed back as a dictionary. If no request can be built, completion runs before this
// method returns; otherwise it runs with the answer.
void VSKAPIv5::createDrop(const QString& name, qint64 actionType, const QString& mimeType, qint64 fileSize,
                          const QString& uuidv7, DictionaryCompletion completion)
{
    const auto request =
        EndpointCall::request(*this, QStringLiteral("/api/v4/items"), QStringLiteral("POST"));
    if (!request) {
        if (completion)
            completion(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    QVariantMap parameters{{QStringLiteral("name"), name},
                           {QStringLiteral("file_size"), fileSize},
                           {QStringLiteral("action_type"), ActionTypeCode::forActionType(actionType)},
                           {QStringLiteral("uuid"), uuidv7},
                           {QStringLiteral("content_type"), mimeType}};
    // Derived from the same fileSize that is sent as "file_size", so the two cannot disagree. For
    // a file that needs fewer than two addresses the key is left out altogether.
    addSegments(parameters, fileSize);

    EndpointCall::sendForDictionary(
        *this, *request, parameters, EndpointCall::FailureLog::Logged,
        {__FILE__, "createDrop(name:actionType:mimeType:fileSize:uuidv7:completion:)", __LINE__},
        std::move(completion));
}

void VSKAPIv5::createDropWithName(const QString& name, qint64 actionType, const QString& mimeType,
                                  qint64 fileSize, const QString& uuidv7, DictionaryCompletion completion)
{
    createDrop(name, actionType, mimeType, fileSize, uuidv7, std::move(completion));
}

// Fetches one drop and maps it to a record. A failure gives a null record together with an error,
// so callers should look at the error before using the record.
void VSKAPIv5::getDropWith(const std::optional<QString>& id, DropCompletion completion)
{
    auto finish = [completion](DropRecord drop, std::optional<PlatformError> error) {
        if (completion)
            completion(std::move(drop), std::move(error));
    };
    // A missing id is passed on as no path. Whenever no request can be built, for this or another
    // reason, the caller gets invalidURL below and nothing is sent.
    const auto request =
        EndpointCall::request(*this, id ? APIPath::join(QStringLiteral("/api/v4/items/"), *id) : std::nullopt,
                              QStringLiteral("GET"));
    if (!request) {
        finish(nullptr, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    EndpointCall::send(
        *this, *request, std::nullopt, EndpointCall::FailureLog::Logged,
        {__FILE__, "getDropWith(id:completion:)", __LINE__}, EndpointCall::decoder(&Drop::fromJSON),
        [finish](const PlatformError& error) { finish(nullptr, error); },
        [finish](const Drop& drop) { finish(VSKDropMapping::vskDrop(drop), std::nullopt); });
}

void VSKAPIv5::getDropWithId(const std::optional<QString>& id, DropCompletion completion)
{
    getDropWith(id, std::move(completion));
}

// Does two different jobs, chosen by name. A non-empty name renames the drop; an empty one
// announces a replacement file with "overwrite" set to 1. Passing an empty name by mistake
// therefore starts a replacement instead of being ignored.
void VSKAPIv5::updateDrop(const DropRecord& drop, const QString& name, DictionaryCompletion completion,
                          bool refusalToldBySender)
{
    // Collections and single items live under different paths, so the drop's kind is needed as
    // well as its slug. A null drop gives no path.
    const auto path = drop ? APIPath::itemOrCollection(drop->isCollection(), drop->slug()) : std::nullopt;
    auto request = EndpointCall::request(*this, path, QStringLiteral("PUT"));
    if (!request) {
        if (completion)
            completion(std::nullopt, APIError::make(APIErrorCode::invalidURL));
        return;
    }

    // Dereferencing drop here depends on the check above: a null drop has no path, so it must not
    // get as far as a request. Keep this line below that return.
    const auto localFile = localFileOf(*drop);
    QVariantMap parameters;
    if (!name.isEmpty()) {
        parameters.insert(QStringLiteral("name"), name);
    } else {
        // A new file for the drop: its type from the local file, else from the name.
        parameters.insert(QStringLiteral("overwrite"), 1);
        // suffix() takes what follows the last dot, so "shot.png" gives "png" and "archive.tar.gz"
        // gives "gz". The URL need not be local or point to an existing file for this; its path is
        // enough.
        const QString fileExtension =
            drop->fileURL().isEmpty() ? QString() : QFileInfo(drop->fileURL().path()).suffix();
        const QString extension = !fileExtension.isEmpty() ? fileExtension : QFileInfo(drop->name()).suffix();
        // With no extension from either source, "content_type" is left out rather than sent as the
        // generic type.
        if (!extension.isEmpty())
            parameters.insert(QStringLiteral("content_type"), mimeTypeForExtension(extension));
    }
    // Runs for a rename as well as a replacement: what counts is whether a local file is there to
    // measure.
    if (localFile)
        addSegments(parameters, localFile->size());
    // The flag travels on the request itself, so it has to be set before the request is handed
    // over below.
    request->refusalToldBySender = refusalToldBySender;

    EndpointCall::sendForDictionary(*this, *request, parameters, EndpointCall::FailureLog::Logged,
                                    {__FILE__, "updateDrop(drop:name:completion:)", __LINE__},
                                    std::move(completion));
}

void VSKAPIv5::updateDropWithDrop(const DropRecord& drop, const QString& name,
                                  DictionaryCompletion completion, bool refusalToldBySender)
{
    updateDrop(drop, name, std::move(completion), refusalToldBySender);
}

// Deletes a drop, permanently or not: both go to the same address, and the "permanent" parameter
// tells them apart. Failures are reported to VSKError as well as to the completion.
void VSKAPIv5::deleteDrop(const QString& id, bool permanent, SuccessCompletion completion)
{
    auto finish = [completion](bool success, std::optional<PlatformError> error) {
        if (completion)
            completion(success, std::move(error));
    };
    const auto path = APIPath::join(QStringLiteral("/api/v4/items/"), id);
    // A default QUrl is invalid, so an id that gives no path and an address that cannot be built
    // both end in the single check below.
    const QUrl url = path ? endpointURL(*path) : QUrl();
    if (!url.isValid()) {
        const PlatformError invalid = APIError::make(APIErrorCode::invalidURL);
        VSKError::errorWithError(invalid,
                                 VSKError::location(__FILE__, "deleteDrop(id:completion:)", __LINE__));
        finish(false, invalid);
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("DELETE");
    const QVariantMap parameters{{QStringLiteral("permanent"), permanent}};

    // The request is captured by value because the failure report needs it once the answer
    // arrives, long after the local variable is gone.
    handOffWithStatus(
        request, parameters, JobPriority::High,
        [request, finish](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            // A refused delete is no delete: the status decides, the body is not read.
            if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                logFailure(*failure);
                VSKError::errorWithError(
                    failure, request, VSKError::location(__FILE__, "deleteDrop(id:completion:)", __LINE__));
                finish(false, failure);
                return;
            }
            finish(true, std::nullopt);
        });
}

void VSKAPIv5::deleteDropWithId(const QString& id, bool permanent, SuccessCompletion completion)
{
    deleteDrop(id, permanent, std::move(completion));
}

// Marks a drop as favourite by posting to its own sub-path: slug "abc" goes to
// "/api/v4/items/abc/favorite". Failures go to the completion alone, without the log entry and
// VSKError report that deleteDrop makes.
void VSKAPIv5::favoriteDrop(const QString& slug, SuccessCompletion completion)
{
    auto finish = [completion](bool success, std::optional<PlatformError> error) {
        if (completion)
            completion(success, std::move(error));
    };
    const auto path = APIPath::join(QStringLiteral("/api/v4/items/"), slug, QStringLiteral("/favorite"));
    const QUrl url = path ? endpointURL(*path) : QUrl();
    if (!url.isValid()) {
        finish(false, APIError::make(APIErrorCode::invalidURL));
        return;
    }
    HttpRequest request = defaultRequest(url);
    request.method = QStringLiteral("POST");

    handOffWithStatus(
        request, std::nullopt, JobPriority::High,
        [finish](std::optional<QByteArray> body, int status, std::optional<PlatformError> error) {
            // Success rests on this check alone; the body of a good answer is not passed on, so
            // callers must update their own copy of the drop.
            if (const auto failure = EndpointAnswer::failure(body, status, error)) {
                finish(false, failure);
                return;
            }
            finish(true, std::nullopt);
        });
}

void VSKAPIv5::favoriteDropWithSlug(const QString& slug, SuccessCompletion completion)
{
    favoriteDrop(slug, std::move(completion));
}

// Writes to the same cache that userDrops and cachePage1Drops fill with raw list answers, so json
// should have that form for readStaticDrops to make drops of it.
void VSKAPIv5::writeStaticDrops(const QString& userId, const QByteArray& json)
{
    FirstPageDropsCache().write(userId, json);
}

void VSKAPIv5::writeStaticDropsForUser(const QString& userId, const QByteArray& json)
{
    writeStaticDrops(userId, json);
}

// Works without the network and calls completion before returning. The error it passes is always
// empty, so the list is all a caller has to go by.
void VSKAPIv5::readStaticDrops(const QString& userId, StaticDropsCompletion completion)
{
    QList<DropRecord> drops = FirstPageDropsCache().read(userId);
    if (completion)
        completion(std::move(drops), std::nullopt);
}

void VSKAPIv5::readStaticDropsForUser(const QString& userId, StaticDropsCompletion completion)
{
    readStaticDrops(userId, std::move(completion));
}
