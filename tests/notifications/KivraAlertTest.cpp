#include "KivraAlert.h"
#include "TestEnvironment.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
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
        {KivraAlert::deleteConfirmationAlertWithTitle("Delete file"), "Delete file", {"Delete", "Cancel"},
         KivraAlert::Critical},
        {KivraAlert::cancelUploadConfirmationAlert(), "Uploading in progress",
         {"Cancel upload", "Delete Permanently", "Continue"}, KivraAlert::Critical},
        {KivraAlert::microphoneMutedAlert(), "Your microphone is muted", {"Continue", "Unmute and continue"},
         KivraAlert::Informational},
        {KivraAlert::videoNotDetectedAlert(), "No video detected. Recording canceled.", {"OK"}, KivraAlert::Warning},
        {KivraAlert::justTookAScreenshotAlert(), "Upload new screenshots to Kivra?",
         {"Choose folder...", "Remind me later", "Don't ask again"}, KivraAlert::Warning},
        {KivraAlert::resetPermissionsForUpdate(), "Reset Kivra Permissions to Update", {"Reset and Update", "Cancel"},
         KivraAlert::Warning},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.alert->messageText(), c.message);
        EXPECT_EQ(titles(*c.alert), c.buttons) << c.message.toStdString();
        EXPECT_EQ(c.alert->alertStyle(), c.style) << c.message.toStdString();
        EXPECT_EQ(c.alert->defaultButton(), c.alert->alertButtons().first()) << c.message.toStdString();
    }
    EXPECT_EQ(KivraAlert::justTookAScreenshotAlert()->informativeText(),
              "Kivra uploads each screenshot you take and copies a short link to your clipboard. Paste the link "
              "into Slack, Gmail, or Teams.\n\n Choose the folder where your screenshots are saved to start.");
    EXPECT_EQ(KivraAlert::recordingErrorAlertWithError("Disk full.", true)->informativeText(),
              "Disk full.\n\nNo worries, your recording is safe with us. Press OK to continue uploading.");
    EXPECT_EQ(KivraAlert::recordingErrorAlertWithError("Disk full.", false)->informativeText(),
              "Disk full.\n\nPlease try to record again.");

    const auto plain = KivraAlert::alertWithMessage("Message", "OK");
    EXPECT_EQ(titles(*plain), QStringList{"OK"});
    EXPECT_TRUE(plain->informativeText().isEmpty());
    EXPECT_FALSE(plain->tracksShown());
}

TEST_F(KivraAlertTest, ResponsesFollowTheOrderOfTheButtons)
{
    const struct
    {
        QString press;  // empty: Escape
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
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet.isNull(); }, 2000));  // it went with its sheet

    // Without a handler, and taken down from code: the flag still clears.
    QPointer<KivraAlert> another = KivraAlert::lowDiskSpaceAlert().release();
    another->beginSheetModalForWindow(nullptr);
    EXPECT_TRUE(KivraAlert::isShown());
    another->closeAlert();
    EXPECT_FALSE(KivraAlert::isShown());
    ASSERT_TRUE(QTest::qWaitFor([&another] { return another.isNull(); }, 2000));
}
