// Upload completion against the local service and its object storage: the
// bodies the completion sends, and whole form and multipart uploads.
#include "service/DropServiceFixture.h"
#include "service/MultipartPartSizing.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

namespace {
// A missing HTTP status converts to 0, so a refused connection, or a wait that ends before any
// answer, shows up as status 0 and fails the callers' checks for 200 or 201.
struct StorageAnswer
{
    int status = 0;
    QByteArray body;
    QByteArray etag;
};

// One request to object storage, waited for (20 s at most).
StorageAnswer storageRequest(const std::function<QNetworkReply*(QNetworkAccessManager&)>& send)
{
    // The manager owns the reply and lives as long as this call, so everything needed from the
    // reply is copied out before returning.
    QNetworkAccessManager manager;
    QNetworkReply* reply = send(manager);
    QEventLoop loop;
    // The loop is the timer's context object: if the reply finishes first, the loop is destroyed
    // on return and the pending timer goes with it.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again; entering the loop then
    // would sit out the full 20 s.
    if (!reply->isFinished())
        loop.exec();
    StorageAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                         reply->rawHeader("ETag")};
    return answer; // the manager takes its reply with it
}

// The form upload the create answer describes: every "s3" field, then the file.
StorageAnswer postForm(const QString& url, const QVariantMap& fields, const QByteArray& file)
{
    // Capturing by reference works because storageRequest calls this lambda and waits for the
    // reply before postForm returns.
    return storageRequest([&](QNetworkAccessManager& manager) {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        auto addPart = [form](const QString& disposition, const QByteArray& body) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            part.setBody(body);
            form->append(part);
        };
        // The fields go in ahead of the file because S3-style form uploads ignore whatever follows
        // the file part.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            addPart(QStringLiteral("form-data; name=\"%1\"").arg(it.key()), it.value().toString().toUtf8());
        addPart(QStringLiteral("form-data; name=\"file\"; filename=\"hello.txt\""), file);
        QNetworkReply* reply = manager.post(QNetworkRequest(QUrl(url)), form);
        // The body is read from the form while the request is being sent, so the form must outlive
        // this lambda. As a child of the reply it is deleted together with it.
        form->setParent(reply);
        return reply;
    });
}

// Uploads one part to its own address; the ETag header of the answer is what the completion later
// lists for that part.
StorageAnswer putPart(const QString& url, const QByteArray& bytes)
{
    return storageRequest(
        [&](QNetworkAccessManager& manager) { return manager.put(QNetworkRequest(QUrl(url)), bytes); });
}
} // namespace

class UploadCompletionTest : public DropServiceFixture
{
protected:
    // Asks for a drop through the real client under a fresh uuid. A failure is recorded without
    // stopping the test and gives an empty map, so the caller's own assertions on the answer's
    // fields have to catch it.
    QVariantMap createDrop(const QString& name, const QString& type, qint64 size)
    {
        DictionaryOutcome created;
        client().createDrop(name, 0, type, size, VSKAPIv5::generateUUID(), created.completion());
        EXPECT_TRUE(created.wait());
        EXPECT_FALSE(created.error());
        return created.value().value_or(QVariantMap());
    }
    // Asks the service's test hook what storage holds under the key, which checks the upload
    // independently of what the completion answer claims.
    QJsonObject storedObject(const QString& key)
    {
        return TestHttp::get(hook("/__test/objects/" + key + "?content=0")).json().object();
    }
};

TEST_F(UploadCompletionTest, WhatACompletionSends)
{
    // The service has no drop "d1": it refuses each completion after reading it.
    const QString path = QStringLiteral("/api/v4/items/d1/upload_complete");
    // A missing checksum is still sent, as JSON null, while "multipart" appears in the body when
    // both the id and the parts are given. The last two rows hold one of the two each and expect
    // no "multipart" at all.
    const struct
    {
        const char* name;
        std::optional<QString> checksum;
        std::optional<QString> multipartId;
        std::optional<QStringList> parts;
        QJsonObject body; // the service shows "key" as "[redacted]"
    } rows[] = {
        {"one form upload",
         QStringLiteral("C"),
         std::nullopt,
         std::nullopt,
         {{"key", "[redacted]"}, {"checksum", "C"}}},
        {"without a checksum",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"key", "[redacted]"}, {"checksum", QJsonValue::Null}}},
        {"multipart",
         std::nullopt,
         QStringLiteral("M"),
         QStringList{"E1", "E2"},
         {{"key", "[redacted]"},
          {"checksum", QJsonValue::Null},
          {"multipart", QJsonObject{{"id", "M"}, {"parts", QJsonArray{"E1", "E2"}}}}}},
        {"a multipart id without parts",
         std::nullopt,
         QStringLiteral("M"),
         std::nullopt,
         {{"key", "[redacted]"}, {"checksum", QJsonValue::Null}}},
        {"parts without a multipart id",
         QStringLiteral("C"),
         std::nullopt,
         QStringList{"E1"},
         {{"key", "[redacted]"}, {"checksum", "C"}}},
    };
    for (const auto& row : rows) {
        // Clears the recorded requests so that the one read back below belongs to this row.
        TestHttp::send("DELETE", hook("/__test/requests"));
        DropOutcome completed;
        client().completeUploadWithUrl(api().toString() + path, QStringLiteral("K"), row.checksum,
                                       row.multipartId, row.parts, completed.completion());
        ASSERT_TRUE(completed.wait()) << row.name;
        // The 404 is the expected end: it shows that the request reached the service and that its
        // refusal came back as an error.
        EXPECT_EQ(statusOf(completed.error()), 404) << row.name;
        const QJsonObject request = onlyRequest(path);
        EXPECT_EQ(request.value("method").toString(), "PUT") << row.name;
        EXPECT_EQ(request.value("body").toObject(), row.body) << row.name;
    }
}

TEST_F(UploadCompletionTest, UnusableCompletionAddressesSendNothing)
{
    // Four ways to be unusable: empty, plain words, a path without a host, and a scheme without a
    // host.
    for (const QString& address : {QString(), QStringLiteral("not an address"),
                                   QStringLiteral("/api/v4/items/x"), QStringLiteral("http://")}) {
        DropOutcome completed;
        client().completeUpload(address, QStringLiteral("K"), std::nullopt, std::nullopt, std::nullopt,
                                completed.completion());
        // Checked without waiting: the completion must already have run once, on the main thread,
        // when completeUpload returns.
        EXPECT_EQ(completed.calls(), 1) << address.toStdString();
        EXPECT_TRUE(completed.onMainThread()) << address.toStdString();
        EXPECT_EQ(completed.domain(), "Kivra.APIError.invalidURL") << address.toStdString();
    }
    // Gives a request that was sent by mistake time to reach the service before its record is
    // read.
    QTest::qWait(100);
    EXPECT_TRUE(
        TestHttp::get(hook("/__test/requests")).json().object().value("requests").toArray().isEmpty());
}

TEST_F(UploadCompletionTest, AFormUploadFromCreationToTheFinishedDrop)
{
    const QByteArray file("hello world");
    const QVariantMap created =
        createDrop(QStringLiteral("hello.txt"), QStringLiteral("text/plain"), file.size());
    const QVariantMap s3 = created.value("s3").toMap();
    // Without a multipart id the answer describes a form upload; the 11 bytes of "hello world" are
    // small enough for that.
    ASSERT_FALSE(s3.contains("multipart_id"));
    const StorageAnswer stored = postForm(created.value("url").toString(), s3, file);
    ASSERT_EQ(stored.status, 201) << stored.body.constData();
    // Storage answers the form with an XML body, and the tag is taken from there rather than from
    // a header.
    const auto etag =
        QRegularExpression(QStringLiteral("<ETag>(.*)</ETag>")).match(QString::fromUtf8(stored.body));
    ASSERT_TRUE(etag.hasMatch()) << stored.body.constData();

    DropOutcome completed;
    // The captured tag goes in as the checksum just as storage wrote it, with any quotes it
    // carries; the finished drop is then expected to show the bare MD5.
    client().completeUploadWithUrl(created.value("callback_url").toString(), s3.value("key").toString(),
                                   etag.captured(1), completed.completion());
    ASSERT_TRUE(completed.wait());
    ASSERT_FALSE(completed.error()) << completed.error()->debugDescription().toStdString();
    ASSERT_TRUE(completed.value());
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(completed.value()->slug(), created.value("slug").toString());
    EXPECT_EQ(completed.value()->etag(), md5);
    EXPECT_EQ(storedObject(s3.value("key").toString()).value("md5").toString(), md5);
}

TEST_F(UploadCompletionTest, AMultipartUploadCutByTheClientsSizing)
{
    // One byte more than a standard part forces a second part. That byte is 'z' while the rest is
    // 'k', so losing the last part or joining the two in the wrong order changes the MD5 checked
    // at the end.
    const qint64 size = MultipartPartSizing::StandardPartSize + 1;
    QByteArray file(size, 'k');
    file[size - 1] = 'z';
    const QVariantMap created =
        createDrop(QStringLiteral("clip.bin"), QStringLiteral("application/octet-stream"), size);
    const QVariantMap s3 = created.value("s3").toMap();
    ASSERT_TRUE(s3.contains("multipart_id"));
    const QVariantList addresses = s3.value("put_url").toList();
    // The number of addresses follows requestSegmentsCountFor, while the loop below runs to
    // minSegmentsCountFor. The first must not be smaller than the second, or at(part) would reach
    // past the list.
    ASSERT_EQ(addresses.size(), VSKAPIv5::requestSegmentsCountFor(size));

    const qint64 partSize = VSKAPIv5::segmentsSizeFor(size);
    QStringList etags;
    for (qint64 part = 0; part < VSKAPIv5::minSegmentsCountFor(size); ++part) {
        // mid() stops at the end of the data, so the last part needs no special case: with a part
        // size of P and P + 1 bytes, part 0 takes P bytes and part 1 the single byte left.
        const StorageAnswer put =
            putPart(addresses.at(part).toMap().value("url").toString(), file.mid(part * partSize, partSize));
        ASSERT_EQ(put.status, 200) << put.body.constData();
        // Tags are collected in part order, since the completion sends a plain list in which the
        // position stands for the part number.
        etags << QString::fromLatin1(put.etag);
    }
    ASSERT_EQ(etags.size(), 2);

    DropOutcome completed;
    client().completeUpload(created.value("callback_url").toString(), s3.value("key").toString(),
                            std::nullopt, s3.value("multipart_id").toString(), etags, completed.completion());
    ASSERT_TRUE(completed.wait());
    ASSERT_FALSE(completed.error()) << completed.error()->debugDescription().toStdString();
    ASSERT_TRUE(completed.value());
    // Storage of the S3 kind ends the ETag of a multipart object with the number of its parts,
    // here 2.
    EXPECT_TRUE(completed.value()->etag().endsWith("-2")) << completed.value()->etag().toStdString();
    const QJsonObject object = storedObject(s3.value("key").toString());
    // A multipart ETag is not the MD5 of the content, so whole and correctly ordered bytes are
    // proved by the stored object's own size and hash.
    EXPECT_EQ(object.value("size").toInteger(), size);
    EXPECT_EQ(object.value("md5").toString(),
              QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex()));
}
