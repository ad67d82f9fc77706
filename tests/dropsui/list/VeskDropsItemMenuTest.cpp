/*
 * Checks the rules by which the drops list's context menu enables, shows and titles its entries,
 * and the clean-up of names typed for drops. A selection, the plan and the collection are
 * condensed into a State; validate() judges one command from it and validateItems() applies the
 * same judgement to the menu's actions, so the two are compared. The direct-link setting is shared
 * by the whole process and read when a State is made, so tests that depend on it must set it
 * first. No service is used: drops are built in memory, and their names decide the kind of file.
 */
#include "dropsui/list/VeskDropsItemMenu.h"

#include "dropsui/list/DropNameText.h"
#include "foundation/VeskPreferences.h"

#include <QAction>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using Menu = VeskDropsItemMenu;

// The tests loop over this list, so a command missing here would go unchecked in every case.
const QList<Menu::Command> AllCommands = {
    Menu::Copy,        Menu::CopyDirectLink, Menu::CopyDownloadLink, Menu::CopyEmbedCode, Menu::CopyGifToMail,
    Menu::CopyContent, Menu::ViewInBrowser,  Menu::QuickLook,        Menu::Annotate,      Menu::Rename,
    Menu::Privacy,     Menu::Download,       Menu::Overwrite,        Menu::MoveToTrash,
};

// Gives readable names in failure messages. It relies on the enum being known to Qt's meta-object
// system.
QString nameOf(Menu::Command command)
{
    return QString::fromLatin1(QMetaEnum::fromType<Menu::Command>().valueToKey(command));
}

// Makes a finished drop with all three links set, so a case states only how it differs. The change
// runs last and can therefore undo any of these values, for instance clear a link.
VSKDropRef drop(const QString& name, const std::function<void(VSKDrop&)>& change = {})
{
    VSKDropRef d = VSKDrop::create();
    d->setSlug(QStringLiteral("s-") + name);
    d->setName(name);
    d->setShareURL(QUrl(QStringLiteral("https://kivra.test/s/") + name));
    d->setDirectURL(QUrl(QStringLiteral("https://kivra.test/d/") + name));
    d->setDownloadURL(QUrl(QStringLiteral("https://kivra.test/dl/") + name));
    if (change)
        change(*d);
    return d;
}

// Expectations are written as exceptions: a command not listed in disabled must be enabled, and
// one not listed in hidden must be visible. Titles are checked only for the commands named there.
struct Case
{
    const char* what;
    // A function rather than a finished list, because the path of the cached file is known only
    // inside the test.
    std::function<QList<VSKDropRef>(const QString& cachedFile)> selection;
    bool hasRowView = true;
    bool readOnlyCollection = false;
    bool pro = true;
    std::set<Menu::Command> disabled;
    std::set<Menu::Command> hidden;
    QMap<Menu::Command, QString> titles;
};

std::set<Menu::Command> all()
{
    return {AllCommands.begin(), AllCommands.end()};
}

} // namespace

TEST(VeskDropsItemMenuTest, ValidationFollowsTheSelectionTheDropAndThePlan)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The file must really exist for the drop to count as cached. Three bytes of text are enough,
    // as the extension and not the content makes it a picture.
    const QString cached = folder.filePath(QStringLiteral("picture.png"));
    {
        QFile file(cached);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
    }
    const auto cachedPng = [](const QString& path) {
        return drop(QStringLiteral("picture.png"),
                    [&](VSKDrop& d) { d.setLocalURL(QUrl::fromLocalFile(path)); });
    };
    const QMap<Menu::Command, QString> singular{{Menu::Copy, "Copy Link"},
                                                {Menu::CopyDirectLink, "Copy Direct Link"},
                                                {Menu::CopyDownloadLink, "Copy Download Link"}};
    const QMap<Menu::Command, QString> plural{{Menu::Copy, "Copy Links"},
                                              {Menu::CopyDirectLink, "Copy Direct Links"},
                                              {Menu::CopyDownloadLink, "Copy Download Links"}};

    // The three flags in each case are hasRowView, readOnlyCollection and pro, in that order.
    // Example: true, false, false is a visible row in a writable collection on a free plan, which
    // costs a single picture only its direct link.
    const std::vector<Case> cases = {
        {"nothing selected",
         [](const QString&) { return QList<VSKDropRef>{}; },
         true,
         false,
         true,
         all(),
         {},
         singular},
        {"a null entry counts as nothing",
         [](const QString&) { return QList<VSKDropRef>{nullptr}; },
         true,
         false,
         true,
         all(),
         {},
         singular},
        {"two selected: all but rename, plural titles",
         [](const QString&) {
             return QList<VSKDropRef>{drop("a.png"), drop("b.mp4")};
         },
         true,
         false,
         true,
         {Menu::Rename},
         {},
         plural},
        {"two selected on a free plan",
         [](const QString&) {
             return QList<VSKDropRef>{drop("a.png"), drop("b.mp4")};
         },
         true,
         false,
         false,
         {Menu::Rename, Menu::CopyDirectLink},
         {},
         plural},
        {"two selected, one a live stream",
         [](const QString&) {
             // One live stream is enough to take the direct link away from the whole selection.
             return QList<VSKDropRef>{drop("a.png"), drop("live.m3u8")};
         },
         true,
         false,
         true,
         {Menu::Rename, Menu::CopyDirectLink},
         {},
         plural},
        {"two selected, both uploading, one locked",
         [](const QString&) {
             // With several drops selected, the uploading or locked state of one of them disables
             // nothing further; only Rename is off, as for any two drops.
             return QList<VSKDropRef>{drop("a.png", [](VSKDrop& d) { d.setUploading(true); }),
                                      drop("b.png", [](VSKDrop& d) { d.setDisabledBy("reply_limit"); })};
         },
         true,
         false,
         true,
         {Menu::Rename},
         {},
         plural},
        {"one cached image on a paid plan: everything",
         [&](const QString& path) { return QList{cachedPng(path)}; },
         true,
         false,
         true,
         {},
         {Menu::CopyGifToMail},
         {{Menu::Annotate, "Annotate"}, {Menu::Copy, "Copy Link"}}},
        {"one image on a free plan",
         [&](const QString& path) { return QList{cachedPng(path)}; },
         true,
         false,
         false,
         {Menu::CopyDirectLink},
         {Menu::CopyGifToMail},
         {}},
        {"one uploading image",
         [&](const QString& path) {
             auto d = cachedPng(path);
             // Everything that changes, moves or fetches the service's file is off during an
             // upload. Annotate stays on, because the local file is there.
             d->setUploading(true);
             return QList{d};
         },
         true,
         false,
         true,
         {Menu::Overwrite, Menu::Rename, Menu::Privacy, Menu::MoveToTrash, Menu::Download, Menu::CopyContent},
         {Menu::CopyGifToMail},
         {}},
        {"one locked image",
         [&](const QString& path) {
             auto d = cachedPng(path);
             // A locked drop loses what an uploading one loses, and Annotate and Quick Look
             // besides. The link entries stay on.
             d->setDisabledBy(QStringLiteral("reply_limit"));
             return QList{d};
         },
         true,
         false,
         true,
         {Menu::Overwrite, Menu::Rename, Menu::Privacy, Menu::MoveToTrash, Menu::Download, Menu::Annotate,
          Menu::QuickLook, Menu::CopyContent},
         {Menu::CopyGifToMail},
         {}},
        {"one live stream",
         [](const QString&) { return QList{drop("live.m3u8")}; },
         true,
         false,
         true,
         {Menu::CopyEmbedCode, Menu::Annotate, Menu::CopyDirectLink, Menu::CopyContent},
         {Menu::CopyGifToMail, Menu::QuickLook},
         {{Menu::Annotate, "Edit Video"}}},
        {"one image in a read-only collection",
         [&](const QString& path) { return QList{cachedPng(path)}; },
         true,
         true,
         true,
         {Menu::Overwrite, Menu::Rename, Menu::Privacy, Menu::MoveToTrash},
         {Menu::CopyGifToMail},
         {}},
        {"one uncached GIF whose row is off screen",
         [](const QString&) { return QList{drop("loop.gif")}; },
         false,
         false,
         true,
         {Menu::CopyContent},
         {Menu::QuickLook},
         {{Menu::Annotate, "Annotate"}}},
        {"one video",
         [](const QString&) { return QList{drop("clip.mp4")}; },
         true,
         false,
         true,
         {Menu::CopyContent},
         {Menu::CopyGifToMail},
         {{Menu::Annotate, "Edit Video"}}},
        {"one audio file",
         [](const QString&) { return QList{drop("talk.mp3")}; },
         true,
         false,
         true,
         {Menu::CopyContent},
         {Menu::CopyGifToMail},
         {{Menu::Annotate, "Edit Audio"}}},
        {"one archive: no editor",
         [](const QString&) { return QList{drop("files.zip")}; },
         true,
         false,
         true,
         {Menu::CopyContent, Menu::Annotate},
         {Menu::CopyGifToMail, Menu::Annotate},
         {}},
        {"one drop without download or direct link",
         [](const QString&) {
             // The missing download address turns off both the download and the copying of its
             // link. CopyContent is off as well, since the drop has no cached file.
             return QList{drop("clip.mp4", [](VSKDrop& d) {
                 d.setDownloadURL({});
                 d.setDirectURL({});
             })};
         },
         true,
         false,
         true,
         {Menu::CopyContent, Menu::CopyDownloadLink, Menu::Download},
         {Menu::CopyGifToMail},
         {}},
    };

    // One menu serves all cases, so validateItems() must also undo what the case before left
    // behind. After "Copy Links" for two drops, the next single drop has to read "Copy Link"
    // again.
    Menu menu;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto state =
            Menu::State::forSelection(c.selection(cached), c.hasRowView, c.readOnlyCollection, c.pro);
        // The direct-link setting on: its own test follows.
        state.copyDirectLinkEnabled = true;
        menu.validateItems(state);
        // Gathers every deviation of a case, so one run shows them all and not just the first.
        QStringList wrong;
        for (const Menu::Command command : AllCommands) {
            const Menu::Validation v = Menu::validate(command, state);
            // Equality means a mismatch here, because one side says enabled and the other says
            // listed as disabled. With two drops Rename is listed, so the right side is true and
            // v.enabled must be false.
            if (v.enabled == (c.disabled.count(command) > 0))
                wrong << nameOf(command) + (v.enabled ? " enabled" : " disabled");
            if (v.visible == (c.hidden.count(command) > 0))
                wrong << nameOf(command) + (v.visible ? " visible" : " hidden");
            // The menu's entries show what validation says.
            QAction* item = menu.action(command);
            // (a hidden entry also reads as disabled)
            if ((v.visible && item->isEnabled() != v.enabled) || item->isVisible() != v.visible)
                wrong << nameOf(command) + " entry differs from its validation";
            // The test for contains() matters: value() would give an empty string for an unlisted
            // command, and its title would then count as wrong.
            if (c.titles.contains(command) && item->text() != c.titles.value(command))
                wrong << nameOf(command) + " titled " + item->text();
        }
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
    }
}

TEST(VeskDropsItemMenuTest, DirectLinkIsRefusedOnAFreePlanAndForLiveStreams)
{
    const QList<VSKDropRef> two{drop("a.png"), drop("b.png")};
    VeskPreferences::setCopyDirectLinkEnabled(true);
    EXPECT_TRUE(Menu::canCopyDirectLink(two, true));
    EXPECT_FALSE(Menu::canCopyDirectLink(two, false));
    // The paid plan does not help once a single live stream is among the drops.
    EXPECT_FALSE(Menu::canCopyDirectLink({drop("a.png"), drop("live.m3u8")}, true));
    VeskPreferences::setCopyDirectLinkEnabled(false);
    EXPECT_FALSE(Menu::canCopyDirectLink(two, true)) << "the service switched the feature off";
    // Every entry carries its command; other actions carry none.
    const Menu menu;
    for (const Menu::Command command : AllCommands)
        EXPECT_EQ(Menu::commandOf(menu.action(command)), int(command));
    QAction other;
    // -1 stands for no command, both for a foreign action and for null, so callers can pass
    // whatever action was triggered.
    EXPECT_EQ(Menu::commandOf(&other), -1);
    EXPECT_EQ(Menu::commandOf(nullptr), -1);
}

TEST(DropNameTextTest, RemovesForbiddenCharactersAndKeepsTheRest)
{
    // Forbidden characters are removed without a substitute, so "a/b?c" closes up to "abc" and a
    // name made only of them becomes empty. Accents and the emoji, which takes two QChars, must
    // come through whole.
    const struct
    {
        QString typed;
        QString expected;
    } cases[] = {
        {"a/b?c", "abc"},
        {"/\\?%*!|\"<>", ""},
        {"report 2026-12 (final)", "report 2026-12 (final)"},
        {"naïve <résumé>", "naïve résumé"},
        {"emoji 🙂 stays", "emoji 🙂 stays"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropNameText::cleaned(c.typed), c.expected) << c.typed.toStdString();

    // Only the last extension goes, so "archive.tar.gz" keeps its ".tar". A dot at the very start
    // does not begin an extension, otherwise ".hidden" would end up empty.
    EXPECT_EQ(DropNameText::withoutExtension("clip.mp4"), "clip");
    EXPECT_EQ(DropNameText::withoutExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(DropNameText::withoutExtension("no extension"), "no extension");
    EXPECT_EQ(DropNameText::withoutExtension(".hidden"), ".hidden");
}

// "Copy Direct Link" shows only while the direct-link setting allows it,
// whatever the plan and the selection; the setting is read from the settings.
TEST(VeskDropsItemMenuTest, DirectLinkShowsOnlyWhileTheSettingAllowsIt)
{
    const QList<VSKDropRef> one{drop("a.png")};
    // The setting outlives this test, so its value is kept here and put back at the end.
    const bool before = VeskPreferences::isCopyDirectLinkEnabled();
    Menu menu;
    // The same menu goes through both values, so the entry must come back after having been
    // hidden.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "setting on" : "setting off");
        VeskPreferences::setCopyDirectLinkEnabled(enabled);
        // Must follow the change of the setting: the state takes its value when it is made and
        // does not look again later.
        const auto state = Menu::State::forSelection(one, true, false, true);
        EXPECT_EQ(state.copyDirectLinkEnabled, enabled);
        menu.validateItems(state);
        EXPECT_EQ(menu.action(Menu::CopyDirectLink)->isVisible(), enabled);
        EXPECT_EQ(Menu::validate(Menu::CopyDirectLink, state).enabled, enabled);
        // The other link entries do not depend on it.
        EXPECT_TRUE(menu.action(Menu::Copy)->isVisible());
    }
    VeskPreferences::setCopyDirectLinkEnabled(before);
}
