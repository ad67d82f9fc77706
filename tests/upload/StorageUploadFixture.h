#pragma once

#include "service/DropServiceFixture.h"
#include "support/LogCapture.h"
#include "support/StorageFaultProxy.h"
#include "upload/StorageTiming.h"
#include "upload/VeskUpload.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>

// Uploads to the local service's object store, through a fault-injecting proxy
// when a test asks for one. Retry waits run at a thousandth of their length. A
// storage request times out after a minute of silence, as a loaded machine's
// store may take seconds to answer a part; cases that stall the store on
// purpose shorten that with stallsTimeOutSoon().
class StorageUploadFixture : public DropServiceFixture
{
protected:
    static constexpr qint64 MiB = 1024 * 1024;
    static constexpr int kRequestTimeoutMs = 60000;
    static constexpr int kStallTimeoutMs = 5000;

    void SetUp() override
    {
        DropServiceFixture::SetUp();
        StorageTiming::setForTesting(0.001, kRequestTimeoutMs);
        m_files = std::make_unique<QTemporaryDir>(); // after the folders were made afresh
        ASSERT_TRUE(m_files->isValid());
    }
    void TearDown() override
    {
        StorageTiming::resetForTesting();
        m_files.reset();
        DropServiceFixture::TearDown();
    }

    // A stalled request times out after kStallTimeoutMs; with `stalls` false
    // the time limit is the usual one again.
    static void stallsTimeOutSoon(bool stalls = true)
    {
        StorageTiming::setForTesting(0.001, stalls ? kStallTimeoutMs : kRequestTimeoutMs);
    }

    // A file of `size` bytes whose content depends on the name, so no two
    // parts are alike.
    QString makeFile(const QString& name, qint64 size)
    {
        const QString path = m_files->filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QByteArray block(1 * MiB, Qt::Uninitialized);
        quint32 seed = qHash(name) | 1;
        for (qint64 written = 0; written < size;) {
            for (char& byte : block) {
                seed = seed * 1664525u + 1013904223u;
                byte = char(seed >> 24);
            }
            const qint64 chunk = qMin<qint64>(block.size(), size - written);
            file.write(block.constData(), chunk);
            written += chunk;
        }
        return path;
    }
    static QByteArray sha256Of(const QString& path)
    {
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        return hash.result().toHex();
    }
    static QByteArray md5Of(const QString& path, qint64 offset, qint64 length)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
            return {};
        return QCryptographicHash::hash(file.read(length), QCryptographicHash::Md5).toHex();
    }

    // The service's answer for a new drop of that file.
    QVariantMap createDrop(const QString& path,
                           const QString& type = QStringLiteral("application/octet-stream"))
    {
        DictionaryOutcome created;
        client().createDrop(QFileInfo(path).fileName(), 0, type, QFileInfo(path).size(),
                            VSKAPIv5::generateUUID(), created.completion());
        EXPECT_TRUE(created.wait());
        EXPECT_FALSE(created.error());
        return created.value().value_or(QVariantMap());
    }

    // The answer with every storage address sent through the proxy.
    static QVariantMap throughProxy(QVariantMap created, const StorageFaultProxy& proxy)
    {
        if (created.contains("url"))
            created["url"] = proxy.rewrite(created.value("url").toString());
        QVariantMap s3 = created.value("s3").toMap();
        if (s3.contains("put_url")) {
            QVariantList urls;
            for (const QVariant& entry : s3.value("put_url").toList()) {
                QVariantMap map = entry.toMap();
                map["url"] = proxy.rewrite(map.value("url").toString());
                urls << map;
            }
            s3["put_url"] = urls;
            created["s3"] = s3;
        }
        return created;
    }

    // The upload record the pipeline would hand over for the new drop.
    static VeskUploadRef recordFor(const QVariantMap& created, const QString& path)
    {
        VeskUploadRef upload = VeskUpload::create();
        upload->setDrop(VSKDrop::initWithDictionary(created));
        upload->setUuid(created.value("uuid").toString());
        upload->setFilename(QFileInfo(path).fileName());
        upload->setFileURL(QUrl::fromLocalFile(path));
        return upload;
    }

    // The stored object's description (size, etag, md5, sha256), or empty
    // when there is no such object. Only the description comes back, not the
    // object's content: tens of MiB in base64 that a loaded machine took most
    // of a minute to send.
    QJsonObject storedObject(const QString& key)
    {
        const auto answer = TestHttp::send(
            QStringLiteral("GET"), hook("/__test/objects/" + key + "?content=0"), {}, {}, kRequestTimeoutMs);
        if (answer.status != 200 && answer.status != 404)
            ADD_FAILURE() << "the stored object " << key.toStdString() << " could not be read (HTTP status "
                          << answer.status << ")";
        return answer.status == 200 ? answer.json().object() : QJsonObject();
    }
    QByteArray storedBytes(const QString& key)
    {
        return TestHttp::send(QStringLiteral("GET"), hook("/__test/objects/" + key + "?raw=1"), {}, {},
                              kRequestTimeoutMs)
            .body;
    }

    // The proxy in front of the service's object store.
    std::unique_ptr<StorageFaultProxy> startProxy()
    {
        auto proxy = std::make_unique<StorageFaultProxy>(s_service->s3Url());
        EXPECT_TRUE(proxy->start());
        return proxy;
    }

    // PUT requests that reached the proxy, by part number.
    static QMap<int, int> putsByPart(const StorageFaultProxy& proxy)
    {
        QMap<int, int> counts;
        for (const auto& request : proxy.requests()) {
            if (request.method != "PUT")
                continue;
            const QUrlQuery query(QUrl(QString::fromUtf8(request.target)));
            ++counts[query.queryItemValue("partNumber").toInt()];
        }
        return counts;
    }

    std::unique_ptr<QTemporaryDir> m_files;
};
