/*
 * Gives tests of the link actions two recorders in place of the real notices and analytics, and a
 * clipboard with known content. The fixture installs both before a test and takes them out after
 * it, so code under test reaches them through the shared installed objects. Notices are kept as
 * short texts in the order of the calls, which lets a test compare the whole list at once.
 */
#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/client/DropLinkNotices.h"
#include "foundation/AnalyticsReporter.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <memory>

// What the link actions told the user, by kind.
class RecordingNotices final : public DropLinkNotices
{
public:
    void linkCopiedForMultipleDrops() override { shown << QStringLiteral("multiple"); }
    void linkIsReadyToShare(const VSKDropRef& drop, int type) override
    {
        // A drop named "a.png" with type 2 is recorded as "ready a.png 2".
        shown << QStringLiteral("ready %1 %2").arg(drop->name()).arg(type);
    }
    void linkUploadedForDrop(const VSKDropRef& drop) override
    {
        shown << QStringLiteral("uploaded ") + drop->name();
    }
    void embedCodeReadyToShare() override { shown << QStringLiteral("embed"); }
    // The second text is not kept, so notices that differ only there look the same to a test.
    void notify(const QString& title, const QString&) override { shown << title; }
    void copyFailed(const QString&) override { shown << QStringLiteral("failed"); }

    QStringList shown;
};

// Installs both recorders for each test; the clipboard starts with a marker.
class DropActionsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        DropLinkNotices::install(notices);
        AnalyticsReporter::install(analytics);
        // The direct-link copy setting is offered.
        UserDefaults::standard().setBool(QStringLiteral("copyDirectLinkEnabled"), true);
        // A test that still reads "before" afterwards knows that nothing was copied.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override
    {
        DropLinkNotices::install(nullptr);
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
    static const QMimeData* clipboardData() { return QGuiApplication::clipboard()->mimeData(); }

    // An address left out becomes an empty QUrl, which is how a test asks for a drop without a
    // direct or download link.
    static VSKDropRef drop(const QString& name, const QString& share, const QString& direct = {},
                           const QString& download = {})
    {
        const VSKDropRef d = VSKDrop::create();
        d->setName(name);
        d->setShareURL(QUrl(share));
        d->setDirectURL(QUrl(direct));
        d->setDownloadURL(QUrl(download));
        return d;
    }

    std::shared_ptr<RecordingNotices> notices = std::make_shared<RecordingNotices>();
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
};
