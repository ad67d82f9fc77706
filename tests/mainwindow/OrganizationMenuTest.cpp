/*
 * Follows organisations from the service's answer to the settings menu: variants are parsed into
 * VeskOrganization values, applied to an account and its plan, and turned into menu entries whose
 * order, check marks and separators are compared as plain text. Most tests build their input with
 * organization() and read the menu back through titles() and checkedTitles(). Applying an
 * organisation also writes to the shared account controller, so the tests doing that clear its
 * domains and content defaults at their end. The last tests cover the environment entries, the
 * enabling of commands and the links that carry a token.
 */
#include "foundation/ApplicationEdition.h"
#include "mainwindow/ServiceTokenLink.h"
#include "mainwindow/VeskOrganization.h"
#include "mainwindow/VeskSettingsMenu.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QJsonDocument>
#include <QMenu>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Builds one entry in the shape the service sends, by default a team on the business plan. The id
// sits beside the attributes, not among them.
QVariantMap organization(const QString& id, const QString& name, bool personal = false,
                         const QVariantMap& extra = {})
{
    QVariantMap attributes{
        {"name", name}, {"personal", personal}, {"plan_name", "Business"}, {"plan_code", "business"}};
    // insert() replaces an existing key, so a value in extra wins over the default of the same
    // name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        attributes.insert(it.key(), it.value());
    return {{"id", id}, {"attributes", attributes}};
}

// An answer that cannot be read becomes an empty list here, so a test has to check the size or the
// resulting entries to notice it.
QList<VeskOrganization> organizations(const QVariantList& list)
{
    return VeskOrganization::listFromVariant(list).value_or(QList<VeskOrganization>());
}

// Puts "---" in place of each separator, so that one list comparison covers the order, the texts
// and the number of separators.
QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* entry : menu.actions())
        out.append(entry->isSeparator() ? QStringLiteral("---") : entry->text());
    return out;
}

// Returns all checked entries rather than the first, so a mark left behind on another entry fails
// the comparison.
QStringList checkedTitles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* entry : menu.actions())
        if (entry->isChecked())
            out.append(entry->text());
    return out;
}

// The application's own entries below the organisations.
void addOwnEntries(QMenu& menu)
{
    // The titles go through fromUtf8 because the ellipsis in "Preferences…" is not ASCII.
    for (const char* title :
         {"New Drop", "Paste", "Auto-upload Screenshots", "Preferences…", "Help", "Sign Out", "Quit"})
        menu.addAction(QString::fromUtf8(title));
}

class OrganizationMenuTest : public KivraTest
{
protected:
    void TearDown() override
    {
        // The flag is static and would outlive the test, so it is put back before the base class
        // cleans up.
        ApplicationEdition::setIsMAS(false);
        KivraTest::TearDown();
    }
};

// One bad entry must not cost the others: of the seven below, five are dropped and the two good
// ones keep their order.
TEST_F(OrganizationMenuTest, UnreadableEntriesAreLeftOutAndTheRestKeptInOrder)
{
    // A map or an invalid variant is no list at all and gives no value, which is different from a
    // list without usable entries.
    EXPECT_FALSE(VeskOrganization::listFromVariant(QVariantMap{{"id", "x"}}));
    EXPECT_FALSE(VeskOrganization::listFromVariant(QVariant()));

    // Each bad entry breaks one rule: it is not a map, has no id, has a numeric id, has attributes
    // that are not a map, or has a name that is not text. The id 42 is not converted to "42".
    const QVariantList answer{
        organization("t1", "Team one"),
        QStringLiteral("not an organisation"),
        QVariantMap{{"attributes", QVariantMap{{"name", "no id"}}}},
        QVariantMap{{"id", 42}, {"attributes", QVariantMap{{"name", "numeric id"}}}},
        QVariantMap{{"id", "a"}, {"attributes", QVariantList{}}},
        QVariantMap{{"id", "b"}, {"attributes", QVariantMap{{"name", 7}}}},
        organization("p", "Ann", true),
    };
    const auto list = organizations(answer);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).id(), "t1");
    EXPECT_EQ(list.at(1).id(), "p");
    EXPECT_TRUE(list.at(1).isPersonal());
}

// A wrong type in an attribute does not reject the organisation; the value just reads as empty or
// missing. Numbers are accepted for the trial flags, so 1 is true and 0 is false, and 60.0 is read
// as the whole number 60.
TEST_F(OrganizationMenuTest, AttributesOfWrongTypesCountAsAbsent)
{
    const auto parsed = VeskOrganization::fromVariant(QJsonDocument::fromJson(R"({"id": "o1", "attributes": {
        "name": "Org", "personal": null, "plan_name": 3, "plan_code": "pro", "trial": 1, "plan_trial": 0,
        "limits": {"gif_length": 60.0, "max_video_length": "long"},
        "preferences": {"items_retention": 30},
        "log_collection_domains": "none", "request_content_type_defaults": []}})")
                                                          .toVariant());
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->isPersonal());
    EXPECT_EQ(parsed->planName(), "");
    EXPECT_EQ(parsed->planCode(), "pro");
    EXPECT_TRUE(parsed->trial());
    EXPECT_FALSE(parsed->planTrial());
    EXPECT_EQ(parsed->gifLength(), 60);
    EXPECT_FALSE(parsed->maxVideoLength());
    EXPECT_EQ(parsed->itemsRetention().toInt(), 30);
    EXPECT_TRUE(parsed->logCollectionDomains().isEmpty());
    EXPECT_TRUE(parsed->requestContentTypeDefaults().isEmpty());

    // The named limits are not read at all: the plan keeps the ones it had.
    VSKAccount account("1", "a@example.test", "tok", "ref");
    auto plan = std::make_shared<VSKPlan>();
    // The values differ from the parsed ones, so it shows whether the list was replaced:
    // gif_length is 30 here and 60 in the answer.
    const QList<VSKPlanLimit> known{VSKPlanLimit("gif_length", 30), VSKPlanLimit("max_video_length", 300)};
    plan->setLimits(known);
    account.setPlan(plan);
    // Has to exist before applyTo(), which writes the warning expected below.
    LogCapture log;
    parsed->applyTo(account, VeskAccountController::sharedController(), VeskOrganization::Occasion::Switch);
    // One limit that is not a number keeps the whole named list from being replaced, so it still
    // says 30. The GIF recording limit is set on its own and does become 60.
    EXPECT_EQ(plan->limits(), known);
    EXPECT_EQ(plan->gifRecordingLimit().toLongLong(), 60);
    const auto warnings =
        log.startingWith("[organizations] organization o1: limits.max_video_length is not a number");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings.first().level, spdlog::level::warn);
    // The controller is shared by all tests, so what was applied to it is taken back.
    VeskAccountController::sharedController().setLogCollectionDomains({});
    VeskAccountController::sharedController().setRequestContentDefaults({});
}

// The two flags are given opposite values, trial 1 and plan_trial 0, so the plan's trial state
// tells which of them was read: building the menu takes the first and gives true, switching takes
// the second and gives false.
TEST_F(OrganizationMenuTest, ApplyingReadsTheTrialFlagOfTheOccasion)
{
    const auto parsed = VeskOrganization::fromVariant(organization(
        "o1", "Org", false,
        {{"trial", 1},
         {"plan_trial", 0},
         {"limits", QVariantMap{{"gif_length", 120}}},
         {"preferences", QVariantMap{{"items_retention", 7}}},
         {"log_collection_domains", QVariantList{"a.test", 5, "b.test"}},
         {"request_content_type_defaults", QVariantMap{{"video", QVariantMap{{"title", "Clip"}}}}}}));
    ASSERT_TRUE(parsed);
    VSKAccount account("1", "a@example.test", "tok", "ref");
    auto plan = std::make_shared<VSKPlan>();
    // The answer has no max_video_length, so this 300 has to survive the call.
    plan->setRecordingLimit(300);
    account.setPlan(plan);
    auto& controller = VeskAccountController::sharedController();

    parsed->applyTo(account, controller, VeskOrganization::Occasion::MenuBuild);
    EXPECT_EQ(account.plan()->planCode(), "business");
    EXPECT_TRUE(account.plan()->planTrial());
    EXPECT_EQ(account.plan()->gifRecordingLimit().toLongLong(), 120);
    EXPECT_EQ(account.plan()->recordingLimit().toLongLong(), 300) << "a missing limit keeps the plan's";
    // With every given limit readable, the named list is replaced by what the answer contains.
    EXPECT_EQ(account.plan()->limits(), QList<VSKPlanLimit>{VSKPlanLimit("gif_length", 120)});
    EXPECT_EQ(account.retentionPolicy().toInt(), 7);
    // The number 5 between the two domains is skipped without losing the rest.
    EXPECT_EQ(controller.logCollectionDomains(), QStringList({"a.test", "b.test"}));
    EXPECT_EQ(controller.requestContentDefaults().value("video").toMap().value("title"), "Clip");

    parsed->applyTo(account, controller, VeskOrganization::Occasion::Switch);
    EXPECT_FALSE(account.plan()->planTrial());
    controller.setLogCollectionDomains({});
    controller.setRequestContentDefaults({});
}

// Builds the menu twice above the application's own entries. The list is given out of order on
// purpose, and holds two teams with the same title and two whose titles differ only in case.
TEST_F(OrganizationMenuTest, PersonalFirstIndentedNameThenTeamsSortedWithoutCase)
{
    QMenu menu;
    addOwnEntries(menu);
    // "beta" is listed before "Beta" but comes after it in the menu, so the order of titles that
    // are equal without case does not follow the answer.
    const auto list = organizations({organization("t-b", "beta"), organization("p", "Ann Smith", true),
                                     organization("t-z1", "Zed"), organization("t-A", "Alpha"),
                                     organization("t-B", "Beta"), organization("t-z2", "Zed")});
    int chosen = 0;
    const auto built = VeskSettingsMenu::rebuildOrganizationEntries(&menu, list, QString(), "Create Team",
                                                                    false, [&chosen](QAction*) { ++chosen; });
    const QStringList own{"New Drop", "Paste", "Auto-upload Screenshots", "Preferences…", "Help",
                          "Sign Out", "Quit"};
    // A member of teams sees no "Create Team" (its separators stay); the two "Zed" teams leave one entry;
    // titles that differ in case only are both kept.
    EXPECT_EQ(titles(menu),
              QStringList({"Personal", "    Ann Smith", "Alpha", "Beta", "beta", "Zed", "---", "---"}) + own);
    // No id is stored, so the personal organisation counts as the chosen one.
    EXPECT_EQ(checkedTitles(menu), QStringList{"Personal"});
    EXPECT_TRUE(built.member);
    ASSERT_EQ(built.selected.size(), 1);
    EXPECT_EQ(built.selected.first().id(), "p");
    // The second entry only shows the name of the personal organisation: it is indented and cannot
    // be clicked.
    EXPECT_EQ(menu.actions().at(1)->property(VeskSettingsMenu::IndentationProperty).toInt(), 1);
    EXPECT_FALSE(menu.actions().at(1)->isEnabled());
    // Index 5 is the single "Zed" entry, after Personal, its name, Alpha, Beta and beta.
    EXPECT_EQ(VeskSettingsMenu::organizationOf(menu.actions().at(5))->id(), "t-z2")
        << "the later team is kept";

    menu.actions().at(2)->trigger();
    EXPECT_EQ(chosen, 1);

    // A rebuild replaces the entries instead of adding to them.
    VeskSettingsMenu::rebuildOrganizationEntries(&menu, list, "t-A", QString(), false, {});
    EXPECT_EQ(titles(menu).mid(0, 7),
              QStringList({"Personal", "    Ann Smith", "Alpha", "Beta", "beta", "Zed", "---"}));
    EXPECT_EQ(titles(menu).mid(7), own);
    EXPECT_EQ(checkedTitles(menu), QStringList{"Alpha"});
}

// Two separators frame the label entry and remain when "Create Team" is held back, in the store
// edition or for a member. With an empty label only one separator is added.
TEST_F(OrganizationMenuTest, LabelEntryRules)
{
    const auto personalOnly = organizations({organization("p", "Ann", true)});
    struct Case
    {
        const char* name;
        QList<VeskOrganization> list;
        QString storedId;
        QString label;
        bool storeEdition;
        QStringList expected;
    };
    // Membership comes from having a team or from a stored id that matches, even the personal one:
    // "p" hides "Create Team" although the list holds no team. Only that label is held back, so
    // "Upgrade" is shown to a member as well.
    const QList<Case> cases = {
        {"personal only, never switched",
         personalOnly,
         "",
         "Create Team",
         false,
         {"Personal", "    Ann", "---", "Create Team", "---"}},
        {"store edition", personalOnly, "", "Create Team", true, {"Personal", "    Ann", "---", "---"}},
        {"no label: one separator", personalOnly, "", "", false, {"Personal", "    Ann", "---"}},
        {"chosen by id raises membership",
         personalOnly,
         "p",
         "Create Team",
         false,
         {"Personal", "    Ann", "---", "---"}},
        {"another label stays for members",
         organizations({organization("p", "Ann", true), organization("t", "T")}),
         "",
         "Upgrade",
         false,
         {"Personal", "    Ann", "T", "---", "Upgrade", "---"}},
    };
    for (const Case& c : cases) {
        QMenu menu;
        VeskSettingsMenu::rebuildOrganizationEntries(&menu, c.list, c.storedId, c.label, c.storeEdition, {});
        EXPECT_EQ(titles(menu), c.expected) << c.name;
        // An empty id and "p" both lead to the personal organisation, so the mark is the same in
        // every row.
        EXPECT_EQ(checkedTitles(menu), QStringList{"Personal"}) << c.name;
    }
}

// checkOrganization() returns the entry it has marked and takes the mark off the others, so the
// menu never shows two chosen organisations here.
TEST_F(OrganizationMenuTest, CheckingMovesTheMarkAndTheLabelEntryMatchesNothing)
{
    QMenu menu;
    VeskSettingsMenu::rebuildOrganizationEntries(
        &menu,
        organizations({organization("p", "Ann", true), organization("t1", "One"), organization("t2", "Two")}),
        "t2", "Create Team", false, {});
    EXPECT_EQ(checkedTitles(menu), QStringList{"Two"});

    QAction* matched = VeskSettingsMenu::checkOrganization(&menu, "t1");
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->text(), "One");
    EXPECT_EQ(checkedTitles(menu), QStringList{"One"});

    // The empty id is the personal organisation.
    EXPECT_EQ(VeskSettingsMenu::checkOrganization(&menu, QString())->text(), "Personal");
    EXPECT_EQ(checkedTitles(menu), QStringList{"Personal"});

    // An id without an entry gives null and also clears the mark that was set before.
    EXPECT_EQ(VeskSettingsMenu::checkOrganization(&menu, "gone"), nullptr);
    EXPECT_TRUE(checkedTitles(menu).isEmpty());
}

// The own entries are added twice, 14 in all, so that the new ones have to land in the middle and
// not at the end. Four are inserted at index 7, which makes 18; the second call finds them there
// and adds nothing.
TEST_F(OrganizationMenuTest, EnvironmentEntriesAreAddedOnceAtTheirPlaces)
{
    QMenu menu;
    addOwnEntries(menu);
    addOwnEntries(menu);
    int environment = 0;
    // Only one handler is set. The others stay empty, which the last trigger relies on.
    VeskSettingsMenu::EnvironmentActions actions;
    actions.changeEnvironment = [&environment] { ++environment; };
    VeskSettingsMenu::ensureEnvironmentEntries(&menu, actions);
    VeskSettingsMenu::ensureEnvironmentEntries(&menu, actions);
    const QStringList all = titles(menu);
    EXPECT_EQ(all.size(), 18);
    EXPECT_EQ(all.mid(7, 4), VeskSettingsMenu::environmentTitles());
    EXPECT_EQ(menu.actions().at(7)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::SHIFT | Qt::Key_E));
    menu.actions().at(7)->trigger();
    EXPECT_EQ(environment, 1);
    menu.actions().at(8)->trigger(); // no handler: nothing happens
}

// The command is recognised by the property on the action, not by its title. Validation also sets
// the check mark of the toggle, so the second call has to remove the one set by the first.
TEST_F(OrganizationMenuTest, ValidationNeedsAnAccountForDropCommandsOnly)
{
    QMenu menu;
    QAction* toggle = menu.addAction("Auto-upload");
    toggle->setProperty(VeskSettingsMenu::ActionProperty, "toggleAutouploadScreenshots:");
    QAction* paste = menu.addAction("Paste");
    paste->setProperty(VeskSettingsMenu::ActionProperty, "paste:");
    QAction* help = menu.addAction("Help");
    help->setProperty(VeskSettingsMenu::ActionProperty, "showHelp:");

    EXPECT_TRUE(VeskSettingsMenu::validateMenuItem(toggle, true, true));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(VeskSettingsMenu::validateMenuItem(toggle, false, false));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(VeskSettingsMenu::validateMenuItem(paste, false, false));
    // Help is no drop command and stays enabled with the same arguments that disable the paste
    // entry.
    EXPECT_TRUE(VeskSettingsMenu::validateMenuItem(help, false, false));
}

// A token is only put into an https address of the service or an address on the local machine,
// where plain http is accepted. Another host, plain http to the service, a file address, an empty
// address or an empty token gives no link.
TEST_F(OrganizationMenuTest, TokenLinksOnlyForTheServiceOrLoopback)
{
    struct Case
    {
        const char* address;
        const char* token;
        bool made;
    };
    const Case cases[] = {
        {"https://kivra.example/teams/new", "abc", true},
        {"https://kivra.example/teams/new?ref=menu", "abc", true},
        {"http://127.0.0.1:8123/teams/new", "abc", true},
        {"http://kivra.example/teams/new", "abc", false},
        {"https://elsewhere.example/teams/new", "abc", false},
        {"file:///etc/passwd", "abc", false},
        {"", "abc", false},
        {"https://kivra.example/teams/new", "", false},
    };
    for (const Case& c : cases) {
        const auto link =
            ServiceTokenLink::make(QString::fromLatin1(c.address), QString::fromLatin1(c.token));
        EXPECT_EQ(link.has_value(), c.made) << c.address << " / " << c.token;
        if (link) {
            EXPECT_EQ(QUrlQuery(*link).queryItemValue("token", QUrl::FullyDecoded), "abc") << c.address;
        }
    }
    // The token is added to the query that is already there, so "ref" has to keep its value.
    const auto kept = ServiceTokenLink::make("https://kivra.example/teams/new?ref=menu", "x");
    EXPECT_EQ(QUrlQuery(*kept).queryItemValue("ref"), "menu");

    // Holds the characters that have a meaning of their own in a URL. Left as they are, "&" would
    // end the value, "#" would start a fragment and "%" would start an escape.
    const QString awkward = QStringLiteral("a+b&c=d#e f%");
    const auto link = ServiceTokenLink::make("https://kivra.example/teams/new", awkward);
    ASSERT_TRUE(link);
    EXPECT_EQ(QUrlQuery(*link).queryItemValue("token", QUrl::FullyDecoded), awkward);
    // Many readers of a query take a plain "+" for a space, so it has to be percent-encoded in the
    // link. The empty fragment checked next shows that "#" did not cut the token short.
    EXPECT_FALSE(link->toString(QUrl::FullyEncoded).contains('+'));
    EXPECT_EQ(link->fragment(), "");
}

} // namespace
