/*
 * Runs one completion as a chain of asynchronous steps: send the request, sort the answer, and
 * after a conflict fetch the item and decide. The chain ends with success or an error, or goes
 * back to sending after a wait. The callbacks and the timer hold the object through shared
 * pointers, so it needs no owner and lives until its last step. Before each request and after each
 * answer it asks whether the result is still wanted, and stops silently if not.
 */
#include "upload/MultipartCompletion.h"

#include "drops/VSKDrop.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/RetryAnswer.h"
#include "service/EndpointAnswer.h"
#include "service/VSKError.h"
#include "upload/StorageTiming.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int ConflictStatus = 409;
// The refusal's text of a completion the service is still running.
const QString RunningRefusal = QStringLiteral("completion of this upload is already running");

// Makes checksums comparable: ETags may arrive in quotes or upper case, while toHex gives bare
// lower case.
QString withoutQuotes(QString text)
{
    return text.remove(QLatin1Char('"')).trimmed().toLower();
}
} // namespace

// Private keeps outside code from constructing the object directly, yet leaves the constructor
// public as make_shared requires.
MultipartCompletion::MultipartCompletion(Private, Request request, Wanted wanted, Finish finish)
    : m_request(std::move(request)), m_wanted(std::move(wanted)), m_finish(std::move(finish))
{
}

void MultipartCompletion::start(Request request, Wanted wanted, Finish finish)
{
    std::make_shared<MultipartCompletion>(Private{}, std::move(request), std::move(wanted), std::move(finish))
        ->ask();
}

// Ten parts give ten digests of 16 bytes, so 160 bytes are hashed and the result ends in "-10".
// The order of the parts changes the hash.
QString MultipartCompletion::assembledChecksum(const QStringList& parts)
{
    if (parts.isEmpty())
        return {};
    QByteArray digests;
    for (const QString& part : parts) {
        const QByteArray digest = QByteArray::fromHex(withoutQuotes(part).toLatin1());
        if (digest.size() != 16)
            return {};
        digests += digest;
    }
    return QString::fromLatin1(QCryptographicHash::hash(digests, QCryptographicHash::Md5).toHex()) +
           QLatin1Char('-') + QString::number(parts.size());
}

// A body that is missing or not JSON parses to an empty object, so the answer is false.
bool MultipartCompletion::saysRunning(const PlatformError& error)
{
    if (EndpointAnswer::statusOf(error) != ConflictStatus)
        return false;
    const QByteArray body = error.userInfo.value(VSKError::FailingResponseDataKey).toByteArray();
    return QJsonDocument::fromJson(body)
        .object()
        .value(QStringLiteral("error"))
        .toString()
        .contains(RunningRefusal);
}

void MultipartCompletion::ask()
{
    if (!m_wanted())
        return;
    auto self = shared_from_this();
    VSKAPIv5::shared().completeUploadWithUrl(
        m_request.url, m_request.key, std::nullopt, m_request.multipartId, m_request.parts,
        [self](VSKAPIv5::DropRecord drop, std::optional<PlatformError> error) {
            self->answered(std::move(drop), std::move(error));
        });
}

void MultipartCompletion::answered(VSKAPIv5::DropRecord drop, std::optional<PlatformError> error)
{
    if (!m_wanted())
        return;
    // Success and errors other than 409 pass through unchanged; only a conflict needs the item.
    if (!error || EndpointAnswer::statusOf(*error) != ConflictStatus) {
        m_finish(std::move(drop), std::move(error));
        return;
    }
    checkItem(*error);
}

void MultipartCompletion::checkItem(const PlatformError& refusal)
{
    const QString expected = assembledChecksum(m_request.parts);
    auto self = shared_from_this();
    auto decide = [self, refusal, expected](VSKAPIv5::DropRecord item) {
        if (!self->m_wanted())
            return;
        // An empty expected checksum proves nothing and must not match an item without an ETag.
        if (item && !expected.isEmpty() && withoutQuotes(item->etag()) == expected) {
            Log::info(QStringLiteral("[multipart] Completion refused (%1), but the item holds these parts: "
                                     "the upload is complete")
                          .arg(refusal.localizedDescription()));
            self->m_finish(std::move(item), std::nullopt);
            return;
        }
        if (saysRunning(refusal) && self->m_waits < MaxRunningWaits) {
            // Before scaling, the six waits are 2, 4, 8, 16, 32 and 64 seconds, 126 in all.
            const auto wait = StorageTiming::retryWait(
                RetryAnswer::exponential(FirstRunningWait).delayBeforeRetry(self->m_waits));
            ++self->m_waits;
            Log::info(
                QStringLiteral("[multipart] A completion of this upload is still running on the service, "
                               "asking again after %1 seconds (%2/%3)")
                    .arg(double(wait.count()) / 1000.0, 0, 'f', 1)
                    .arg(self->m_waits)
                    .arg(MaxRunningWaits));
            Dispatch::afterOnMain(int(wait.count()), [self] { self->ask(); });
            return;
        }
        self->m_finish(nullptr, refusal);
    };
    if (m_request.slug.isEmpty()) {
        decide(nullptr);
        return;
    }
    // The fetch's own error is dropped: if no item comes back, the original refusal decides.
    VSKAPIv5::shared().getDropWithId(
        m_request.slug,
        [decide](VSKAPIv5::DropRecord item, std::optional<PlatformError>) { decide(std::move(item)); });
}
