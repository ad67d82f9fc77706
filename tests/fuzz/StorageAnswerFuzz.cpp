// The object store's answers: a form upload's answer as the storage client
// judges it (status, type and body, or the transport's error, in the finalising and
// the live-segment mode), the error the service's refusal body makes, and the
// multipart road's part ETags and 409 refusal bodies.
#include "fuzz/FuzzTarget.h"

#include "service/VSKError.h"
#include "upload/MultipartCompletion.h"
#include "upload/StorageFormAnswer.h"

#include <QStringDecoder>

namespace {

// The first byte picks the mode, the status and a transport error; then the
// Content-Type up to the first line break, then the body.
constexpr int statuses[] = {201, 200, 204, 403, 500, 409, 0, 299};

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral(
            "\x01text/xml\n<?xml version=\"1.0\"?><PostResponse><Location>https://s/k</Location>"
            "<Bucket>b</Bucket><Key>drops/abc/shot.png</Key><ETag>\"0cc175b9c0f1b6a831c399e2697"
            "26661\"</ETag></PostResponse>"),
        QByteArrayLiteral("\x01\n"),
        QByteArrayLiteral("\x00\n"),
        QByteArrayLiteral("\x02"
                          "application/json\n{\"key\":\"a\"}"),
        QByteArrayLiteral("\x07"
                          "application/xml\n<Error><Code>AccessDenied</Code><Message>Policy expired"
                          "</Message></Error>"),
        QByteArrayLiteral("\x0b"
                          "application/json\n{\"error\":\"completion already running\"}"),
        QByteArrayLiteral("\x0c"
                          "text/plain\n\"0cc175b9c0f1b6a831c399e269772661\"\n"
                          "92eb5ffee6ae2fec3ad71c777531578f"),
        QByteArrayLiteral("\x09"
                          "application/json\n{\"errors\":[\"Upload expired\"]}"),
    };
}

} // namespace

// Every answer is judged in time linear in its size (bodies are at most what
// the storage client reads).
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 512, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = kivraFuzzBytes(data, size);
    const quint8 first = input.isEmpty() ? 0 : quint8(input.at(0));
    const bool finalize = first & 0x01;
    const QByteArray rest = input.mid(1);
    const qsizetype lineEnd = rest.indexOf('\n');
    StorageTransfers::Answer answer;
    answer.status = statuses[(first >> 1) & 0x07];
    answer.headers = {{QByteArrayLiteral("Content-Type"), lineEnd < 0 ? rest : rest.left(lineEnd)}};
    answer.body = lineEnd < 0 ? QByteArray() : rest.mid(lineEnd + 1);
    switch ((first >> 4) & 0x03) {
    case 1:
        answer.error = PlatformError{PlatformError::UrlDomain, PlatformError::UrlCancelled, {}, {}};
        break;
    case 2:
        answer.error =
            PlatformError{PlatformError::UrlDomain, PlatformError::UrlNotConnectedToInternet, {}, {}};
        break;
    default:
        break;
    }

    using Kind = StorageFormAnswer::Kind;
    const StorageFormAnswer::Verdict verdict = StorageFormAnswer::judge(answer, finalize);
    const bool finalisingKind = verdict.kind == Kind::Finalize || verdict.kind == Kind::Unreadable;
    const bool segmentKind =
        verdict.kind == Kind::Answer || verdict.kind == Kind::Success || verdict.kind == Kind::Failed;
    // A drop is finalised only from a 201 whose UTF-8 names both texts; a
    // finalising upload never succeeds without them.
    if (finalize ? segmentKind : finalisingKind)
        __builtin_trap();
    if (verdict.kind == Kind::Finalize &&
        (answer.status != 201 || !answer.body.contains("<Key>") || !answer.body.contains("<ETag>")))
        __builtin_trap();
    if (verdict.kind == Kind::Finalize) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        decoder.decode(answer.body);
        if (decoder.hasError())
            __builtin_trap();
    }
    const bool failure =
        verdict.kind != Kind::Answer && verdict.kind != Kind::Success && verdict.kind != Kind::Finalize;
    if (failure) {
        if (verdict.error.domain.isEmpty())
            __builtin_trap();
        // What the refusal becomes for the user: its message from the body.
        const VSKError error = VSKError::initWithApiError(verdict.error);
        if (error.statusCode() != answer.status && !answer.error)
            __builtin_trap();
    }

    // The multipart road: part ETags as the storage sent them, one a line, and
    // a 409 refusal whose body may say a completion is still running.
    const QList<QByteArray> lines = answer.body.split('\n');
    QStringList parts;
    for (const QByteArray& line : lines)
        parts.append(QString::fromLatin1(line));
    const QString checksum = MultipartCompletion::assembledChecksum(parts);
    if (!checksum.isEmpty() && !checksum.endsWith(QStringLiteral("-%1").arg(parts.size())))
        __builtin_trap();
    MultipartCompletion::saysRunning(PlatformError{PlatformError::UrlDomain,
                                                   PlatformError::UrlBadServerResponse,
                                                   {{VSKError::FailingResponseStatusKey, answer.status},
                                                    {VSKError::FailingResponseDataKey, answer.body}},
                                                   {}});
    return 0;
}
