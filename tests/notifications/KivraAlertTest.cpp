/*
 * Checks the app's alerts as a user meets them: their texts and buttons, the answer each way of
 * ending gives, which windows they block, and the single flag behind KivraAlert::isShown(). An
 * alert runs in one of two ways. runModal() blocks its caller, so a test queues its clicks
 * beforehand and keeps ownership; beginSheetModalForWindow() returns at once, answers through a
 * handler, and the alert then deletes itself. That is why sheets are released from their
 * unique_ptr and watched through a QPointer. Real clicks on a second window show what an alert
 * blocks.
 */
#include "foundation/ui/windows/KivraAlert.h"
#include "foundation/RecordingEngineError.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Keeps the order of alertButtons(), which is also the order the response numbers follow.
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
        // The lambda holds the address of this struct, so a ClickWindow must stay where it was
        // made. The connection ends with the button, which the window owns.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.setGeometry(QRect(at, QSize(200, 100)));
        window.show();
        // The click is sent to the native window, so that has to be on the screen first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Clicks the button the way the window system does, so that a modal window
    // can hold the click back; answers whether the button got it.
    bool takesAClick()
    {
        // Compared with the count before, so one window can be tried repeatedly, and a click that
        // arrived twice would fail as well.
        const int before = clicks;
        // The event goes to the window, not to the button, so the button's centre is translated
        // into window coordinates.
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
        // The alerts are built together and only inspected, never run. Since a unique_ptr can't be
        // copied, the loop below has to take each row by reference.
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
        // The default is the first button in each of these alerts, also where that is Delete, so
        // reordering the titles moves the default along with the response numbers.
        EXPECT_EQ(c.alert->defaultButton(), c.alert->alertButtons().first()) << c.message.toStdString();
    }
    EXPECT_EQ(
        KivraAlert::justTookAScreenshotAlert()->informativeText(),
        "Kivra uploads each screenshot you take and copies a short link to your clipboard. Paste the link "
        "into Slack, Gmail, or Teams.\n\n Choose the folder where your screenshots are saved to start.");

    // Only a message and a button title are given, so the informative text has to be empty and not
    // some default.
    const auto plain = KivraAlert::alertWithMessage("Message", "OK");
    EXPECT_EQ(titles(*plain), QStringList{"OK"});
    EXPECT_TRUE(plain->informativeText().isEmpty());
    EXPECT_FALSE(plain->tracksShown());
}

TEST_F(KivraAlertTest, ResponsesFollowTheOrderOfTheButtons)
{
    // Responses count up from 1000 in button order, so the three buttons give 1000, 1001 and 1002.
    // Escape gives 1002 as well, the answer of Continue, and so neither cancels the upload nor
    // deletes anything.
    const struct
    {
        QString press; // empty: Escape
        int response;
    } cases[] = {{"Cancel upload", 1000}, {"Delete Permanently", 1001}, {"Continue", 1002}, {{}, 1002}};
    for (const auto& c : cases) {
        auto alert = KivraAlert::cancelUploadConfirmationAlert();
        KivraAlert* raw = alert.get();
        // Queued before runModal(), which doesn't return until the alert is answered; the timer
        // fires inside its event loop. The alert is the timer's context object, so the lambda
        // can't run once the alert is gone.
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
    // Starts as true, so the check below fails if the handler is never called.
    bool shownInHandler = true;
    int response = 0;
    // From release() on the test no longer owns the alert. It deletes itself after its answer, and
    // the QPointer turns null when that has happened.
    QPointer<KivraAlert> sheet = KivraAlert::restartConfirmationAlert().release();
    sheet->beginSheetModalForWindow(&window, [&](int answer) {
        shownInHandler = KivraAlert::isShown();
        response = answer;
    });
    EXPECT_TRUE(KivraAlert::isShown());
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowType(), Qt::Sheet); // a dialog of the window, not a tool window
    // The handler runs inside this click, which is why its results can be checked on the next
    // lines without a wait.
    sheet->alertButtons().at(1)->click();
    EXPECT_FALSE(shownInHandler);
    EXPECT_EQ(response, 1001);
    // The deletion comes later than the answer, through the event loop, so it has to be waited
    // for.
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
    // The dialog went with its block, so the same click now gets through: the refusal above was
    // the dialog's doing and not a click that missed.
    ASSERT_TRUE(other.takesAClick());

    // As a sheet without a window: a plain top-level window, answered later.
    int response = 0;
    QPointer<KivraAlert> sheet = KivraAlert::deleteConfirmationAlertWithTitle("Delete file").release();
    sheet->beginSheetModalForWindow(nullptr, [&response](int answer) { response = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet->isVisible(); }, 2000));
    // Checked at three levels: the alert's own setting, the modal widget and the modal window, as
    // any of them could hold back clicks elsewhere.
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
    // Both start at the value that fails, so the checks at the end also prove that the queued
    // lambda ran.
    bool modalSeen = true;
    bool clickTaken = false;
    // Capturing by reference is fine here, since runModal() keeps this function and its locals
    // alive until the lambda has answered the alert.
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
    // The two windows lie apart, so neither covers the button of the other.
    ClickWindow owner(QPoint(0, 0));
    ClickWindow other(QPoint(500, 300));
    int response = 0;
    QPointer<KivraAlert> sheet = KivraAlert::restartConfirmationAlert().release();
    sheet->beginSheetModalForWindow(&owner.window, [&response](int answer) { response = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet->isVisible(); }, 2000));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(owner.takesAClick());
    EXPECT_TRUE(other.takesAClick());
    // Escape answers 1001, as the second button does.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(response, 1001);
    // The owner is free as soon as the sheet has been answered, without waiting for it to be
    // deleted.
    EXPECT_TRUE(owner.takesAClick());
}

TEST_F(KivraAlertTest, RecordingErrorAdvisesOnStorageOnlyWhenTheSystemEndedTheCapture)
{
    // Ends with its own blank line, so it can stand between the description and the closing
    // sentence or be left out without changing the spacing around it.
    const QString advice =
        "Please close applications, free up storage space or restart your computer if needed.\n\n";
    const QString safe = "No worries, your recording is safe with us. Press OK to continue uploading.";
    const QString again = "Please try to record again.";
    // The expected text is the description and a blank line, then the advice if both domain and
    // code are those of a capture ended by the system, then a sentence chosen by hasMedia alone.
    // The third row has the right code in a foreign domain and the fourth the right domain with
    // code -1, so neither gets the advice.
    const struct
    {
        PlatformError error;
        bool hasMedia;
        QString informative;
    } cases[] = {
        {RecordingEngineError::systemStoppedCapture("The display went away."), true,
         "The display went away.\n\n" + advice + safe},
        {RecordingEngineError::systemStoppedCapture("The sound server went away."), false,
         "The sound server went away.\n\n" + advice + again},
        // The same code in another domain, another code in the engine's domain.
        {PlatformError{"Kivra.Other", RecordingEngineError::SystemStoppedCapture, {}, "Disk full."}, true,
         "Disk full.\n\n" + safe},
        {PlatformError{RecordingEngineError::Domain, -1, {}, "Encoder failed."}, false,
         "Encoder failed.\n\n" + again},
        // Without a description of its own the error names its domain and code.
        {PlatformError{RecordingEngineError::Domain, RecordingEngineError::SystemStoppedCapture, {}, {}},
         false,
         "The operation couldn’t be completed. (Kivra.RecordingEngine error -3821.)\n\n" + advice + again},
    };
    for (const auto& c : cases) {
        const auto alert = KivraAlert::recordingErrorAlertWithError(c.error, c.hasMedia);
        EXPECT_EQ(alert->messageText(), "Recording has stopped due to:");
        EXPECT_EQ(titles(*alert), QStringList{"OK"});
        EXPECT_EQ(alert->informativeText(), c.informative) << c.error.debugDescription().toStdString();
    }
}

TEST_F(KivraAlertTest, TextsNameTheSystemAndTheImagesAreBundled)
{
    EXPECT_EQ(KivraAlert::noScreenshotsInFolderAlert()->informativeText(),
              "Let’s try that again. Choose the folder where your system saves your screenshots (the Desktop "
              "by default).");
    // An initializer list holds its elements as const and a unique_ptr can't be copied, so the
    // loop has to go by const reference.
    for (const auto& alert : {KivraAlert::microphoneMutedAlert(), KivraAlert::resetPermissions(),
                              KivraAlert::resetPermissionsForUpdate()})
        EXPECT_FALSE(alert->iconPixmap().isNull()) << alert->messageText().toStdString();
    for (const char* name : {"micOff", "vesk_ico_header"})
        EXPECT_FALSE(KivraAlert::bundledImage(name).isNull()) << name;
    // An unknown name gives a null image, which callers can test for.
    EXPECT_TRUE(KivraAlert::bundledImage("noSuchImage").isNull());
}

TEST_F(KivraAlertTest, MutedMicrophoneSuppressionBoxIsReadableAfterTheAlertEnds)
{
    // Each call builds a new alert, so these two lines look at separate ones. Without a
    // suppression box the pointer is null, so code that reads the box has to ask first.
    EXPECT_FALSE(KivraAlert::microphoneNotDetectedAlert()->showsSuppressionButton());
    EXPECT_EQ(KivraAlert::microphoneNotDetectedAlert()->suppressionButton(), nullptr);

    // Run modally: ticked while up, read after the answer.
    auto alert = KivraAlert::microphoneMutedAlert();
    ASSERT_TRUE(alert->showsSuppressionButton());
    EXPECT_EQ(alert->suppressionButton()->text(), "Do not show this message again");
    EXPECT_FALSE(alert->suppressionButton()->isChecked());
    KivraAlert* raw = alert.get();
    QTimer::singleShot(0, raw, [raw] {
        ASSERT_TRUE(QTest::qWaitFor([raw] { return raw->isVisible(); }, 2000));
        // Ticking the box doesn't answer the alert; the button on the next line does.
        raw->suppressionButton()->click();
        raw->alertButtons().at(1)->click();
    });
    EXPECT_EQ(alert->runModal(), 1001);
    // The unique_ptr still owns the alert after runModal(), so the box can be read when the answer
    // is already known.
    EXPECT_TRUE(alert->suppressionButton()->isChecked());

    // As a sheet: its handler reads the box before the alert goes.
    QWidget window;
    window.show();
    bool checkedInHandler = false;
    QPointer<KivraAlert> sheet = KivraAlert::microphoneMutedAlert().release();
    // The handler gets its own copy of the QPointer and tests it before use, so it would see null
    // if the alert had already been deleted.
    sheet->beginSheetModalForWindow(&window, [&checkedInHandler, sheet](int) {
        checkedInHandler = sheet && sheet->suppressionButton()->isChecked();
    });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet->isVisible(); }, 2000));
    sheet->suppressionButton()->click();
    sheet->alertButtons().first()->click();
    EXPECT_TRUE(checkedInHandler);

    // Taken away again on request.
    auto plain = KivraAlert::microphoneMutedAlert();
    // The box is there by default in this alert. Switching it off brings the pointer back to null,
    // as in an alert that never had one.
    plain->setShowsSuppressionButton(false);
    EXPECT_EQ(plain->suppressionButton(), nullptr);
}

TEST_F(KivraAlertTest, IsShownWhileAModalAlertAndASheetOverlapAndTheEndOfEitherClearsIt)
{
    QWidget window;
    window.show();
    // True at first, so only a handler that ran and found the flag cleared can satisfy the check
    // near the end.
    bool shownInSheetHandler = true;
    QPointer<KivraAlert> sheet = KivraAlert::cancelConfirmationAlert().release();
    sheet->beginSheetModalForWindow(&window, [&](int) { shownInSheetHandler = KivraAlert::isShown(); });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet->isVisible(); }, 2000));
    EXPECT_TRUE(KivraAlert::isShown());

    // A modal alert comes up over the sheet; both are up, then the modal one ends.
    auto modal = KivraAlert::lowDiskSpaceAlert();
    KivraAlert* raw = modal.get();
    bool shownWithBoth = false;
    QTimer::singleShot(0, raw, [&] {
        ASSERT_TRUE(QTest::qWaitFor([raw] { return raw->isVisible(); }, 2000));
        // Sampled inside the modal alert's loop, the only time at which both alerts are up.
        shownWithBoth = KivraAlert::isShown() && sheet && sheet->isVisible();
        raw->alertButtons().first()->click();
    });
    EXPECT_EQ(modal->runModal(), 1000);
    EXPECT_TRUE(shownWithBoth);
    EXPECT_FALSE(KivraAlert::isShown()); // one flag, not a count
    ASSERT_TRUE(sheet);
    // The sheet is still on the screen although the flag is clear, so a false isShown() doesn't
    // mean that no alert is visible.
    EXPECT_TRUE(sheet->isVisible());

    // The other way round: the sheet ends while a modal alert is up, which
    // clears the flag; close then takes the modal alert down.
    auto closed = KivraAlert::resetPermissions();
    // Running a second modal alert sets the flag again, which the first sample below confirms
    // before the sheet is ended.
    KivraAlert* closing = closed.get();
    bool shownBeforeSheetEnds = false;
    bool shownAfterSheetEnds = true;
    bool modalUpAfterSheetEnds = false;
    QTimer::singleShot(0, closing, [&] {
        ASSERT_TRUE(QTest::qWaitFor([closing] { return closing->isVisible(); }, 2000));
        shownBeforeSheetEnds = KivraAlert::isShown();
        // The key goes straight to the sheet, whichever window is active. The flag is read right
        // after it, so the clearing has to happen within the key press.
        QTest::keyClick(sheet, Qt::Key_Escape);
        shownAfterSheetEnds = KivraAlert::isShown();
        modalUpAfterSheetEnds = closing->isVisible();
        closing->closeAlert();
    });
    // The answer isn't compared: this alert is taken down by closeAlert(), and what matters is
    // that the call returns with the alert hidden.
    closed->runModal();
    EXPECT_TRUE(shownBeforeSheetEnds);
    EXPECT_FALSE(shownInSheetHandler);
    EXPECT_FALSE(shownAfterSheetEnds);
    EXPECT_TRUE(modalUpAfterSheetEnds);
    EXPECT_FALSE(closed->isVisible());
    EXPECT_FALSE(KivraAlert::isShown());
}

// An alert is as wide as its texts up to a standard alert's column, then
// wraps there; it never squeezes a short title into a narrow column.
TEST_F(KivraAlertTest, TextsKeepTheirWidthUpToAStandardColumn)
{
    struct Case
    {
        QString message;
        QString informative;
    };
    // A short title over a longer text, a text too long for one line, and two very short texts, so
    // the limit is met from both sides.
    const Case cases[] = {
        {"First, select an area",
         "To use this option, you must first take a screenshot by selecting custom area."},
        {"Scrolling capture failed.",
         "Scrolling screenshot could not be generated for your selection area. Our team has been notified. "
         "Please try to change window size or select a different area."},
        {"Kivra", "OK."},
    };
    for (const Case& c : cases) {
        auto alert = KivraAlert::alertWithMessage(c.message, "OK", {}, c.informative);
        alert->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert.get()));
        // These are the object names QMessageBox gives its two labels; the lookup depends on them
        // and gives null if they differ.
        for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const auto* label = alert->findChild<QLabel*>(QLatin1String(name));
            ASSERT_NE(label, nullptr);
            // The width the text would need on a single line. The smaller of this and the column
            // is required, so a short title must fit unwrapped while a long text may wrap, but not
            // in less than the full column.
            const int own = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_GE(label->width(), qMin(own, KivraAlert::TextColumnWidth))
                << name << ": " << label->text().toStdString();
        }
        // The alert as a whole has to keep that width too. The label can be used unchecked here
        // because the loop above has asserted that it exists.
        EXPECT_GE(alert->width(), qMin(alert->findChild<QLabel*>("qt_msgbox_informativelabel")
                                           ->fontMetrics()
                                           .horizontalAdvance(c.informative),
                                       KivraAlert::TextColumnWidth))
            << c.message.toStdString();
        alert->close();
    }
}
