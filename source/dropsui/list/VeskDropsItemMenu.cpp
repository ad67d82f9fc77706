/*
 * Builds the context menu for selected drops and decides which entries show, which can be chosen
 * and how they read. The constructor lays out the entries from one table and tags each action with
 * its command, which commandOf() reads back. Before the menu shows, a caller gathers the facts
 * into a State with forSelection() and hands it to validateItems(), which runs validate() per
 * entry and writes the result to the action. The rules see only that State, so a changed selection
 * has no effect until a new one is passed in.
 */
#include "dropsui/list/VeskDropsItemMenu.h"

#include "foundation/VeskPreferences.h"

#include <QAction>
#include <QCoreApplication>

namespace {

const char* const CommandProperty = "veskDropsItemCommand";

// Looks the text up at each call and returns the English source when no translation is found, so
// the entries follow a changed language at the next validateItems().
QString localized(const char* english)
{
    return QCoreApplication::translate("VeskDropsItemMenu", english);
}

// Entries in menu order; -1 marks a separator.
constexpr int MenuOrder[] = {
    VeskDropsItemMenu::Copy,
    VeskDropsItemMenu::CopyDirectLink,
    VeskDropsItemMenu::CopyDownloadLink,
    VeskDropsItemMenu::CopyEmbedCode,
    VeskDropsItemMenu::CopyGifToMail,
    VeskDropsItemMenu::CopyContent,
    -1,
    VeskDropsItemMenu::ViewInBrowser,
    VeskDropsItemMenu::QuickLook,
    VeskDropsItemMenu::Annotate,
    -1,
    VeskDropsItemMenu::Rename,
    VeskDropsItemMenu::Privacy,
    VeskDropsItemMenu::Download,
    VeskDropsItemMenu::Overwrite,
    -1,
    VeskDropsItemMenu::MoveToTrash,
};

} // namespace

// Null entries are not counted: for null, A, B the count is 2 and the single-drop facts come from
// A. anyLiveStream is gathered over the whole selection, because one stream is enough to refuse
// direct links.
VeskDropsItemMenu::State VeskDropsItemMenu::State::forSelection(const QList<VSKDropRef>& selected,
                                                                bool hasRowView,
                                                                bool viewingReadOnlyCollection,
                                                                bool isProAccount)
{
    State state;
    state.viewingReadOnlyCollection = viewingReadOnlyCollection;
    state.isProAccount = isProAccount;
    state.copyDirectLinkEnabled = VeskPreferences::isCopyDirectLinkEnabled();
    state.hasRowView = hasRowView;
    VSKDropRef first;
    for (const VSKDropRef& drop : selected) {
        if (!drop)
            continue;
        ++state.selectedCount;
        if (!first)
            first = drop;
        state.anyLiveStream = state.anyLiveStream || drop->isHLSStream();
    }
    // With no drop, the account and view facts above stay set and the per-drop flags keep their
    // false defaults.
    if (!first)
        return state;
    state.isGif = first->isGif();
    state.isAudio = first->isAudio();
    state.isVideo = first->isVideo();
    state.isImage = first->isImage();
    state.isLiveStream = first->isHLSStream();
    state.hasDownloadURL = !first->downloadURL().isEmpty();
    state.hasDirectURL = !first->directURL().isEmpty();
    state.uploading = first->uploading();
    state.isLocked = first->isLocked();
    // Asked for a lone drop only, so a large selection costs no disk lookup.
    state.isCached = state.selectedCount == 1 && first->isCached();
    return state;
}

QString VeskDropsItemMenu::defaultTitle(Command command)
{
    switch (command) {
    case Copy:
        return localized("Copy Link");
    case CopyDirectLink:
        return localized("Copy Direct Link");
    case CopyDownloadLink:
        return localized("Copy Download Link");
    case CopyEmbedCode:
        return localized("Copy Embed Code");
    case CopyGifToMail:
        return localized("Copy GIF for Email");
    case CopyContent:
        return localized("Copy Content");
    case ViewInBrowser:
        return localized("View in Browser");
    case QuickLook:
        return localized("Preview");
    case Annotate:
        return localized("Annotate");
    case Rename:
        return localized("Rename");
    case Privacy:
        return localized("Security Settings");
    case Download:
        return localized("Download");
    case Overwrite:
        return localized("Replace File…");
    case MoveToTrash:
        return localized("Delete");
    }
    return {};
}

// Applies the same refusals as validate(), for callers that hold drops rather than a State. Null
// entries are skipped, and an empty list passes on a Pro account with the flag on, whereas
// validate() disables the entry at a count of zero.
bool VeskDropsItemMenu::canCopyDirectLink(const QList<VSKDropRef>& drops, bool isProAccount)
{
    // The service's flag turns the feature off for everyone, whatever the plan.
    if (!isProAccount || !VeskPreferences::isCopyDirectLinkEnabled())
        return false;
    for (const VSKDropRef& drop : drops) {
        if (drop && drop->isHLSStream())
            return false;
    }
    return true;
}

VeskDropsItemMenu::Validation VeskDropsItemMenu::validate(Command command, const State& state)
{
    Validation result;
    const int n = state.selectedCount;
    // Titles are settled before the early returns, so disabled entries get the right number too;
    // an empty selection reads as singular.
    switch (command) {
    case Copy:
        result.title = n < 2 ? localized("Copy Link") : localized("Copy Links");
        break;
    case CopyDirectLink:
        result.title = n < 2 ? localized("Copy Direct Link") : localized("Copy Direct Links");
        break;
    case CopyDownloadLink:
        result.title = n < 2 ? localized("Copy Download Link") : localized("Copy Download Links");
        break;
    default:
        break;
    }

    if (command == CopyDirectLink && !state.copyDirectLinkEnabled) {
        result.visible = false;
        result.enabled = false;
        return result;
    }
    if (n == 0) {
        result.enabled = false;
        return result;
    }
    // Copy Direct Link is refused on a free plan and for live streams, whatever
    // the count.
    if (command == CopyDirectLink && (!state.isProAccount || state.anyLiveStream)) {
        result.enabled = false;
        return result;
    }
    // The single-drop facts describe the first drop alone, so they are not consulted for several
    // drops: whatever gets this far is allowed, except Rename.
    if (n >= 2) {
        result.enabled = command != Rename;
        return result;
    }

    // From here one drop is selected. The checks below only ever switch enabled off, so their
    // order does not matter.
    bool enabled = true;
    switch (command) {
    case CopyGifToMail:
        result.visible = state.isGif;
        break;
    case Annotate:
        if (state.isAudio) {
            result.title = localized("Edit Audio");
        } else if (state.isVideo) {
            result.title = localized("Edit Video");
        } else if (state.isImage) {
            result.title = localized("Annotate");
        } else {
            result.visible = false;
            enabled = false;
        }
        break;
    default:
        break;
    }

    // For states from forSelection(), Copy Direct Link has already returned above, since a lone
    // live stream also sets anyLiveStream.
    if (state.isLiveStream && (command == CopyEmbedCode || command == Annotate || command == CopyDirectLink ||
                               command == CopyContent))
        enabled = false;
    if (command == QuickLook && (!state.hasRowView || state.isLiveStream))
        result.visible = false;
    if (command == CopyDownloadLink && !state.hasDownloadURL)
        enabled = false;
    if (command == CopyContent && (!state.isCached || state.uploading))
        enabled = false;
    if ((state.uploading || state.viewingReadOnlyCollection || state.isLocked) &&
        (command == Overwrite || command == Rename || command == Privacy || command == MoveToTrash))
        enabled = false;
    if (command == Download && (!state.hasDirectURL || state.uploading))
        enabled = false;
    // Together with the check on Overwrite, Rename, Privacy and MoveToTrash, this leaves a locked
    // drop its link, embed code, GIF and browser entries, each still subject to its own test.
    if (state.isLocked && (command == Rename || command == Download || command == Annotate ||
                           command == QuickLook || command == CopyContent))
        enabled = false;

    result.enabled = enabled;
    return result;
}

VeskDropsItemMenu::VeskDropsItemMenu(QWidget* parent) : QMenu(parent)
{
    setTitle(Title);
    setObjectName(QStringLiteral("VeskDropsItemMenu"));
    for (const int entry : MenuOrder) {
        if (entry < 0) {
            addSeparator();
            continue;
        }
        const auto command = static_cast<Command>(entry);
        QAction* item = addAction(defaultTitle(command));
        item->setProperty(CommandProperty, entry);
        m_actions.insert(command, item);
    }
}

int VeskDropsItemMenu::commandOf(const QAction* action)
{
    if (!action)
        return -1;
    const QVariant value = action->property(CommandProperty);
    // Copy has the value 0, so a missing tag is told by the variant's validity and not by zero.
    return value.isValid() ? value.toInt() : -1;
}

void VeskDropsItemMenu::validateItems(const State& state)
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const Validation validation = validate(it.key(), state);
        QAction* item = it.value();
        item->setVisible(validation.visible);
        item->setEnabled(validation.enabled);
        // Falling back to the default undoes an earlier special title: after one video showed
        // "Edit Video", selecting two drops brings back "Annotate".
        item->setText(validation.title.isEmpty() ? defaultTitle(it.key()) : validation.title);
    }
}
