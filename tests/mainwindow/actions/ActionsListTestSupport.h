/*
 * Puts the settings into a known state for tests of the actions list and records what the list
 * does to the outside: analytics events, toolbar updates and actions it asks to have performed.
 * `SetUp` installs the recorders application-wide and subscribes to two notifications, and
 * `TearDown` undoes this before the base class cleans up. Static helpers write and read the two
 * settings keys directly, and turn actions and rows into plain lists that a test can compare. A
 * test calls `store()` before it creates a controller, then compares `rowsOf()` with
 * `expectedRows()`.
 */
#pragma once

#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationServices.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/actions/ActionViewCell.h"
#include "mainwindow/actions/ActionsViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/HotkeyServices.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <memory>

// Settings with both new features already seen (no reading adjustment, no
// "new" action), the analytics recorded, the toolbar's notifications counted.
class ActionsListFixture : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::registerDefaults();
        setFeaturesSeen(true);
        AnalyticsReporter::install(analytics);
        ApplicationServices::install(services);
        auto& center = NotificationCenter::defaultCenter();
        tokens << center.addObserver(ActionNotifications::UpdateActionsToolBar,
                                     [this](const Notification&) { ++toolbarUpdates; });
        // The notification carries the action itself as its object, so a test can check which
        // action was asked for without anything being run.
        tokens << center.addObserver(
            ActionNotifications::PerformSelectorWithAction,
            [this](const Notification& note) { performed << note.object.value<Action>(); });
    }
    // The observers capture `this`, so they must be gone before the fixture is destroyed; a later
    // notification would otherwise reach a dead object.
    void TearDown() override
    {
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        ApplicationServices::install(nullptr);
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }

    // Seen means not new. With true, missing actions are appended at the end; with false, Request
    // is also read as fourth unless the user arranged the list.
    static void setFeaturesSeen(bool seen)
    {
        UserDefaults::standard().setBool(QStringLiteral("hasSeenOnboarding.RequestVideo"), seen);
        UserDefaults::standard().setBool(QStringLiteral("hasSeenOnboarding.ScrollingCapture"), seen);
    }
    // Writes both keys every time, so that no case inherits the user flag of the one before.
    static void store(const QList<int>& ids, bool userSet)
    {
        QVariantList values;
        for (int id : ids)
            values << qint64(id);
        UserDefaults::standard().setArray(QStringLiteral("veskSaveActions"), values);
        UserDefaults::standard().setBool(QStringLiteral("veskSaveActionsUserSet"), userSet);
    }
    // Reads the settings themselves and not `VeskPreferences::actions()`, which may move Request
    // while reading and so hide what was really saved.
    static QList<int> stored()
    {
        QList<int> ids;
        for (const QVariant& value : UserDefaults::standard().arrayForKey(QStringLiteral("veskSaveActions")))
            ids << value.toInt();
        return ids;
    }
    static bool userSet()
    {
        return UserDefaults::standard().boolForKey(QStringLiteral("veskSaveActionsUserSet"));
    }

    static QList<int> idsOf(const QList<Action>& actions)
    {
        QList<int> ids;
        for (const Action& action : actions)
            ids << int(action.id);
        return ids;
    }
    // What the rows show, top to bottom: a header's text or an action's id.
    static QStringList rowsOf(const ActionsViewController& list)
    {
        QStringList rows;
        for (int row = 0; row < list.tableView()->model()->rowCount(); ++row) {
            QWidget* view = list.viewForRow(row);
            // An action cell without an action gives -1 and a row without a view gives "?".
            // Neither occurs in `expectedRows`, so such a row shows up as a mismatch.
            if (auto* cell = qobject_cast<ActionViewCell*>(view))
                rows << QString::number(cell->action() ? cell->action()->id : -1);
            else
                rows << (view ? view->findChild<QLabel*>()->text() : QStringLiteral("?"));
        }
        return rows;
    }
    // The rows as they must stand for the shown list.
    static QStringList expectedRows(const QList<int>& ids)
    {
        QStringList rows{QStringLiteral("Primary actions")};
        for (int index = 0; index < ids.size(); ++index) {
            // The second header comes just before the first id past the primary ones, so a list of
            // `PrimaryCount` ids or fewer has none.
            if (index == Action::PrimaryCount)
                rows << QStringLiteral("Additional actions");
            rows << QString::number(ids.at(index));
        }
        return rows;
    }
    QList<RecordingAnalytics::Event> reorderedEvents() const
    {
        QList<RecordingAnalytics::Event> found;
        for (const auto& event : analytics->events())
            if (event.name == ActionsViewController::ReorderedEvent)
                found << event;
        return found;
    }

    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<HotkeyServices> services = std::make_shared<HotkeyServices>();
    // Kept so that `TearDown` can remove exactly the observers added in `SetUp`.
    QList<NotificationCenter::Token> tokens;
    int toolbarUpdates = 0;
    QList<Action> performed;
};
