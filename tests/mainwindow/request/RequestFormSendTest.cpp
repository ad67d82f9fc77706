// Sending the form to the local service: the body, the outcomes, the alerts
// and the form while it waits.
#include "foundation/MainThreadMarks.h"
#include "mainwindow/request/RequestFormFixture.h"
#include "mainwindow/request/RequestVideoSuccessView.h"
#include "platform/JobManager.h"

#include <QComboBox>
#include <QGraphicsBlurEffect>
#include <QLineEdit>

class RequestFormSendTest : public RequestFormFixture
{
protected:
    // Replaces the content by key presses, as a user would. An empty text leaves the field empty,
    // which a fresh form's title is not: it starts with the kind's default.
    static void retype(QWidget* view, const QString& field, const QString& text)
    {
        auto* edit = child<QLineEdit>(view, field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // The answer nests the link under data, request_content, links and request_link, ready for
    // raw-next to send as it is.
    static QByteArray linkAnswer(const QString& link)
    {
        return QJsonDocument(
                   QJsonObject{
                       {"data", QJsonObject{{"request_content",
                                             QJsonObject{{"links", QJsonObject{{"request_link", link}}}}}}}})
            .toJson(QJsonDocument::Compact);
    }
};

TEST_F(RequestFormSendTest, TheBodyFollowsTheFieldsAndTheLinkIsCopiedAndAnnounced)
{
    // An empty title, message or custom id leaves that field untouched, so the last two rows
    // expect the default title of the kind chosen.
    const struct
    {
        const char* name;
        QStringList domains;
        QString title;
        QString message;
        QString customID;
        bool collectLogs;
        int pickDomain; // -1: leave the selection
        QList<QString> kinds;
        QJsonObject body;
    } rows[] = {
        {"spaces around the title, no optional fields",
         {},
         "  Bug  ",
         "",
         "",
         false,
         -1,
         {},
         QJsonObject{
             {"name", "  Bug  "}, {"message", ""}, {"collect_logs", false}, {"content_type", "video"}}},
        {"custom id, logs to the only domain",
         {"logs.example"},
         "Bug",
         "Show me",
         "T-1",
         true,
         -1,
         {},
         QJsonObject{{"name", "Bug"},
                     {"message", "Show me"},
                     {"collect_logs", true},
                     {"content_type", "video"},
                     {"custom_id", "T-1"},
                     {"log_collection_domain", "logs.example"}}},
        {"logs kept when File is chosen afterwards",
         {"a.example", "b.example"},
         "",
         "",
         "",
         true,
         1,
         {"File"},
         QJsonObject{{"name", RequestVideoView::FileTitle},
                     {"message", ""},
                     {"collect_logs", true},
                     {"content_type", "file"},
                     {"log_collection_domain", "b.example"}}},
        {"an image request",
         {},
         "",
         "",
         "",
         false,
         -1,
         {"Image"},
         QJsonObject{{"name", RequestVideoView::ImageTitle},
                     {"message", ""},
                     {"collect_logs", false},
                     {"content_type", "image"}}},
    };
    for (const auto& row : rows) {
        // Each row demands one body and reads the first notice, so traces of the row before go
        // first.
        TestHttp::send("DELETE", hook("/__test/requests"));
        s_server->clear();
        // Set before the form is shown, because showing it applies the defaults.
        setOrganization(row.domains, {});
        const auto view = showForm();
        if (!row.title.isEmpty())
            retype(view.get(), "titleField", row.title);
        if (!row.message.isEmpty())
            retype(view.get(), "messageField", row.message);
        if (!row.customID.isEmpty())
            retype(view.get(), "customIDField", row.customID);
        // Logs and domain are chosen before the kind changes; the File row depends on this order
        // to show that the choice survives the switch.
        if (row.collectLogs)
            click(view.get(), "collectLogsToggle");
        if (row.pickDomain >= 0) {
            auto* picker = child<QComboBox>(view.get(), "domainPicker");
            picker->setFocus();
            // One Down per step: from index 0 the third row presses once and lands on b.example.
            for (int i = picker->currentIndex(); i < row.pickDomain; ++i)
                QTest::keyClick(picker, Qt::Key_Down);
        }
        for (const QString& kind : row.kinds)
            click(view.get(), "contentType" + kind);

        // The clipboard holds the link before the success view shows.
        bool copiedBeforeSuccessView = false;
        // The view as context ends the connection with it, which matters as the clipboard object
        // outlives each row.
        QObject::connect(Pasteboard::general(), &Pasteboard::changed, view.get(),
                         [&] { copiedBeforeSuccessView = view->successView() == nullptr; });
        ASSERT_TRUE(createAndWait(view.get())) << row.name;

        const QList<QJsonObject> bodies = sentBodies();
        ASSERT_EQ(bodies.size(), 1) << row.name;
        // Compares whole objects, so an extra key fails like a lacking one: the first row also
        // shows that no custom_id is sent.
        EXPECT_EQ(bodies.first(), row.body) << row.name;
        ASSERT_TRUE(view->state().navigateToNext) << row.name;
        const QString link = view->state().createdLink;
        EXPECT_TRUE(link.startsWith(api().toString() + "/r/")) << row.name;
        EXPECT_EQ(Pasteboard::general()->text(), link) << row.name;
        EXPECT_TRUE(copiedBeforeSuccessView) << row.name;
        ASSERT_TRUE(view->successView()) << row.name;
        EXPECT_TRUE(view->successView()->isVisible()) << row.name;
        EXPECT_EQ(view->successView()->link(), link) << row.name;
        EXPECT_EQ(view->successView()->requestType(), row.body.value("content_type").toString()) << row.name;

        // The notice travels over the bus and may arrive after the link was handled.
        ASSERT_TRUE(s_server->waitForCalls(1, 10000)) << row.name;
        const NotificationTestServer::Call notice = s_server->calls().first();
        EXPECT_EQ(notice.summary, "Request " + row.body.value("content_type").toString()) << row.name;
        EXPECT_EQ(notice.body, "Link has been copied") << row.name;
    }
}

TEST_F(RequestFormSendTest, ClickingTheNoticeOpensTheLink)
{
    const auto view = showForm();
    ASSERT_TRUE(createAndWait(view.get()));
    ASSERT_TRUE(view->state().navigateToNext);
    ASSERT_TRUE(s_server->waitForCalls(1, 10000));
    // Plays the desktop's part by reporting a click on the notice with that id; this goes back
    // over the bus, hence the wait.
    s_server->invokeAction(s_server->calls().first().id);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !browser->opened.isEmpty(); }, 10000));
    EXPECT_EQ(browser->opened, QList<QUrl>{QUrl(view->state().createdLink)});
}

TEST_F(RequestFormSendTest, ABlankTitleIsRefusedAndNothingIsSent)
{
    // An empty title and three spaces are refused alike, yet neither is altered: the state must
    // still hold the exact text. The first test sends its outer spaces along, so only the check
    // for blankness ignores them.
    for (const QString& title : {QString(""), QString("   ")}) {
        const auto view = showForm();
        retype(view.get(), "titleField", title);
        retype(view.get(), "customIDField", "T-9");
        // Clicked without waiting: a refused title raises the alert within the click.
        click(view.get(), "createRequestLinkButton");
        QMessageBox* alert = formAlert(view.get());
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowTitle(), "Error");
        EXPECT_EQ(alert->text(), "Title is required.");
        ASSERT_EQ(alert->buttons().size(), 1);
        QTest::mouseClick(alertButton(alert, "OK"), Qt::LeftButton);
        // Looks the alert up anew each time, as the old pointer may dangle once the box is closed.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !formAlert(view.get()) || !formAlert(view.get())->isVisible(); }));
        EXPECT_FALSE(view->state().showAlert);
        EXPECT_FALSE(view->state().isLoading);
        EXPECT_EQ(view->state().title, title);
        EXPECT_EQ(view->state().customID, "T-9");
        EXPECT_EQ(closed, 0);
    }
    // Whatever was asked has been answered, so the service has seen it.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    ASSERT_TRUE(QTest::qWaitFor([] { return VSKAPIv5::shared().manager().jobCount() == 0; }, 10000));
    EXPECT_TRUE(sentBodies().isEmpty());
}

TEST_F(RequestFormSendTest, LogCollectionNotSetUpOffersTheSettingsPage)
{
    // An answer of 422 with this message gets an alert of its own with two choices, in place of
    // the general error alert.
    const QJsonObject errors{{"path", "/api/v5/request_contents"},
                             {"status", 422},
                             {"body", QJsonObject{{"errors", QJsonArray{"Log collection is not set up"}}}}};
    for (const QString& choice : {QString("Go to Settings"), QString("Cancel")}) {
        // Posted in each round, since the round before used its fault up.
        postFault("fail-next", errors);
        const auto view = showForm();
        ASSERT_TRUE(createAndWait(view.get()));
        QMessageBox* alert = formAlert(view.get());
        ASSERT_TRUE(alert) << choice.toStdString();
        EXPECT_EQ(alert->windowTitle(), "Error");
        EXPECT_EQ(alert->text(), RequestVideoView::DomainErrorMessage);
        ASSERT_EQ(alert->buttons().size(), 2);
        QPushButton* button = alertButton(alert, choice);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(view->state().showAlert);
        EXPECT_FALSE(view->state().navigateToNext);
        EXPECT_EQ(s_server->calls().size(), 0);
        EXPECT_FALSE(errorAlert("Something went wrong"));
    }
    // Both rounds share these counts: with one closing and one page in all, Go to Settings and
    // Cancel cannot both have acted.
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(browser->opened.size(), 1);
    EXPECT_EQ(browser->opened.first(),
              QUrl(api().toString() + "/organizations/" + VeskPreferences::currentOrganizationId() +
                   "/settings/request_video"));
}

TEST_F(RequestFormSendTest, OtherFailuresKeepTheFieldsAndSendingAgainWorks)
{
    // Each row makes the first send fail and the second succeed on the same form, with nothing
    // typed in between.
    const struct
    {
        const char* name;
        QString kind;
        QJsonObject fault;
        int times;
    } rows[] = {
        {"server error", "fail-next", QJsonObject{{"status", 500}}, 1},
        // The client tries a dropped request again, up to its retry limit.
        {"dropped connection", "drop-next", QJsonObject{}, 12},
        {"not JSON", "raw-next", QJsonObject{{"status", 200}, {"text", "<html>busy</html>"}}, 1},
        {"no request link", "raw-next",
         QJsonObject{{"status", 200}, {"text", R"({"data":{"request_content":{"links":{}}}})"}}, 1},
        {"a link that is no text", "raw-next",
         QJsonObject{{"status", 200},
                     {"text", R"({"data":{"request_content":{"links":{"request_link":7}}}})"}},
         1},
    };
    for (const auto& row : rows) {
        TestHttp::send("DELETE", hook("/__test/requests"));
        QJsonObject fault = row.fault;
        fault.insert("path", "/api/v5/request_contents");
        // Each post covers one request. The dropped connection needs twelve, to outlast the first
        // try and the retries; what is left over is deleted before the second send.
        for (int i = 0; i < row.times; ++i)
            postFault(row.kind, fault);
        const auto view = showForm();
        retype(view.get(), "titleField", "Keep me");
        retype(view.get(), "messageField", "And me");
        retype(view.get(), "customIDField", "T-2");
        ASSERT_TRUE(createAndWait(view.get())) << row.name;
        EXPECT_FALSE(view->state().navigateToNext) << row.name;
        // The alert can come after loading has ended, so it gets a wait of its own.
        ASSERT_TRUE(QTest::qWaitFor([] { return errorAlert("Something went wrong") != nullptr; }, 10000))
            << row.name;
        // Closed now, or the next row's search would find this alert and pass too early.
        closeAlerts();
        TestHttp::send("DELETE", hook("/__test/faults"));
        EXPECT_FALSE(view->state().navigateToNext) << row.name;
        EXPECT_FALSE(view->state().showAlert) << row.name;
        EXPECT_EQ(view->state().title, "Keep me") << row.name;
        EXPECT_EQ(view->state().message, "And me") << row.name;
        EXPECT_EQ(view->state().customID, "T-2") << row.name;
        EXPECT_TRUE(child<QWidget>(view.get(), "createRequestLinkButton")->isEnabled()) << row.name;
        EXPECT_EQ(s_server->calls().size(), 0) << row.name;

        ASSERT_TRUE(createAndWait(view.get())) << row.name;
        EXPECT_TRUE(view->state().navigateToNext) << row.name;
        // The last body is read because the failed send may be on record as well.
        EXPECT_EQ(sentBodies().last().value("name").toString(), "Keep me") << row.name;
        // Lets the notice of this success arrive before the record is cleared; a late one would
        // break the next row's check for no notices.
        s_server->waitForCalls(1, 10000);
        s_server->clear();
    }
}

TEST_F(RequestFormSendTest, WhileSendingNothingCanBeUsed)
{
    // The answer is held back for 2500 ms, which leaves time to look at the waiting form. The link
    // is only read back from the state, not opened.
    postFault("raw-next", QJsonObject{{"path", "/api/v5/request_contents"},
                                      {"status", 200},
                                      {"delay_ms", 2500},
                                      {"text", QString::fromUtf8(linkAnswer("http://127.0.0.1:9/r/slow"))}});
    const auto view = showForm();
    click(view.get(), "createRequestLinkButton");
    ASSERT_TRUE(view->state().isLoading);
    // One recorded body shows that the request has reached the service while its answer is still
    // held back.
    ASSERT_TRUE(QTest::qWaitFor([] { return sentBodies().size() == 1; }, 10000));

    auto* column = child<QWidget>(view.get(), "requestFormColumn");
    EXPECT_FALSE(column->isEnabled());
    // The pointer is used again after the answer: the effect has to stay the same object, switched
    // off and not replaced.
    auto* blur = qobject_cast<QGraphicsBlurEffect*>(column->graphicsEffect());
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->blurRadius(), 3);
    EXPECT_TRUE(blur->isEnabled());
    EXPECT_TRUE(child<QWidget>(view.get(), "loadingSpinner")->isVisible());
    // A widget counts as disabled when any ancestor is, so this holds for children of the column
    // and for widgets disabled on their own.
    for (const char* name : {"backButton", "createRequestLinkButton", "seePreviousRequestsButton",
                             "titleField", "contentTypeFile"})
        EXPECT_FALSE(child<QWidget>(view.get(), name)->isEnabled()) << name;

    // Neither the back arrow nor the form's shortcut does anything now.
    click(view.get(), "backButton");
    QTest::keyClick(view.get(), Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    // Work queued by the click and the key has to run first, or the counts below would be read too
    // early.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(sentBodies().size(), 1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->state().isLoading; }, 20000));
    // Every request answered: a second send from the shortcut would show now.
    ASSERT_TRUE(QTest::qWaitFor([] { return VSKAPIv5::shared().manager().jobCount() == 0; }, 10000));
    EXPECT_EQ(sentBodies().size(), 1);
    EXPECT_EQ(blur->blurRadius(), 0);
    EXPECT_FALSE(blur->isEnabled()) << "no effect around the usable form";
    EXPECT_TRUE(view->state().navigateToNext);
    EXPECT_EQ(view->state().createdLink, "http://127.0.0.1:9/r/slow");
}

TEST_F(RequestFormSendTest, TheFormsShortcutCreatesTheLink)
{
    const auto view = showForm();
    // Window shortcuts in Qt need an active window. The key goes to the title field to show that
    // an edit with the focus does not swallow it.
    view->activateWindow();
    QTest::keyClick(child<QWidget>(view.get(), "titleField"), Qt::Key_5,
                    Qt::ControlModifier | Qt::ShiftModifier);
    // isLoading is also false before a send starts, so the wait is for the result itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state().navigateToNext; }, 20000));
    EXPECT_EQ(sentBodies().size(), 1);
}

TEST_F(RequestFormSendTest, PagesOpenOnTheServiceOrTheWebAppInstead)
{
    {
        // This block ends the first form's life before the base address changes.
        const auto view = showForm();
        click(view.get(), "seePreviousRequestsButton");
        // The handler runs inside the openUrl call, so no wait is needed.
        EXPECT_EQ(browser->opened, QList<QUrl>{QUrl(api().toString() + "/request_contents")});
        ASSERT_TRUE(createAndWait(view.get()));
        ASSERT_TRUE(view->successView());
        click(view->successView(), "seePreviousRequestsButton");
        EXPECT_EQ(browser->opened.size(), 2);
        EXPECT_EQ(browser->opened.last(), QUrl(api().toString() + "/request_contents"));
        EXPECT_EQ(webAppsOpened, 0);
        // Done hands back to whoever shows the form; the form stays.
        click(view->successView(), "doneButton");
        EXPECT_EQ(closed, 1);
    }
    // A base address that is no URL: the web app instead.
    VSKAPIv5::shared().setBaseURL("not an address");
    const auto view = showForm();
    click(view.get(), "seePreviousRequestsButton");
    // Called directly; together with the button before it, two pages go to the web app while the
    // browser's count stays at two.
    view->openRequestSettings();
    EXPECT_EQ(webAppsOpened, 2);
    EXPECT_EQ(browser->opened.size(), 2);
}
