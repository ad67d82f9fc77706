#include "KivraAlert.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QStringList titles(const KivraAlert& alert)
{
    QStringList texts;
    for (const QPushButton* button : alert.alertButtons())
        texts << button->text();
    return texts;
}

// A top-level window with one button that counts its clicks.
struct ClickWindow
{
    explicit ClickWindow(const QPoint& at)
    {
        auto* layout = new QVBoxLayout(&window);
        button = new QPushButton(QStringLiteral("Press"), &window);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(QRect(at, QSize(200, 100)));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Clicks the button the way the window system does, so that a modal window
    // can hold the click back; answers whether the button got it.
    bool takesAClick()
    {
        const int before = clicks;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                          button->mapTo(&window, button->rect().center()));
        return clicks == before + 1;
    }

    QWidget window;
    QPushButton* button = nullptr;
    int clicks = 0;
};

} // namespace

class KivraAlertTest : public KivraTest
{
};

TEST_F(KivraAlertTest, FixedAlertsHaveTheirWordingButtonsAndStyle)
{
    const struct
    {
        std::unique_ptr<KivraAlert> alert;
        QString message;
        QStringList buttons;
        KivraAlert::Style style;
    } cases[] = {
        {KivraAlert::deleteConfirmationAlertWithTitle("Delete file"),
         "Delete file",
         {"Delete", "Cancel"},
         KivraAlert::Critical},
        {KivraAlert::cancelUploadConfirmationAlert(),
         "Uploading in progress",
         {"Cancel upload", "Delete Permanently", "Continue"},
         KivraAlert::Critical},
        {KivraAlert::microphoneMutedAlert(),
         "Your microphone is muted",
         {"Continue", "Unmute and continue"},
         KivraAlert::Informational},
        {KivraAlert::videoNotDetectedAlert(),
         "No video detected. Recording canceled.",
         {"OK"},
         KivraAlert::Warning},
        {KivraAlert::justTookAScreenshotAlert(),
         "Upload new screenshots to Kivra?",
         {"Choose folder...", "Remind me later", "Don't ask again"},
         KivraAlert::Warning},
        {KivraAlert::resetPermissionsForUpdate(),
         "Reset Kivra Permissions to Update",
         {"Reset and Update", "Cancel"},
         KivraAlert::Warning},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.alert->messageText(), c.message);
        EXPECT_EQ(titles(*c.alert), c.buttons) << c.message.toStdString();
        EXPECT_EQ(c.alert->alertStyle(), c.style) << c.message.toStdString();
        EXPECT_EQ(c.alert->defaultButton(), c.alert->alertButtons().first()) << c.message.toStdString();
    }
    EXPECT_EQ(
        KivraAlert::justTookAScreenshotAlert()->informativeText(),
        "Kivra uploads each screenshot you take and copies a short link to your clipboard. Paste the link "
        "into Slack, Gmail, or Teams.\n\n Choose the folder where your screenshots are saved to start.");

    const auto plain = KivraAlert::alertWithMessage("Message", "OK");
    EXPECT_EQ(titles(*plain), QStringList{"OK"});
    EXPECT_TRUE(plain->informativeText().isEmpty());
    EXPECT_FALSE(plain->tracksShown());
}

TEST_F(KivraAlertTest, ResponsesFollowTheOrderOfTheButtons)
{
    const struct
    {
        QString press; // empty: Escape
        int response;
    } cases[] = {{"Cancel upload", 1000}, {"Delete Permanently", 1001}, {"Continue", 1002}, {{}, 1002}};
    for (const auto& c : cases) {
        auto alert = KivraAlert::cancelUploadConfirmationAlert();
        KivraAlert* raw = alert.get();
        QTimer::singleShot(0, raw, [raw, c] {
            if (c.press.isEmpty()) {
                QTest::keyClick(raw, Qt::Key_Escape);
                return;
            }
            for (QPushButton* button : raw->alertButtons())
                if (button->text() == c.press)
                    button->click();
        });
        EXPECT_EQ(alert->runModal(), c.response) << c.press.toStdString();
        EXPECT_FALSE(KivraAlert::isShown());
    }
}

TEST_F(KivraAlertTest, IsShownWhileASheetIsUpAndClearedBeforeItsHandler)
{
    QWidget window;
    window.show();
    bool shownInHandler = true;
    int response = 0;
    QPointer<KivraAlert> sheet = KivraAlert::restartConfirmationAlert().release();
    sheet->beginSheetModalForWindow(&window, [&](int answer) {
        shownInHandler = KivraAlert::isShown();
        response = answer;
    });
    EXPECT_TRUE(KivraAlert::isShown());
    EXPECT_EQ(sheet->parentWidget(), &window);
    sheet->alertButtons().at(1)->click();
    EXPECT_FALSE(shownInHandler);
    EXPECT_EQ(response, 1001);
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet.isNull(); }, 2000)); // it went with its sheet

    // Without a handler, and taken down from code: the flag still clears.
    QPointer<KivraAlert> another = KivraAlert::lowDiskSpaceAlert().release();
    another->beginSheetModalForWindow(nullptr);
    EXPECT_TRUE(KivraAlert::isShown());
    another->closeAlert();
    EXPECT_FALSE(KivraAlert::isShown());
    ASSERT_TRUE(QTest::qWaitFor([&another] { return another.isNull(); }, 2000));
}

TEST_F(KivraAlertTest, AnAlertWithoutAWindowBlocksNoOtherWindow)
{
    ClickWindow other(QPoint(500, 300));
    {
        // An application-modal dialog would hold the click: the check sees it.
        QDialog applicationModal;
        applicationModal.setWindowModality(Qt::ApplicationModal);
        applicationModal.show();
        EXPECT_FALSE(other.takesAClick());
    }
    ASSERT_TRUE(other.takesAClick());

    // As a sheet without a window: a plain top-level window, answered later.
    int response = 0;
    QPointer<KivraAlert> sheet = KivraAlert::deleteConfirmationAlertWithTitle("Delete file").release();
    sheet->beginSheetModalForWindow(nullptr, [&response](int answer) { response = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet->isVisible(); }, 2000));
    EXPECT_EQ(sheet->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(other.takesAClick());
    EXPECT_TRUE(KivraAlert::isShown());
    sheet->alertButtons().at(1)->click();
    EXPECT_EQ(response, 1001);
    EXPECT_FALSE(KivraAlert::isShown());

    // Run modally without a window: the other window still takes clicks while
    // the alert waits for its answer.
    auto alert = KivraAlert::videoNotDetectedAlert();
    KivraAlert* raw = alert.get();
    bool modalSeen = true;
    bool clickTaken = false;
    QTimer::singleShot(0, raw, [&] {
        ASSERT_TRUE(QTest::qWaitFor([raw] { return raw->isVisible(); }, 2000));
        modalSeen = QApplication::activeModalWidget() != nullptr;
        clickTaken = other.takesAClick();
        raw->alertButtons().first()->click();
    });
    EXPECT_EQ(alert->runModal(), 1000);
    EXPECT_FALSE(modalSeen);
    EXPECT_TRUE(clickTaken);
    EXPECT_FALSE(KivraAlert::isShown());
}

TEST_F(KivraAlertTest, AnAlertOnAWindowBlocksThatWindowOnly)
{
    ClickWindow owner(QPoint(0, 0));
    ClickWindow other(QPoint(500, 300));
    int response = 0;
    QPointer<KivraAlert> sheet = KivraAlert::restartConfirmationAlert().release();
    sheet->beginSheetModalForWindow(&owner.window, [&response](int answer) { response = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet->isVisible(); }, 2000));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(owner.takesAClick());
    EXPECT_TRUE(other.takesAClick());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(response, 1001);
    EXPECT_TRUE(owner.takesAClick());
}
