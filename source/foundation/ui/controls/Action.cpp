/*
 * Builds the fixed table of toolbar actions and works on it: lookup by id, turning a saved list of
 * ids into entries, composing shortcut texts, and adding ids that a saved list lacks. catalogue()
 * is the single source, and the lookups rebuild it on each call, so the two feature flags are read
 * afresh. Saved orders hold ids alone, as int, while an Action keeps its id as qint64; hence the
 * conversions.
 */
#include "foundation/ui/controls/Action.h"

#include "foundation/KivraFeature.h"
#include "foundation/RequestVideoFeature.h"
#include "foundation/VeskPreferences.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <algorithm>

QString Action::shortcutDisplayText() const
{
    // Unset for moreEntry(), whose tooltip is therefore its bare name.
    if (!shortcutKey)
        return {};
    const std::optional<Shortcut> shortcut = VeskPreferences::shortcutForKey(*shortcutKey);
    if (!shortcut)
        return {};
    const QString modifiers = GlobalShortcutsKeyMap::modifierText(shortcut->modifierFlags());
    const QString key = GlobalShortcutsKeyMap::keyName(shortcut->keyCode());
    // Modifiers without a key name would not tell the user what to press, so nothing is shown.
    if (key.isEmpty())
        return {};
    return QStringLiteral("%1%2").arg(modifiers, key);
}

QString Action::tooltipText() const
{
    const QString shortcut = shortcutDisplayText();
    // Both texts go into one arg call, which fills the markers in a single pass, so a percent sign
    // inside the name is not taken for a marker.
    return shortcut.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, shortcut);
}

QString Action::accessibilityIdentifier() const
{
    // Each arg fills the lowest-numbered marker left, so the id goes in first and then the name: 3
    // and "GIF" give "Action3GIF".
    return QStringLiteral("Action%1%2").arg(id).arg(name);
}

namespace {
Action entry(qint64 id, const char* name, const char* title, const char* image, const char* description,
             const char* selector, const char* shortcutKey, const char* color, bool isNew = false)
{
    Action action;
    action.id = id;
    action.name = QString::fromUtf8(name);
    action.title = QString::fromUtf8(title);
    action.imageName = QString::fromUtf8(image);
    action.description = QString::fromUtf8(description);
    action.selector = selector;
    action.shortcutKey = QString::fromUtf8(shortcutKey);
    action.color = QString::fromUtf8(color);
    action.isNew = isNew;
    return action;
}
} // namespace

QList<Action> Action::catalogue()
{
    const bool scrollingIsNew = KivraFeature(QStringLiteral("ScrollingCapture")).isNewFeature();
    const bool requestIsNew = RequestVideoFeature().isNewFeature();
    // Each row runs id, name, title, image, description, slot, shortcut key, colour. The name
    // feeds the tooltip and the title the tile's label, so the two may differ: "Upload File" is
    // labelled "Upload". The slot is looked up by name, so renaming one on the target means
    // changing it here too.
    return {
        entry(Record, "Record", "Record", "record", "Record either your full screen or selected area.",
              "recordClicked", "recordScreenShortcut", "KivraPink"),
        entry(Screenshot, "Screenshot", "Screenshot", "screenshot", "Take a screenshot of a selected area.",
              "captureClicked", "takeScreenshotShortcut", "blueColor"),
        entry(Gif, "GIF", "GIF", "gif", "Create a GIF recording of your full screen or selected area.",
              "recordGIFClicked", "recordScreenGifShortcut", "KivraOrange"),
        entry(Annotate, "Annotate", "Annotate", "annotate",
              "Take a screenshot of a selected area and annotate.", "annotateClicked",
              "takeScreenshotAndAnnotate", "KivraGreen"),
        entry(ScrollingScreenshot, "Scrolling Screenshot", "Scrolling Screenshot", "scrollingss",
              "Record the contents of a scrollable region.", "scrollingScreenshotClickedWithButton",
              "scrollingScreenshotShortcut", "KivraGray", scrollingIsNew),
        entry(UploadFile, "Upload File", "Upload", "upload", "Upload a file from your computer.",
              "uploadButtonClicked", "uploadFromComputer", "KivraGray"),
        entry(FullScreenshot, "Full Screenshot", "Full Screenshot", "fullscreenshot",
              "Take a screenshot of the entire viewable area.", "fullScreenshotClicked", "takeFullScreenshot",
              "blueColor"),
        entry(DelayedScreenshot, "Delayed Screenshot", "Delayed Screenshot", "delayed",
              "Take a delayed screenshot after a few seconds.", "delayedScreenShot", "takeDelayedScreenshot",
              "blueColor"),
        entry(CameraOnly, "Record Camera Only", "Camera Only", "cameraonly",
              "Fullscreen recording of only your webcam.", "cameraOnlyClicked", "cameraRecordShortcut",
              "KivraPink"),
        entry(UploadClipboard, "Upload Clipboard", "Upload Clipboard", "uploadclipboard",
              "Upload the contents of your clipboard.", "uploadFromClipboardClicked",
              "uploadFromClipboardShortcut", "KivraGray"),
        entry(CaptureWindow, "Capture Window", "Capture Window", "capturewindow",
              "Capture the selected window.", "captureWindowClickedWithButton", "takeWindowScreenshot",
              "KivraGray"),
        entry(CapturePreviousArea, "Capture Previous Area", "Previous Area", "previousarea",
              "Capture previus area selection.", "captureLastSelectionWithButton",
              "takePreviousAreaScreenshot", "KivraGray"),
        entry(Request, "Request", "Request", "requestVideo", "Copy Request URL to your clipboard.",
              "requestVideoURLWithButton", "copyRequestVideoURLToClipboardShortcut", "KivraGray",
              requestIsNew),
    };
}

std::optional<Action> Action::withId(qint64 id)
{
    // The temporary list lives until the loop ends, and the match is copied into the result, so
    // nothing refers to the list afterwards.
    for (const Action& action : catalogue()) {
        if (action.id == id)
            return action;
    }
    return std::nullopt;
}

QList<Action> Action::resolve(const QList<int>& ids)
{
    // One catalogue serves all ids, so it is not rebuilt for each of them and the entries share
    // the same reading of the flags.
    const QList<Action> all = catalogue();
    QList<Action> found;
    for (int id : ids) {
        // Repeated ids are kept: {2, 99, 2} gives Screenshot twice and nothing for 99.
        const auto it = std::find_if(all.begin(), all.end(), [id](const Action& a) { return a.id == id; });
        if (it != all.end())
            found << *it;
    }
    return found;
}

QList<int> Action::defaultOrder()
{
    // Request stands fourth, within PrimaryCount, so it gets a tile of its own, and Annotate
    // becomes the first entry under "More".
    return {Record,
            Screenshot,
            Gif,
            Request,
            Annotate,
            ScrollingScreenshot,
            UploadFile,
            FullScreenshot,
            DelayedScreenshot,
            CameraOnly,
            UploadClipboard,
            CaptureWindow,
            CapturePreviousArea};
}

Action Action::moreEntry()
{
    Action more;
    // The title stays unset, so tileTitle() falls back to the name.
    more.id = More;
    more.name = QStringLiteral("More");
    more.imageName = QStringLiteral("pellmar_more");
    more.selector = "moreActionWithButton";
    return more;
}

// Works on its own copy of the list and returns it. With {1, 2, 3, 4} given and only 13 new, 5 to
// 12 are appended first and 13 is then put at index 4: 1, 2, 3, 4, 13, 5, ..., 12. Were 5 new as
// well, it would go to index 4 first and 13 would then land in front of it.
QList<int> Action::withMissingActions(QList<int> ids, const std::function<void(const QList<int>&)>& store)
{
    QList<Action> missing;
    for (const Action& action : catalogue()) {
        if (!ids.contains(int(action.id)))
            missing << action;
    }
    for (const Action& action : missing) {
        if (ids.contains(int(action.id)))
            continue;
        // A new action goes fifth, so it is the first thing under "More"; a
        // list too short for that gets it at the end.
        if (action.isNew && ids.size() >= PrimaryCount)
            ids.insert(PrimaryCount, int(action.id));
        else
            ids.append(int(action.id));
        // Called after an insertion only, so a complete list is not written again. Each stored
        // list is usable by itself: if the run stops midway, the next one adds what is still
        // missing.
        if (store)
            store(ids);
    }
    return ids;
}

void Action::insertMissingActions()
{
    // The stored list reads as the registered default when it holds anything
    // but numbers, and the default lacks nothing: such a list stays as it is.
    const QList<int> ids = VeskPreferences::actions();
    // An empty list stays empty instead of being filled with the whole catalogue.
    if (ids.isEmpty())
        return;
    // The returned list can be dropped, since the last callback has already stored it.
    withMissingActions(ids, [](const QList<int>& list) { VeskPreferences::setActions(list, false); });
}
