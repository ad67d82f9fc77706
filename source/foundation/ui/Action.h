#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// One entry of the actions toolbar and the actions list: what it is called and
// shows, the slot it invokes on its target, the settings key of its global
// shortcut and whether it is new. A plain value, copied freely.
struct Action
{
    qint64 id = 0;
    QString name;
    QString imageName;
    QString description;
    std::optional<QString> title;
    // Name of the target's slot, such as "recordClicked".
    QByteArray selector;
    std::optional<QString> shortcutKey;
    std::optional<QString> color;
    bool isNew = false;

    // The stored global shortcut as shown beside the entry: its modifiers and
    // then its key, nothing between ("Ctrl+Shift+5"). Empty when the entry has
    // no shortcut key, nothing usable is stored under it, or the key has no
    // name; callers then show the description alone.
    QString shortcutDisplayText() const;

    bool operator==(const Action&) const = default;
};
