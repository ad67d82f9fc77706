#pragma once

#include "mainwindow/VeskOrganization.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;

// The entries the main window adds to the settings (gear) menu: the
// organisations at its top, which all carry EntryTag so that each rebuild can
// remove them, and the four build-environment entries of non-production
// builds. Every entry names its command in the "kivraAction" property, as the
// application's own menu entries do; an organisation entry carries the
// organisation's dictionary as its data.
//
// Main thread.
class VeskSettingsMenu
{
public:
    static constexpr int EntryTag = 9999;
    static inline const char* TagProperty = "kivraTag";
    static inline const char* ActionProperty = "kivraAction";
    static inline const char* IndentationProperty = "indentationLevel";
    static inline const QString ChangeOrganizationAction = QStringLiteral("changeOrganization:");
    static inline const QString PersonalTitle = QStringLiteral("Personal");
    static inline const QString CreateTeamTitle = QStringLiteral("Create Team");

    struct Built
    {
        // The organisations to apply to the account, in menu order: the
        // personal one when no organisation was chosen yet, else the chosen one.
        QList<VeskOrganization> selected;
        // The user belongs to a team (or chose an organisation by id).
        bool member = false;
    };

    // Replaces the organisation entries: "Personal" (the personal
    // organisation) with its own name indented below it, then the teams
    // sorted by title without regard to case (one entry per exact title, the
    // later one kept), then a separator, and, when `label` is not empty, the
    // label entry and a second separator. The entry of the stored
    // organisation is checked (the personal one for an empty id). An entry
    // titled "Create Team" is left out in the store edition or once the user
    // is a member. Choosing an organisation or the label entry calls `chosen`.
    static Built rebuildOrganizationEntries(QMenu* menu, const QList<VeskOrganization>& organizations,
                                            const QString& storedId, const QString& label, bool storeEdition,
                                            const std::function<void(QAction*)>& chosen);
    static void removeOrganizationEntries(QMenu* menu);
    static bool isOrganizationEntry(const QAction* entry);
    // The organisation an entry stands for; nothing for the label entry.
    static std::optional<VeskOrganization> organizationOf(const QAction* entry);
    // Checks the entry of the organisation with that id (the personal one for
    // the empty id; the last such entry when several match) and unchecks the
    // other organisation entries. Answers the checked entry, or null.
    static QAction* checkOrganization(QMenu* menu, const QString& organizationId);
    // Takes the check mark off every organisation entry (the label entry was chosen).
    static void uncheckOrganizations(QMenu* menu);

    // The build-environment entries, each added once however often this runs.
    struct EnvironmentActions
    {
        std::function<void()> changeEnvironment;
        std::function<void()> copyToken;
        std::function<void()> invalidateToken;
        std::function<void()> invalidateRefreshToken;
    };
    static void ensureEnvironmentEntries(QMenu* menu, const EnvironmentActions& actions);
    static QStringList environmentTitles();

    // Enables and checks one entry: the auto-upload switch shows the setting;
    // without a valid account new drop, paste and the switch are disabled.
    static bool validateMenuItem(QAction* entry, bool validAccount, bool autouploadScreenshots);
    static QString actionOf(const QAction* entry);
};
