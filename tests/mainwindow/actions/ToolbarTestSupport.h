/*
 * Gives toolbar tests a fixture that swaps the shared toolbar services and the analytics reporter
 * for recorders. Commands land in one list in the order they were given, events in another, and
 * tests compare those lists. Both targets are global, so teardown has to clear them again.
 */
#pragma once

// What the actions toolbar's tests share: settings with the registered
// defaults, analytics and the application's commands recorded.

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraFeature.h"
#include "foundation/RequestVideoFeature.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/actions/ActionsToolbarServices.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QStringList>

#include <memory>

class ToolbarFixture : public KivraTest
{
protected:
    struct Call
    {
        QString member;
        QString sender;
        bool inHD = false;
        bool operator==(const Call&) const = default;
    };

    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::registerDefaults();
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
        ActionsToolbarServices& services = ActionsToolbarServices::shared();
        // Emptied before it is filled, so a callback that this setup does not assign cannot linger
        // from earlier use.
        services = {};
        services.perform = [this](const QString& member, const QString& sender, bool inHD) {
            calls.append({member, sender, inHD});
        };
        services.hideWindow = [this] { calls.append({QStringLiteral("hideWindow"), QString()}); };
        services.showMoreActions = [this] { calls.append({QStringLiteral("showMoreActions"), QString()}); };
    }
    void TearDown() override
    {
        // The callbacks hold a pointer to this fixture and must be gone before it is destroyed.
        ActionsToolbarServices::shared() = {};
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    // The ids and the mark that the user chose them are stored separately, so a test can save a
    // list with userSet false.
    static void setSaved(const QList<int>& ids, bool userSet = true)
    {
        QVariantList values;
        for (int id : ids)
            values << qint64(id);
        UserDefaults::standard().setArray(QStringLiteral("veskSaveActions"), values);
        UserDefaults::standard().setBool(QStringLiteral("veskSaveActionsUserSet"), userSet);
    }
    static void setFeaturesNew(bool isNew)
    {
        KivraFeature(QStringLiteral("ScrollingCapture")).setIsNewFeature(isNew);
        RequestVideoFeature().setIsNewFeature(isNew);
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& e : analytics->events())
            names << e.name;
        return names;
    }

    std::shared_ptr<RecordingAnalytics> analytics;
    QList<Call> calls;
};
