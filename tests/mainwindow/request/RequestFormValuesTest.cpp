// The form's initial values and the content-type defaults, through its widgets.
#include "foundation/ui/style/ButtonHoverFader.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "mainwindow/request/RequestFormFixture.h"
#include "support/ButtonLegibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {

// Drives the real request form through its widgets and checks that the view's state and what the
// widgets show agree. The tests that depend on the organisation call setOrganization before
// showForm, so the form starts from those domains and default texts. From there clicks and key
// presses change the form, and the expectations read the result from state() and from child
// widgets found by object name. Table-driven tests make a new form for each row, so nothing typed
// or switched in one row reaches the next. The remembered log domain lives in the shared account
// controller instead and outlives a form.
QVariantMap kindDefaults(const QVariantMap& video, const QVariantMap& file, const QVariantMap& image)
{
    // An inner map may hold a title, a description, both or neither; an empty map stands for a
    // kind the service sent no texts for.
    return {{"video", video}, {"file", file}, {"image", image}};
}

} // namespace

class RequestFormValuesTest : public RequestFormFixture
{
protected:
    // Replaces the field's text as a user would: select all, then type.
    static void retype(QLineEdit* field, const QString& text)
    {
        // Typing through key events makes the line edit emit textEdited, which setText would not,
        // so the form sees this as the user's own edit.
        field->setFocus();
        field->selectAll();
        // The selection is deleted by a key of its own, because typing an empty text sends no keys
        // at all: without this press, retype(field, "") would leave the old text standing.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    static void choose(RequestVideoView* view, ContentType type)
    {
        // The object name is the prefix followed by the type's raw value, so the buttons' names
        // and the raw values have to change together.
        click(view, QStringLiteral("contentType") + ContentTypes::rawValue(type));
    }
};

TEST_F(RequestFormValuesTest, InitialValuesFollowTheOrganisation)
{
    using Domains = std::optional<QStringList>;
    // The rows also fix how a domain is selected: the remembered one wins if it is listed,
    // otherwise the first in the list does. With a.example and b.example listed, a remembered
    // b.example is selected, while a remembered c.example falls back to a.example.
    const struct
    {
        const char* name;
        QVariantMap defaults;
        QStringList domains;
        QString remembered;
        QString title;
        QString message;
        // An organisation without domains must give an absent list, not an empty one; comparing
        // the optionals tells the two apart.
        Domains expectedDomains;
        std::optional<QString> selected;
    } rows[] = {
        {"nothing from the service",
         {},
         {},
         "",
         RequestVideoView::VideoTitle,
         "",
         std::nullopt,
         std::nullopt},
        {"the service's video texts, one domain",
         kindDefaults({{"title", "Show the bug"}, {"description", "Please"}}, {}, {}),
         {"logs.example"},
         "",
         "Show the bug",
         "Please",
         Domains{{"logs.example"}},
         "logs.example"},
        {"only other kinds' texts",
         kindDefaults({}, {{"title", "F"}}, {{"title", "I"}}),
         {},
         "",
         RequestVideoView::VideoTitle,
         "",
         std::nullopt,
         std::nullopt},
        {"the remembered domain",
         {},
         {"a.example", "b.example"},
         "b.example",
         RequestVideoView::VideoTitle,
         "",
         Domains{{"a.example", "b.example"}},
         "b.example"},
        {"a remembered domain no longer listed",
         {},
         {"a.example", "b.example"},
         "c.example",
         RequestVideoView::VideoTitle,
         "",
         Domains{{"a.example", "b.example"}},
         "a.example"},
    };
    for (const auto& row : rows) {
        setOrganization(row.domains, row.defaults);
        // Written for each row before its form is made, since the value is shared. If b.example
        // were still stored from the row before, the last row would select it instead of falling
        // back to a.example.
        VeskAccountController::sharedController().setLastSelectedLogCollectionDomain(row.remembered);
        const auto view = showForm();
        const RequestVideoView::State& state = view->state();
        EXPECT_EQ(state.title, row.title) << row.name;
        EXPECT_EQ(state.message, row.message) << row.name;
        EXPECT_EQ(state.domains, row.expectedDomains) << row.name;
        EXPECT_EQ(state.selectedDomain, row.selected) << row.name;
        EXPECT_EQ(state.contentType, ContentType::video) << row.name;
        // Log collection starts switched off even in the rows where domains are available.
        EXPECT_FALSE(state.collectLogs) << row.name;
        // The field is compared as well as the state, so a default that reached only one of them
        // fails.
        EXPECT_EQ(child<QLineEdit>(view.get(), "titleField")->text(), row.title) << row.name;
        EXPECT_TRUE(child<QAbstractButton>(view.get(), "contentTypeVideo")->isChecked()) << row.name;
    }
}

TEST_F(RequestFormValuesTest, ContentTypesReplaceOnlyKnownTexts)
{
    // The file kind has a description but no title here, so a switch to it has to mix sources: the
    // built-in title with the service's "FD".
    const QVariantMap service =
        kindDefaults({{"title", "VT"}, {"description", "VD"}}, {{"description", "FD"}},
                     {{"title", "IT"}, {"description", "ID"}});
    // On a switch, a text is replaced if it is empty or equals a known default, built in or from
    // the service, of whichever kind; anything else is kept. The text alone decides, not whether
    // it was typed: "IT" typed on a video request is the image title, so switching to file puts in
    // FileTitle. Title and message are judged separately, so "Mine" can stay while "VD" turns into
    // "ID".
    const struct
    {
        const char* name;
        QVariantMap defaults;
        // No value leaves the field untouched, while an empty string means that the user emptied
        // it. The two are different inputs, although an emptied field takes the default again.
        std::optional<QString> typedTitle;
        std::optional<QString> typedMessage;
        // Applied in order, and the last one is the content type expected at the end, so the list
        // must not be empty.
        QList<ContentType> switches;
        QString title;
        QString message;
    } rows[] = {
        {"built-in titles", {}, {}, {}, {ContentType::file}, RequestVideoView::FileTitle, ""},
        {"built-in titles, twice",
         {},
         {},
         {},
         {ContentType::file, ContentType::image},
         RequestVideoView::ImageTitle,
         ""},
        {"service texts by kind", service, {}, {}, {ContentType::image}, "IT", "ID"},
        {"a kind without a service title",
         service,
         {},
         {},
         {ContentType::file},
         RequestVideoView::FileTitle,
         "FD"},
        {"an edited title is kept, the service message replaced",
         service,
         QString("Mine"),
         {},
         {ContentType::image},
         "Mine",
         "ID"},
        {"an empty message is replaced",
         service,
         QString("Mine"),
         QString(""),
         {ContentType::file},
         "Mine",
         "FD"},
        {"both edited: nothing replaced",
         service,
         QString("Mine"),
         QString("Hello"),
         {ContentType::file, ContentType::video},
         "Mine",
         "Hello"},
        {"another kind's service title counts as a default",
         service,
         QString("IT"),
         {},
         {ContentType::file},
         RequestVideoView::FileTitle,
         "FD"},
        {"a title of spaces is the user's own", {}, QString("   "), {}, {ContentType::image}, "   ", ""},
        {"an emptied title takes the default",
         {},
         QString(""),
         {},
         {ContentType::file},
         RequestVideoView::FileTitle,
         ""},
    };
    for (const auto& row : rows) {
        setOrganization({}, row.defaults);
        const auto view = showForm();
        if (row.typedTitle)
            retype(child<QLineEdit>(view.get(), "titleField"), *row.typedTitle);
        if (row.typedMessage)
            retype(child<QLineEdit>(view.get(), "messageField"), *row.typedMessage);
        // Each switch starts from what the one before left. In the row that goes from file to
        // image, the FileTitle set by the first switch must itself count as a default, or the
        // second could not put in ImageTitle.
        for (ContentType type : row.switches)
            choose(view.get(), type);
        EXPECT_EQ(view->state().contentType, row.switches.last()) << row.name;
        EXPECT_EQ(view->state().title, row.title) << row.name;
        EXPECT_EQ(view->state().message, row.message) << row.name;
        EXPECT_EQ(child<QLineEdit>(view.get(), "titleField")->text(), row.title) << row.name;
        EXPECT_EQ(child<QLineEdit>(view.get(), "messageField")->text(), row.message) << row.name;
    }
}

TEST_F(RequestFormValuesTest, MessageHintShowsOnlyWhileTheMessageIsEmpty)
{
    const auto view = showForm();
    auto* field = child<QLineEdit>(view.get(), "messageField");
    auto* hint = child<QWidget>(view.get(), "messageHint");
    EXPECT_TRUE(hint->isVisible());
    // A hint that took the mouse would keep clicks from what lies beneath it.
    EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_FALSE(hint->isVisible());
    QTest::keyClick(field, Qt::Key_Backspace);
    // The field still has the focus here, so it is the empty text, not a loss of focus, that
    // brings the hint back.
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(RequestFormValuesTest, DomainRowFollowsTheDomains)
{
    // None: the row never shows.
    setOrganization({}, {});
    {
        // Each case has its own block, so its form is destroyed before the organisation changes
        // for the next one.
        const auto view = showForm();
        EXPECT_FALSE(child<QWidget>(view.get(), "collectLogsRow")->isVisible());
        EXPECT_FALSE(view->state().domains);
    }

    // One: shown as text with a tooltip, the column only while logs are on.
    setOrganization({"logs.example"}, {});
    {
        const auto view = showForm();
        auto* column = child<QWidget>(view.get(), "recordingURLColumn");
        EXPECT_TRUE(child<QWidget>(view.get(), "collectLogsRow")->isVisible());
        // Having a domain shows only the row with the toggle; the column stays hidden until the
        // toggle is clicked.
        EXPECT_FALSE(column->isVisible());
        click(view.get(), "collectLogsToggle");
        EXPECT_TRUE(view->state().collectLogs);
        EXPECT_TRUE(column->isVisible());
        auto* label = child<QLabel>(view.get(), "domainLabel");
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), "logs.example");
        EXPECT_EQ(label->toolTip(), "logs.example");
        // A single domain leaves nothing to choose, so the label takes the picker's place; with
        // three domains below it is the other way round.
        EXPECT_FALSE(child<QWidget>(view.get(), "domainPicker")->isVisible());
        click(view.get(), "collectLogsToggle");
        EXPECT_FALSE(column->isVisible());
        // Only video requests collect logs; the flag stays as it was.
        click(view.get(), "collectLogsToggle");
        choose(view.get(), ContentType::file);
        EXPECT_FALSE(child<QWidget>(view.get(), "collectLogsRow")->isVisible());
        EXPECT_TRUE(view->state().collectLogs);
    }

    // Two or more: a menu; the choice is kept for the next form of the run.
    setOrganization({"a.example", "b.example", "c.example"}, {});
    {
        const auto view = showForm();
        click(view.get(), "collectLogsToggle");
        auto* picker = child<QComboBox>(view.get(), "domainPicker");
        ASSERT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->count(), 3);
        EXPECT_EQ(picker->currentText(), "a.example");
        EXPECT_FALSE(child<QWidget>(view.get(), "domainLabel")->isVisible());
        // A closed combo box moves its current item on the Down key, so no popup is needed: two
        // presses go from a.example over b.example to c.example.
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_Down);
        QTest::keyClick(picker, Qt::Key_Down);
        EXPECT_EQ(view->state().selectedDomain, QString("c.example"));
    }
    // Read after the form is gone, which shows that the choice was stored outside it.
    EXPECT_EQ(VeskAccountController::sharedController().lastSelectedLogCollectionDomain(), "c.example");
    const auto next = showForm();
    EXPECT_EQ(next->state().selectedDomain, QString("c.example"));
    EXPECT_EQ(child<QComboBox>(next.get(), "domainPicker")->currentText(), "c.example");
}

TEST_F(RequestFormValuesTest, CreateButtonShowsTheRequestActionsShortcut)
{
    // The action's shortcut is looked up by its preference key, so the defaults have to be
    // registered before the text is asked for.
    VeskPreferences::registerDefaults();
    Action request;
    request.shortcutKey = VeskPreferencesKeys::CopyRequestVideoURLToClipboardShortcut;
    const QString expected = request.shortcutDisplayText();
    // Without this, a missing shortcut would let an empty label equal an empty expectation.
    ASSERT_FALSE(expected.isEmpty());
    const auto view = showForm();
    auto* label = child<QLabel>(view.get(), "createShortcutLabel");
    EXPECT_EQ(label->text(), expected);
    // The label and the button's own key are separate: the label shows the request action's
    // shortcut, while the button answers to Ctrl+Shift+5 inside the form.
    EXPECT_NE(label->text(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_5).toString());
    EXPECT_EQ(child<QAbstractButton>(view.get(), "createRequestLinkButton")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_5));
}

TEST_F(RequestFormValuesTest, EveryStateOfTheFormsButtonsKeepsItsTitleReadable)
{
    // As drawn in the form, hovered with the application's fade, held down and
    // disabled (as while a link is being made): the title at least 3:1 on the
    // button's face.
    ButtonHoverFader::install();
    enum class State
    {
        Enabled,
        Hovered,
        Pressed,
        Disabled
    };
    const std::pair<State, const char*> states[] = {{State::Enabled, "enabled"},
                                                    {State::Hovered, "hovered"},
                                                    {State::Pressed, "pressed"},
                                                    {State::Disabled, "disabled"}};
    for (const char* name : {"createRequestLinkButton", "seePreviousRequestsButton"}) {
        for (const auto& [state, stateName] : states) {
            // The expectations below do not name the button or the state, so the trace says which
            // of the eight combinations failed.
            SCOPED_TRACE(std::string(name) + ", " + stateName);
            // A new form for each combination keeps a hover, a held button or a disabled one from
            // carrying over into the next picture.
            const auto view = showForm();
            auto* button = child<QPushButton>(view.get(), name);
            ASSERT_TRUE(button);
            switch (state) {
            case State::Enabled:
                break;
            case State::Hovered: {
                // Sent straight to the button, so the test does not depend on where the real
                // pointer is.
                QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
                QCoreApplication::sendEvent(button, &enter);
                // Makes sure that the fade has taken effect; otherwise this case would measure the
                // enabled look a second time.
                ASSERT_DOUBLE_EQ(WidgetAlpha::alpha(button), ButtonHoverFader::HoverAlpha);
                break;
            }
            case State::Pressed:
                // setDown draws the pressed look without emitting clicked, so no request is
                // started.
                button->setDown(true);
                break;
            case State::Disabled:
                button->setEnabled(false);
                break;
            }
            // From the window as the screen shows it (drawing the form into a
            // picture of its own loses the button's fade inside the column's
            // effect).
            view->repaint();
            // The whole window is grabbed and then cut to the button: mapTo gives its top left
            // corner in the form's coordinates. A button at (20, 300) is cut out from (20, 300),
            // which holds at a device pixel ratio of 1, as the copy counts image pixels.
            const QImage image = view->screen()
                                     ->grabWindow(view->winId())
                                     .toImage()
                                     .copy(QRect(button->mapTo(view.get(), QPoint()), button->size()));
            const ButtonLegibility::Legibility seen = ButtonLegibility::legibility(image);
            EXPECT_GE(seen.ratio, 3.0) << "title " << seen.title.name().toStdString() << " on "
                                       << seen.background.name().toStdString();
            // The ratio alone could come from a few stray pixels, so a minimum number of title
            // pixels is needed as well.
            EXPECT_GE(seen.titlePixels, 20) << "the title is drawn at all";
        }
    }
}
