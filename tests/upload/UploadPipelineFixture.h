#pragma once

#include "foundation/VeskPreferences.h"
#include "notifications/NotificationBusFixture.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "upload/StorageUploadFixture.h"
#include "upload/VeskFailedUploadController.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>

// The whole upload road against the local service and its object store, with
// desktop notices going to the test's notification server on a private bus.
// Each record the pipeline starts is caught when it is initiated, so a test
// can wait for its end.
class UploadPipelineFixture : public StorageUploadFixture
{
protected:
    static void SetUpTestSuite()
    {
        StorageUploadFixture::SetUpTestSuite();
        s_bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(s_bus->start()) << s_bus->errorString().toStdString();
        s_server = std::make_unique<NotificationTestServer>(s_bus->connect(QStringLiteral("upload-server")));
        ASSERT_TRUE(s_server->registerService());
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_bus.reset();
        StorageUploadFixture::TearDownTestSuite();
    }

    void SetUp() override
    {
        StorageUploadFixture::SetUp();
        VeskPreferences::registerDefaults();
        auto account = VeskAccountController::sharedController().account();
        account->setConfirmed(true);
        s_server->clear();
        notifications = std::make_unique<SystemNotifications>(
            s_bus->connect(QStringLiteral("upload-client-%1").arg(++s_clients)));
        VeskNotification::setSystemNotifications(notifications.get());
        host = std::make_shared<RecordingNotificationHost>();
        VeskNotification::setHost(host);
        VeskUploadController::sharedController();
        VeskFailedUploadController::sharedController().cleanQueue();
        Pasteboard::general()->writeText(QStringLiteral("before"));
        m_token = NotificationCenter::defaultCenter().addObserver(
            VeskUpload::InitiatedNotification,
            [this](const Notification& n) { records << n.object.value<VeskUploadRef>(); });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        // Nothing of this test may still run into the next one.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return !VeskUploadController::sharedController().isUploading(); }, 10000))
            << "an upload of this test was still running at its end";
        VeskNotification::setHost(nullptr);
        VeskNotification::setSystemNotifications(nullptr);
        notifications.reset();
        StorageUploadFixture::TearDown();
    }

    // The next record the pipeline starts, once it has ended (completed,
    // failed or cancelled); none when none ended in time.
    VeskUploadRef waitForEnd(int index = 0, int timeoutMs = 30000)
    {
        const bool ended = QTest::qWaitFor(
            [&] {
                return records.size() > index && records.at(index)->state() >= VeskUpload::StateCompleted;
            },
            timeoutMs);
        return ended ? records.at(index) : nullptr;
    }

    // Every drop as the service stores it (with its object key and trash date).
    QJsonArray storedDrops()
    {
        return TestHttp::get(hook("/__test/store/drops"))
            .json()
            .object()
            .value("value")
            .toObject()
            .value("drops")
            .toArray();
    }
    // The stored drop whose field (slug, uuid) has the value; empty when none.
    QJsonObject storedDrop(const QString& value, const QString& field = QStringLiteral("slug"))
    {
        for (const auto& drop : storedDrops())
            if (drop.toObject().value(field).toString() == value)
                return drop.toObject();
        return {};
    }
    QByteArray storedBytesOf(const QString& slug)
    {
        return storedBytes(storedDrop(slug).value("object_key").toString());
    }
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The names inside a zip archive.
    static QStringList zipEntries(const QByteArray& archive)
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("a.zip"));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(archive);
        file.close();
        QProcess unzip;
        unzip.start("unzip", {"-Z1", file.fileName()});
        unzip.waitForFinished(10000);
        QStringList names = QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }
    QStringList noticeTitles() const
    {
        QStringList titles;
        for (const auto& call : s_server->calls())
            titles << call.summary;
        return titles;
    }

    static inline std::unique_ptr<PrivateSessionBus> s_bus;
    static inline std::unique_ptr<NotificationTestServer> s_server;
    static inline int s_clients = 0;
    std::unique_ptr<SystemNotifications> notifications;
    std::shared_ptr<RecordingNotificationHost> host;
    QList<VeskUploadRef> records;

private:
    NotificationCenter::Token m_token = 0;
};
