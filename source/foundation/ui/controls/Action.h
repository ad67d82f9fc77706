#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

// One entry of the actions toolbar and the actions list: what it is called and
// shows, the slot it invokes on its target, the settings key of its global
// shortcut and whether it is new. A plain value, copied freely.
struct Action
{
    // The catalogue numbers; also the tags of the toolbar's tile buttons and
    // the values of the saved order ("veskSaveActions").
    enum Id : qint64
    {
        More = 0, // the toolbar's own "More" tile, never stored
        Record = 1,
        Screenshot = 2,
        Gif = 3,
        Annotate = 4,
        ScrollingScreenshot = 5,
        UploadFile = 6,
        FullScreenshot = 7,
        DelayedScreenshot = 8,
        CameraOnly = 9,
        UploadClipboard = 10,
        CaptureWindow = 11,
        CapturePreviousArea = 12,
        Request = 13,
    };

    // Number of tiles before the "More" tile; saved positions from here on go
    // into the "More" menu.
    static constexpr int PrimaryCount = 4;

    qint64 id = 0;
    QString name;
    QString imageName;
    QString description;
    std::optional<QString> title;
    // Name of the target's slot, such as "recordClicked". Slots whose name ends
    // in "WithButton" take the clicked button as an optional argument, so they
    // can be invoked by name with no argument as well.
    QByteArray selector;
    std::optional<QString> shortcutKey;
    std::optional<QString> color;
    bool isNew = false;

    // The stored global shortcut as shown beside the entry: its modifiers and
    // then its key, nothing between ("Ctrl+Shift+5"). Empty when the entry has
    // no shortcut key, nothing usable is stored under it, or the key has no
    // name; callers then show the description alone.
    QString shortcutDisplayText() const;

    // The name, then " (" + shortcutDisplayText() + ")" when there is one:
    // the tile's tooltip and accessibility help.
    QString tooltipText() const;
    // The label under a tile: the title, else the name.
    QString tileTitle() const { return title.value_or(name); }
    // "Action" + id + name, no separators ("Action1Record", "Action0More").
    QString accessibilityIdentifier() const;
    // The image of the entry's "More" menu row: imageName + "_mm".
    QString menuImageName() const { return imageName + QStringLiteral("_mm"); }

    // The thirteen entries in id order. Rebuilt on every call, so isNew follows
    // the settings of the moment.
    static QList<Action> catalogue();
    // The first catalogue entry with that id; nothing for unknown ids.
    static std::optional<Action> withId(qint64 id);
    // The entries of the given ids in that order; unknown ids are skipped.
    static QList<Action> resolve(const QList<int>& ids);
    // The registered default order: 1, 2, 3, 13, 4, 5, ..., 12.
    static QList<int> defaultOrder();
    // The toolbar's "More" entry (id 0, "More", "pellmar_more",
    // selector "moreActionWithButton").
    static Action moreEntry();

    // Adds every catalogue action missing from the saved order: a new action at
    // position 4 (appended when the list is shorter), others at the end. The
    // list is stored after each insertion without touching the user flag.
    // Nothing happens when the stored list holds anything but numbers.
    static void insertMissingActions();
    // The same, on a given list; calls `store` after each insertion.
    static QList<int> withMissingActions(QList<int> ids,
                                         const std::function<void(const QList<int>&)>& store = {});

    bool operator==(const Action&) const = default;
};

Q_DECLARE_METATYPE(Action)

// Names of the notifications exchanged by the actions toolbar, its tiles and
// the actions list.
namespace ActionNotifications {
// user info "VeskActionButtonTag" (number), "state" (bool), "tooltip" (text)
inline const QString ButtonStateChange = QStringLiteral("VeskActionButtonStateChange");
// user info "tooltip" (text), "tag"
inline const QString PrimaryTooltipUpdate = QStringLiteral("VeskPrimaryTooltipUpdate");
// no object: the saved order changed, rebuild the tiles when it differs
inline const QString UpdateActionsToolBar = QStringLiteral("VeskUpdateActionsToolBar");
// object: the Action to run (QVariant::fromValue<Action>); the toolbar runs
// its selector on the main thread and the poster waits for it
inline const QString PerformSelectorWithAction = QStringLiteral("VeskperformSelectorWithAction");
} // namespace ActionNotifications
