/*
 * Builds and maintains the organisation and environment entries of a menu the caller owns. State
 * lives on the QActions themselves: a tag marks what a rebuild may remove, a property names the
 * command, and the data holds the organisation's dictionary. A rebuild removes the tagged entries,
 * creates and sorts new ones, then inserts them above what is left. The check functions later find
 * organisations by reading that dictionary back, so no separate list has to be kept in step with
 * the menu.
 */
#include "mainwindow/VeskSettingsMenu.h"

#include <QAction>
#include <QCollator>
#include <QKeySequence>
#include <QMap>
#include <QMenu>

#include <algorithm>

namespace {
// The entry is owned by the menu but not yet listed in it; the caller still has to insert it.
QAction* newEntry(QMenu* menu, const QString& title)
{
    auto* entry = new QAction(title, menu);
    entry->setProperty(VeskSettingsMenu::TagProperty, VeskSettingsMenu::EntryTag);
    return entry;
}

QAction* newSeparator(QMenu* menu)
{
    QAction* separator = newEntry(menu, QString());
    separator->setSeparator(true);
    return separator;
}

QAction* newOrganizationEntry(QMenu* menu, const VeskOrganization& organization, const QString& title,
                              const std::function<void(QAction*)>& chosen)
{
    QAction* entry = newEntry(menu, title);
    entry->setProperty(VeskSettingsMenu::ActionProperty, VeskSettingsMenu::ChangeOrganizationAction);
    // organizationOf reads this dictionary back, which is how an entry is later matched to an
    // organisation id.
    entry->setData(organization.dictionary());
    entry->setCheckable(true);
    // The callback is captured by value, so it may outlive the caller's copy, and the menu as
    // context ends the connection with the menu.
    QObject::connect(entry, &QAction::triggered, menu, [entry, chosen] {
        if (chosen)
            chosen(entry);
    });
    return entry;
}

struct EnvironmentEntry
{
    const char* title;
    const char* action;
    int index;
};

// The order must match the handlers array in ensureEnvironmentEntries, which pairs the two by
// position. The number is the entry's wanted place in the menu, counted from zero.
constexpr EnvironmentEntry environmentEntries[] = {
    {"Environment", "changeEnvironment:", 7},
    {"Copy Token", "copyToken:", 8},
    {"Invalidate Token", "invalidateToken:", 9},
    {"Invalidate Refresh Token", "invalidateRefreshToken:", 10},
};
} // namespace

bool VeskSettingsMenu::isOrganizationEntry(const QAction* entry)
{
    return entry && entry->property(TagProperty).toInt() == EntryTag;
}

QString VeskSettingsMenu::actionOf(const QAction* entry)
{
    return entry ? entry->property(ActionProperty).toString() : QString();
}

std::optional<VeskOrganization> VeskSettingsMenu::organizationOf(const QAction* entry)
{
    // Separators, the indented name and the label entry carry the tag but no dictionary, so they
    // stop here.
    if (!isOrganizationEntry(entry) || entry->data().typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return VeskOrganization::fromVariant(entry->data());
}

void VeskSettingsMenu::removeOrganizationEntries(QMenu* menu)
{
    if (!menu)
        return;
    // actions() returns a list of its own, so removing entries from the menu does not disturb the
    // loop.
    for (QAction* entry : menu->actions()) {
        if (isOrganizationEntry(entry)) {
            menu->removeAction(entry);
            // Deletion waits for the event loop, so an entry whose own triggered signal led to a
            // rebuild is not destroyed while that signal is still being delivered.
            entry->deleteLater();
        }
    }
}

VeskSettingsMenu::Built
VeskSettingsMenu::rebuildOrganizationEntries(QMenu* menu, const QList<VeskOrganization>& organizations,
                                             const QString& storedId, const QString& label, bool storeEdition,
                                             const std::function<void(QAction*)>& chosen)
{
    Built built;
    if (!menu)
        return built;
    removeOrganizationEntries(menu);

    QAction* personalEntry = nullptr;
    QString personalName;
    // Filed by exact title: a later team of the same title replaces an earlier one.
    QMap<QString, QAction*> teams;
    for (const VeskOrganization& organization : organizations) {
        QAction* entry = newOrganizationEntry(menu, organization, organization.name(), chosen);
        // An empty stored id means nothing was chosen yet and selects the personal organisation.
        // Organisations read by fromVariant have a non-empty id, so for them the two conditions do
        // not overlap.
        const bool selectedAsPersonal = storedId.isEmpty() && organization.isPersonal();
        const bool selectedById = storedId == organization.id();
        if (selectedAsPersonal || selectedById) {
            entry->setChecked(true);
            built.selected.append(organization);
            if (selectedById)
                built.member = true;
        }
        if (organization.isPersonal()) {
            // A second personal organisation replaces the first. The real name is saved before the
            // title becomes "Personal", because the indented line below shows it.
            if (personalEntry)
                personalEntry->deleteLater();
            personalName = organization.name();
            entry->setText(PersonalTitle);
            personalEntry = entry;
        } else {
            built.member = true;
            if (QAction* earlier = teams.value(organization.name()))
                earlier->deleteLater();
            teams.insert(organization.name(), entry);
        }
    }

    // QMap returns the teams in case-sensitive title order, and the stable sort keeps that order
    // where titles differ only in case: "Beta", "alpha", "beta" become "alpha", "Beta", "beta".
    QList<QAction*> sortedTeams = teams.values();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(sortedTeams.begin(), sortedTeams.end(), [&collator](const QAction* a, const QAction* b) {
        return collator.compare(a->text(), b->text()) < 0;
    });

    QList<QAction*> entries;
    if (personalEntry) {
        entries.append(personalEntry);
        QAction* name = newEntry(menu, QStringLiteral("    ") + personalName);
        name->setProperty(IndentationProperty, 1);
        // This line only shows the name, so it has no command and cannot be chosen.
        name->setEnabled(false);
        entries.append(name);
    }
    entries.append(sortedTeams);
    entries.append(newSeparator(menu));
    if (!label.isEmpty()) {
        // Shares the command of the organisation entries but has no data, so organizationOf
        // answers nothing for it and the callback can tell it apart.
        QAction* labelEntry = newEntry(menu, label);
        labelEntry->setProperty(ActionProperty, ChangeOrganizationAction);
        labelEntry->setCheckable(true);
        QObject::connect(labelEntry, &QAction::triggered, menu, [labelEntry, chosen] {
            if (chosen)
                chosen(labelEntry);
        });
        entries.append(labelEntry);
        entries.append(newSeparator(menu));
    }

    // Read after the old entries are gone, so this is the first entry that stays. Inserting each
    // new one before it keeps their order; in an empty menu it is null and insertAction appends.
    QAction* const top = menu->actions().value(0, nullptr);
    for (QAction* entry : entries) {
        // Tested only now because built.member is not final until all organisations have been
        // seen.
        if (entry->text() == CreateTeamTitle && (storeEdition || built.member)) {
            entry->deleteLater();
            continue;
        }
        menu->insertAction(top, entry);
    }
    return built;
}

QAction* VeskSettingsMenu::checkOrganization(QMenu* menu, const QString& organizationId)
{
    if (!menu)
        return nullptr;
    // The match is found first and the marks are set in a second pass, so a later match can still
    // replace an earlier one without leaving two entries checked.
    QAction* matched = nullptr;
    const QList<QAction*> entries = menu->actions();
    for (QAction* entry : entries) {
        const auto organization = organizationOf(entry);
        if (!organization)
            continue;
        const bool matches =
            organizationId.isEmpty() ? organization->isPersonal() : organization->id() == organizationId;
        if (matches)
            matched = entry;
    }
    for (QAction* entry : entries) {
        if (!isOrganizationEntry(entry) || !entry->isCheckable())
            continue;
        // Without a match this clears every checkable organisation entry, the label entry
        // included.
        entry->setChecked(entry == matched);
    }
    return matched;
}

void VeskSettingsMenu::uncheckOrganizations(QMenu* menu)
{
    if (!menu)
        return;
    for (QAction* entry : menu->actions())
        if (isOrganizationEntry(entry) && entry->isCheckable())
            entry->setChecked(false);
}

QStringList VeskSettingsMenu::environmentTitles()
{
    QStringList titles;
    for (const EnvironmentEntry& entry : environmentEntries)
        titles.append(QString::fromLatin1(entry.title));
    return titles;
}

void VeskSettingsMenu::ensureEnvironmentEntries(QMenu* menu, const EnvironmentActions& actions)
{
    if (!menu)
        return;
    const std::function<void()> handlers[] = {actions.changeEnvironment, actions.copyToken,
                                              actions.invalidateToken, actions.invalidateRefreshToken};
    for (int i = 0; i < 4; ++i) {
        const EnvironmentEntry& spec = environmentEntries[i];
        const QString title = QString::fromLatin1(spec.title);
        // Read anew in each round so that the index counts entries just added. With 12 entries
        // "Environment" goes in at 7 and "Copy Token" at 8, right below it; with 7 entries both
        // are appended.
        const QList<QAction*> existing = menu->actions();
        // An entry already present keeps the handler from the run that added it; handlers passed
        // later are not connected.
        if (std::any_of(existing.begin(), existing.end(),
                        [&title](const QAction* a) { return a->text() == title; }))
            continue;
        // Made without the tag, so rebuilding the organisation entries leaves it in place.
        auto* entry = new QAction(title, menu);
        entry->setProperty(ActionProperty, QString::fromLatin1(spec.action));
        if (i == 0) {
            entry->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::SHIFT | Qt::Key_E));
            entry->setShortcutContext(Qt::ApplicationShortcut);
        }
        const std::function<void()> handler = handlers[i];
        QObject::connect(entry, &QAction::triggered, menu, [handler] {
            if (handler)
                handler();
        });
        QAction* before = spec.index < existing.size() ? existing.at(spec.index) : nullptr;
        menu->insertAction(before, entry);
    }
}

bool VeskSettingsMenu::validateMenuItem(QAction* entry, bool validAccount, bool autouploadScreenshots)
{
    if (!entry)
        return false;
    const QString action = actionOf(entry);
    if (action == QLatin1String("toggleAutouploadScreenshots:")) {
        entry->setCheckable(true);
        entry->setChecked(autouploadScreenshots);
    }
    static const QStringList accountActions = {QStringLiteral("newDrop:"), QStringLiteral("paste:"),
                                               QStringLiteral("toggleAutouploadScreenshots:")};
    // Only the three listed commands depend on the account. An entry with another command, or
    // none, is enabled.
    const bool enabled = validAccount || !accountActions.contains(action);
    entry->setEnabled(enabled);
    return enabled;
}
