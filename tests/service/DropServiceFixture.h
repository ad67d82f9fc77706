#pragma once

#include "drops/VSKDrop.h"
#include "foundation/MainScreenDensity.h"
#include "foundation/VeskPath.h"
#include "service/AccountServiceFixture.h"

#include <QDir>
#include <QFile>

// The drop, collection, security and upload endpoints against the local
// service: drops seeded for the signed-in user, and the cached first page.
class DropServiceFixture : public AccountServiceFixture
{
protected:
    using DropRecord = VSKAPIv5::DropRecord;
    using DropsOutcome = EndpointOutcome<std::optional<QList<DropRecord>>>;
    using DropOutcome = EndpointOutcome<DropRecord>;
    using DictionaryOutcome = EndpointOutcome<std::optional<QVariantMap>>;
    using SuccessOutcome = EndpointOutcome<bool>;

    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        MainScreenDensity::setProvider(nullptr);
    }
    void TearDown() override
    {
        MainScreenDensity::setProvider(nullptr);
        AccountServiceFixture::TearDown();
    }

    // Seeds drops for the signed-in user (fields as the service's items hook
    // takes them); answers them newest first, as the service lists them.
    QJsonArray seedDrops(QJsonObject fields = {})
    {
        fields.insert("user_id", userId.toInt());
        const auto answer = TestHttp::postJson(hook("/__test/items"), QJsonDocument(fields));
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().object().value("items").toArray();
    }
    QString seedDrop(const QJsonObject& fields = {})
    {
        const QJsonArray items = seedDrops(fields);
        return items.isEmpty() ? QString() : items.first().toObject().value("slug").toString();
    }

    // A call of the service as the signed-in user, beside the client.
    TestHttp::Answer asUser(const QString& method, const QString& path, const QJsonObject& body = {})
    {
        return TestHttp::send(method, hook(path),
                              body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(),
                              client().token().toUtf8());
    }

    static DropRecord record(const QString& slug, bool isCollection = false)
    {
        DropRecord drop = VSKDrop::create();
        drop->setSlug(slug);
        drop->setIsCollection(isCollection);
        return drop;
    }
    static QStringList slugsOf(const QList<DropRecord>& drops)
    {
        QStringList slugs;
        for (const auto& drop : drops)
            slugs << drop->slug();
        return slugs;
    }
    static QStringList slugsOf(const QJsonArray& drops)
    {
        QStringList slugs;
        for (const auto& drop : drops)
            slugs << drop.toObject().value("slug").toString();
        return slugs;
    }

    static QString cacheFolder() { return VeskPath::applicationSupportDirectory(); }
    static QString cacheFile(const QString& user) { return QDir(cacheFolder()).filePath(user + ".json"); }
    static QByteArray cacheBytes(const QString& user)
    {
        QFile file(cacheFile(user));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
