// The security sheet of a paid user against the local service: the password
// row end to end, specific people, expiry choices, what counts as no change,
// refused input, a refused save and closing without saving.
#include "dropsui/security/SecuritySheetFixture.h"

#include "dropsui/security/SecurePasswordGenerator.h"
#include "dropsui/security/VeskDropSecurityPasswordViewController.h"
#include "dropsui/security/VeskDropSecurityUsersViewController.h"
#include "dropsui/security/VeskDropSecurityWindow.h"
#include "foundation/KivraNotificationNames.h"
#include "foundation/ui/controls/VeskEmailField.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/VeskModalWindow.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// Signs in a "pro" user and seeds one item for each test, then clears the request log. Tests can
// therefore compare the number of PUTs with the number of saves they expect.
class SecuritySheetPaidTest : public SecuritySheetFixture
{
protected:
    void SetUp() override
    {
        SecuritySheetFixture::SetUp();
        ASSERT_SERVICE_RUNNING();
        signInWithPlan(QStringLiteral("pro"));
        slug = seedDrop(QJsonObject{{"name", "report.png"}});
        ASSERT_FALSE(slug.isEmpty());
        TestHttp::send("DELETE", hook("/__test/requests"));
    }

    QString slug;
};

TEST_F(SecuritySheetPaidTest, PasswordSuggestedCopiedSavedAndShownHiddenOnReopen)
{
    open(slug);
    auto* unrestricted = rowNamed("un");
    auto* password = row<VeskDropSecurityPasswordViewController>();
    ASSERT_TRUE(unrestricted && password);
    EXPECT_TRUE(unrestricted->isOptionEnabled());
    EXPECT_FALSE(password->proBadgeView()->isVisible());
    // The state reads 2 while another row is chosen, 0 once this row is chosen with no password
    // yet, and 1 when the sheet is reopened on a stored password.
    EXPECT_EQ(password->passwordState(), 2);

    password->optionRadioButton()->click();
    EXPECT_TRUE(password->isOptionEnabled());
    EXPECT_FALSE(unrestricted->isOptionEnabled());
    EXPECT_EQ(password->passwordState(), 0);
    EXPECT_EQ(password->boxHeight(), VeskDropSecurityPasswordViewController::ExpandedHeight);

    password->suggestPasswordClicked();
    const QString suggested = password->passwordFieldVisible()->text();
    // Stops the test on a wrong length, because the same text is later compared with the clipboard
    // and the stored item.
    ASSERT_EQ(suggested.size(), 12);
    for (const QChar c : suggested)
        EXPECT_TRUE(SecurePasswordGenerator::alphabet().contains(c)) << QString(c).toStdString();
    EXPECT_TRUE(password->passwordFieldVisible()->isVisible()) << "a suggestion is shown in plain text";
    EXPECT_FALSE(password->passwordField()->isVisible());
    // The hidden field holds the same text as the plain one, so switching between the two views
    // loses nothing.
    EXPECT_EQ(password->passwordField()->text(), suggested);

    password->copyToClipboardClicked();
    EXPECT_EQ(Pasteboard::general()->text(), suggested);
    // The notice travels over the bus and arrives later than the clipboard text, so the test waits
    // for one call before reading it.
    ASSERT_TRUE(s_server->waitForCalls(1));
    EXPECT_EQ(s_server->calls().last().summary, "Copied");
    EXPECT_EQ(s_server->calls().last().body, "Password copied to clipboard");

    sheet().backButtonClicked();
    ASSERT_TRUE(waitEnded());
    // The request and the stored item are checked apart: the first shows what the sheet sent, the
    // second what the service kept.
    const QJsonArray sent = puts(slug);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().toObject().value("body").toObject().value("sharing").toString(), "pw");
    const QJsonObject stored = securityOf(slug);
    EXPECT_EQ(stored.value("sharing").toString(), "pw");
    EXPECT_EQ(stored.value("password").toString(), suggested);

    // Opening again fetches the form from the service, so the password seen below comes from the
    // stored item. The row is looked up again instead of reusing the earlier pointer.
    open(slug);
    auto* reopened = row<VeskDropSecurityPasswordViewController>();
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->isOptionEnabled());
    EXPECT_EQ(reopened->passwordState(), 1);
    EXPECT_TRUE(reopened->passwordField()->isVisible());
    EXPECT_FALSE(reopened->passwordFieldVisible()->isVisible());
    EXPECT_EQ(reopened->passwordField()->text(), suggested);

    // The same password typed again is no change.
    reopened->passwordField()->setText(suggested);
    sheet().backButtonClicked();
    ASSERT_TRUE(waitEnded());
    // The log was not cleared after the first save, so a count of 1 means that the second closing
    // added nothing.
    EXPECT_EQ(puts(slug).size(), 1);
}

TEST_F(SecuritySheetPaidTest, CopyingAnEmptyPasswordDoesNothing)
{
    open(slug);
    auto* password = row<VeskDropSecurityPasswordViewController>();
    ASSERT_TRUE(password);
    password->optionRadioButton()->click();
    // Puts a known text on the clipboard, so that an overwrite with an empty password would show.
    Pasteboard::general()->writeText(QStringLiteral("before"));
    password->copyToClipboardClicked();
    // There is no event to wait for when nothing should happen, so a fixed pause gives a mistaken
    // notice time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(Pasteboard::general()->text(), "before");
    EXPECT_TRUE(s_server->calls().isEmpty());
}

TEST_F(SecuritySheetPaidTest, SpecificPeopleCompareAsSetsWithTheOwnAddress)
{
    // Sets the item up through the service directly, not through the sheet. The log is cleared
    // right after, or this PUT would spoil the zero count at the end.
    ASSERT_EQ(asUser("PUT", "/api/v4/items/" + slug,
                     QJsonObject{{"sharing", "su"},
                                 {"specific_users", QJsonArray{"a@example.test", "b@example.test"}}})
                  .status,
              200);
    TestHttp::send("DELETE", hook("/__test/requests"));
    open(slug);
    auto* people = row<VeskDropSecurityUsersViewController>();
    ASSERT_TRUE(people);
    EXPECT_TRUE(people->isOptionEnabled());
    VeskEmailField* field = people->classifiedEmailField();
    // The request named only two other addresses, yet the owner's own appears in the field and is
    // the one token that cannot be removed.
    EXPECT_EQ(field->notRemovableTokens(), QStringList{email});
    EXPECT_TRUE(field->getEmails(true).contains(email));
    EXPECT_EQ(people->usersState(), 1) << "two or more addresses fold the list";
    EXPECT_FALSE(people->notifyCheckbox()->isEnabled());

    // The stored people are a and b. Swapping them or adding the own address leaves the set equal,
    // while dropping b or adding c makes it differ. The notice flag is false throughout, so only
    // the addresses decide.
    const struct
    {
        QStringList addresses;
        bool changed;
    } cases[] = {
        {{"b@example.test", "a@example.test"}, false},
        {{"a@example.test", email, "b@example.test"}, false},
        {{"a@example.test"}, true},
        {{"a@example.test", "b@example.test", "c@example.test"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sheet().hasUnsavedChangesFromOption(
                      QStringLiteral("su"), QVariantMap{{"specific_users", c.addresses}, {"notify", false}}),
                  c.changed)
            << c.addresses.join(",").toStdString();
    }

    // The handler is called by hand after filling the field. These are the stored people plus the
    // owner, so nobody is new; c in the next step is the first address that would have someone to
    // notify.
    field->setEmails({email, "a@example.test", "b@example.test"});
    people->emailFieldDidChange(field);
    EXPECT_FALSE(people->notifyCheckbox()->isEnabled()) << "only a new address offers the notice";
    field->setEmails({email, "a@example.test", "b@example.test", "c@example.test"});
    people->emailFieldDidChange(field);
    EXPECT_TRUE(people->notifyCheckbox()->isEnabled());

    field->setEmails({email, "a@example.test", "not-an-address"});
    // The message names the one entry that fails, and the checkbox enabled a moment ago goes off
    // again.
    people->emailValidationFailed(field->getEmails(false));
    EXPECT_EQ(sheet().message(), "Email not-an-address should look like an email address");
    EXPECT_FALSE(people->notifyCheckbox()->isEnabled());

    // The same people in another order: nothing sent.
    field->setEmails({"b@example.test", email, "a@example.test"});
    sheet().backButtonClicked();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(puts(slug).size(), 0);
}

TEST_F(SecuritySheetPaidTest, ExpiryChoicesSendTheServiceFields)
{
    // QJsonValue::Undefined is what a QJsonObject returns for an absent key, so the first row
    // demands that the views field is left out altogether. The cases share one item, and Never
    // comes last because the checks after the loop expect both limits to be gone.
    const struct
    {
        int tag;
        QString expires;
        bool sendsDate;
        QJsonValue views;
    } cases[] = {
        {1, "ti", true, QJsonValue::Undefined},
        {5, "vi", false, 10},
        {VeskDropExpiration::Never, "ne", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // Cleared in each round, so the single PUT expected below belongs to this choice alone.
        TestHttp::send("DELETE", hook("/__test/requests"));
        open(slug);
        chooseExpiry(c.tag);
        sheet().backButtonClicked();
        ASSERT_TRUE(waitEnded());
        const QJsonArray sent = puts(slug);
        ASSERT_EQ(sent.size(), 1) << "only an expiry chosen is still a change";
        const QJsonObject body = sent.first().toObject().value("body").toObject();
        EXPECT_EQ(body.value("sharing").toString(), "un");
        EXPECT_EQ(body.value("expires").toString(), c.expires);
        // A body without the field gives an empty text, which parses to an invalid date, so one
        // check covers both the sent and the absent case.
        const QDateTime at = QDateTime::fromString(body.value("expires_at").toString(), Qt::ISODateWithMs);
        EXPECT_EQ(at.isValid(), c.sendsDate);
        if (c.sendsDate) {
            // The first choice means one day, 86400 seconds from the moment of choosing. The
            // margin of 120 seconds allows for the time spent on saving and reading back.
            EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(at), 86400, 120);
        }
        EXPECT_EQ(body.value("expires_after_views"), c.views);
    }
    const QJsonObject stored = securityOf(slug);
    EXPECT_TRUE(stored.value("expires_at").isNull()) << "Never clears both limits";
    EXPECT_TRUE(stored.value("expires_after_views").isNull());
}

TEST_F(SecuritySheetPaidTest, AdvancedExpiryIsSentAndKeptAsTheCustomSetting)
{
    open(slug);
    auto* advanced = sheet().expirationAdvancedController();
    chooseExpiry(VeskDropExpiration::AdvancedSettings);
    // The height is polled rather than read once, so the box may take up to two seconds to unfold.
    EXPECT_TRUE(QTest::qWaitFor([&] { return advanced->boxHeight() == 105; }, 2000));
    // The unit is looked up by its data value, so the test does not depend on the order of the
    // entries. Value 1 stands for days, as the name "in 3 days" below shows.
    advanced->timeUnitField()->setCurrentIndex(advanced->timeUnitField()->findData(1));
    advanced->timeTextField()->setText("3");
    EXPECT_TRUE(advanced->expirationDate()->isVisible()) << "the date shows while typing";
    advanced->viewsTextField()->setText("5");
    sheet().backButtonClicked();
    ASSERT_TRUE(waitEnded());

    const QJsonArray sent = puts(slug);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().toObject().value("body").toObject();
    EXPECT_EQ(body.value("expires").toString(), "");
    EXPECT_EQ(body.value("expires_after_views").toInt(), 5);
    const QDateTime at = QDateTime::fromString(body.value("expires_at").toString(), Qt::ISODateWithMs);
    // daysTo counts changes of date rather than spans of 24 hours, so a midnight passing during
    // the test can shift the result by one.
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().daysTo(at), 3, 1);

    // The setting is read through a static method after the sheet has closed, so it outlives the
    // sheet. Its name joins both limits, 3 days and 5 views.
    const auto custom = VeskExpirationAdvancedViewController::customSetting();
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->tag(), VeskDropExpiration::Custom);
    EXPECT_EQ(custom->name(), "in 3 days or after 5 views");
}

TEST_F(SecuritySheetPaidTest, InvalidInputKeepsTheSheetOpenWithItsMessage)
{
    open(slug);
    auto* password = row<VeskDropSecurityPasswordViewController>();
    ASSERT_TRUE(password);
    password->optionRadioButton()->click();
    sheet().backButtonClicked();
    EXPECT_EQ(sheet().message(), "Password is empty");
    // The cast is unchecked and relies on the sheet's window being a VeskDropSecurityWindow.
    auto* line = static_cast<VeskDropSecurityWindow*>(sheet().window())->userInfoLabel;
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->palette().color(QPalette::WindowText), Zovodazarize::redColor()) << "an error reads red";
    EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
    // With no style sheet on the label, the palette colour checked above is not overridden by a
    // rule set on the label itself.
    EXPECT_TRUE(line->styleSheet().isEmpty());

    // Leaving the password row also takes its empty password out of play, so the messages below
    // can come from the expiry fields.
    rowNamed("un")->optionRadioButton()->click();
    EXPECT_TRUE(sheet().message().isEmpty()) << "choosing a row clears the line";
    EXPECT_FALSE(line->isVisible());
    auto* advanced = sheet().expirationAdvancedController();
    chooseExpiry(VeskDropExpiration::AdvancedSettings);

    // With both fields blank, the views message is the one shown. The text of twenty nines exceeds
    // even a 64-bit integer, whereas 9999999 fits an int and is refused because the span is too
    // long in the chosen unit.
    const struct
    {
        bool timeOn;
        QString time;
        bool viewsOn;
        QString views;
        QString message;
    } cases[] = {
        {true, "", true, "", "Views field is empty. Set a value or choose 'Never' to continue."},
        {true, "0", false, "", "Expiration time field has to be greater than 0"},
        {false, "", true, "0", "Views field has to be greater than 0"},
        {false, "", false, "", "Advanced expiration can't be blank"},
        {true, "99999999999999999999", false, "", "Expiration time field is too large"},
        {true, "9999999", false, "", "Expiration time field is too large"},
    };
    // Each round sets both boxes, the unit and both texts, so no value is left over from the round
    // before.
    for (const auto& c : cases) {
        advanced->timeCheckbox()->setChecked(c.timeOn);
        advanced->viewsCheckbox()->setChecked(c.viewsOn);
        advanced->timeUnitField()->setCurrentIndex(advanced->timeUnitField()->findData(3));
        advanced->timeTextField()->setText(c.time);
        advanced->viewsTextField()->setText(c.views);
        sheet().backButtonClicked();
        QCoreApplication::processEvents(); // nothing queued closes the sheet
        EXPECT_EQ(sheet().message(), c.message) << c.time.toStdString() << "/" << c.views.toStdString();
        EXPECT_TRUE(sheet().isSheetVisible());
    }
    // Only one message fits the line, but both blank fields must be marked.
    advanced->timeCheckbox()->setChecked(true);
    advanced->viewsCheckbox()->setChecked(true);
    advanced->timeTextField()->clear();
    advanced->viewsTextField()->clear();
    sheet().backButtonClicked();
    EXPECT_TRUE(VeskExpirationAdvancedViewController::hasErrorBorder(advanced->timeTextField()));
    EXPECT_TRUE(VeskExpirationAdvancedViewController::hasErrorBorder(advanced->viewsTextField()));

    // Letters never reach the field.
    advanced->timeTextField()->setFocus();
    // Key events pass through the field's input check, unlike setText, which Qt does not validate.
    // That is why the oversized numbers above could be set directly, while typing "a1b" leaves
    // "1".
    QTest::keyClicks(advanced->timeTextField(), "a1b");
    EXPECT_EQ(advanced->timeTextField()->text(), "1");
    // No refused attempt sent a request or ran the completion. The sheet is still open here, and
    // tear-down cancels it.
    EXPECT_EQ(puts(slug).size(), 0);
    EXPECT_EQ(ended, 0);
}

TEST_F(SecuritySheetPaidTest, NoChangeSendsNothing)
{
    // Opening and closing untouched is the base case: the values read from the form must compare
    // equal to themselves.
    open(slug);
    sheet().backButtonClicked();
    ASSERT_TRUE(waitEnded());
    EXPECT_EQ(puts(slug).size(), 0);
    EXPECT_FALSE(sheet().window()->isVisible());
}

TEST_F(SecuritySheetPaidTest, RefusedSaveShowsTheErrorAndClosesThreeSecondsLater)
{
    open(slug);
    chooseExpiry(1);
    // Armed after open(), because opening fetches the item from this same path.
    failNext("/api/v4/items/" + slug, 422);
    QElapsedTimer clock;
    clock.start();
    sheet().backButtonClicked();
    // The answer can only be handled once the event loop runs, so right after the click the save
    // is still under way.
    EXPECT_TRUE(sheet().isAnimating());
    ASSERT_TRUE(QTest::qWaitFor([] { return sheet().message() == "Cannot update settings"; }, 10000));
    EXPECT_FALSE(sheet().isAnimating());
    EXPECT_TRUE(sheet().window()->isVisible());
    ASSERT_TRUE(waitEnded(8000));
    // The clock starts before the request, so the round trip is included and this is a lower limit
    // only. It shows that the error stayed readable and the sheet did not close at once.
    EXPECT_GE(clock.elapsed(), 2900);
    // The refused request is logged too, so a count of 1 also means that it was not repeated.
    EXPECT_EQ(puts(slug).size(), 1);
    EXPECT_FALSE(securityOf(slug).value("expires_at").isString()) << "the service keeps what it had";
}

TEST_F(SecuritySheetPaidTest, EscapeAndSignOutCloseWithoutSaving)
{
    // Posting the notifications tests the sheet's reaction on its own; the real key press further
    // down tests the way from the window to that reaction.
    const QString events[] = {VeskModalWindow::EscapePressedNotification,
                              KivraNotificationNames::AccountDidSignOut};
    for (const QString& event : events) {
        SCOPED_TRACE(event.toStdString());
        open(slug);
        // Leaves a change pending, so that a closing that saved would show up as a PUT.
        chooseExpiry(1);
        NotificationCenter::defaultCenter().post(event);
        ASSERT_TRUE(waitEnded());
        EXPECT_FALSE(sheet().window()->isVisible());
    }
    open(slug);
    chooseExpiry(1);
    QTest::keyClick(sheet().window(), Qt::Key_Escape);
    ASSERT_TRUE(waitEnded());
    // The log is not cleared between the three closings, so this one count covers them all.
    EXPECT_EQ(puts(slug).size(), 0);
}

TEST_F(SecuritySheetPaidTest, RetentionNoticeFromTheAccountElseTheItem)
{
    const auto account = VeskAccountController::sharedController().account();
    // An account policy wins over the item's: 30 days beats 5 in the first row. A null account
    // value falls back to the item, and with neither set there is no text.
    const struct
    {
        QVariant accountPolicy;
        std::optional<qint64> itemPolicy;
        QString period;
    } cases[] = {
        {QVariant(qint64(30 * 86400)), qint64(5 * 86400), "about 1 month"},
        {QVariant::fromValue(nullptr), qint64(5 * 86400), "5 days"},
        {QVariant(), std::nullopt, ""},
    };
    for (const auto& c : cases) {
        account->setRetentionPolicy(c.accountPolicy);
        drop = fetchDrop(slug);
        drop->setRetentionPolicy(c.itemPolicy);
        // The sheet is never opened here; handing over the settings and the drop is enough to work
        // out the notice. The drop's policy is set beforehand.
        sheet().setSecuritySettings(fetchSettings(drop));
        sheet().setDrop(drop);
        const QString text = sheet().retentionText();
        if (c.period.isEmpty()) {
            EXPECT_TRUE(text.isEmpty());
        } else {
            EXPECT_EQ(text, QStringLiteral(
                                "Your admin has set the File Retention policy to automatically move files "
                                "to Trash %1 after their creation date.\n\nSome settings are unavailable "
                                "due to that.")
                                .arg(c.period));
        }
    }
    // The account belongs to a shared controller, so the policy is cleared to keep it from
    // reaching later tests.
    account->setRetentionPolicy(QVariant());
}
