/*
 * Follows a refusal by the service until the plan prompt is on the screen. One test sends a file
 * that is too large through the real upload controller; the other posts the notification by hand
 * and checks the title made from its message. In both, an UpgradeRequestHandler must be alive to
 * hear the notification, and it asks a callback for the main window. Whether that window is
 * visible decides the prompt's parent and place.
 */
#include "upload/UploadPipelineFixture.h"

#include "service/ui/KivraUpgradeFeatureViewController.h"
#include "service/ui/ProFeature.h"
#include "service/ui/UpgradeFeatureView.h"
#include "service/ui/UpgradePanelWindow.h"
#include "service/ui/VeskUpgradeWindow.h"
#include "shell/UpgradeRequestHandler.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

class UpgradeRequestTest : public UploadPipelineFixture
{
protected:
    // The prompt is shared and can outlive a test, so it is hidden here; otherwise promptShown
    // could be true at once in the next test. It may not have been loaded if a test stopped early.
    void TearDown() override
    {
        if (VeskUpgradeWindow* prompt = VeskUpgradeWindow::sharedControllerIfLoaded())
            prompt->orderOut();
        UploadPipelineFixture::TearDown();
    }
    // Asks only for a prompt that is already loaded, so that polling does not create one.
    static bool promptShown()
    {
        VeskUpgradeWindow* prompt = VeskUpgradeWindow::sharedControllerIfLoaded();
        return prompt && prompt->window()->isVisible();
    }
};

TEST_F(UpgradeRequestTest,
       AnUploadOverThePlansSizeLimitOpensThePlanPromptWithTheServicesWordsOverTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 800, 600);
    mainWindow.show();
    // Declared after the window, so it is destroyed first and its callback never refers to a dead
    // window.
    UpgradeRequestHandler handler([&mainWindow]() -> QWidget* { return &mainWindow; });

    // A free plan takes files up to 100 MiB; the file's size is what is sent.
    const QString path = m_files->filePath(QStringLiteral("holiday.mov"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit: 104857601 bytes. Resizing sets the length without writing the
        // contents.
        ASSERT_TRUE(file.resize(100 * MiB + 1));
    }
    VeskUploadController::sharedController().uploadFile(QUrl::fromLocalFile(path));
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->state(), VeskUpload::StateFailed);
    // The failed state is reached before the prompt is certain to be up, so it gets its own wait.
    ASSERT_TRUE(QTest::qWaitFor(promptShown, 10000));

    VeskUpgradeWindow& prompt = *VeskUpgradeWindow::sharedControllerIfLoaded();
    // A size refusal is about the plan, not the security settings.
    EXPECT_EQ(prompt.feature(), int(ProFeatureGeneral));
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("File is larger than your plan allows"));
    // A visible main window becomes the parent; the hidden one in the next test does not.
    EXPECT_EQ(prompt.parent(), &mainWindow);
    EXPECT_EQ(prompt.featureViewController()->view()->titleLabel()->text(),
              QStringLiteral("Unlock Pro Features"));
    // The service's own words stand in the panel, not only in a title bar a
    // desktop without a window manager never shows.
    EXPECT_EQ(prompt.featureViewController()->view()->sentenceLabel()->text(),
              QStringLiteral("File is larger than your plan allows"));
    // ... whole: the label is as tall as its wrapped lines.
    const QLabel* sentence = prompt.featureViewController()->view()->sentenceLabel();
    // The layout may settle only after the window is shown, so the height is polled. A label
    // shorter than heightForWidth would cut off its last lines.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sentence->height() >= sentence->heightForWidth(sentence->width()); }, 5000))
        << sentence->height() << " < " << sentence->heightForWidth(sentence->width());
    EXPECT_TRUE(prompt.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        << "over the main window, which stays on top";
    EXPECT_EQ(prompt.window()->frameGeometry().center(), mainWindow.frameGeometry().center());
    // A single request was posted: the refused upload was not sent again.
    EXPECT_EQ(recorded("/api/v4/items", "POST").size(), 1);
}

TEST_F(UpgradeRequestTest, TheTitleIsTheServicesMessageWithAnUpperCaseStart)
{
    const struct
    {
        QVariant object;
        const char* title;
    } rows[] = {
        {QVariantMap{{"code", "upgrade"}, {"message", "upgrade to send files this big"}},
         "Upgrade to send files this big"},
        {QVariantMap{{"message", QString::fromUtf8("élan needs a paid plan")}}, "Élan needs a paid plan"},
        {QVariantMap{{"message", "Already upper"}}, "Already upper"},
        {QVariantMap{{"message", ""}}, ""},
        {QVariantMap{{"code", "upgrade"}}, ""},
        {QVariant(), ""},
    };
    // Only the first letter changes, and not just in ASCII: "élan" becomes "Élan". A missing
    // message or an invalid object gives an empty title.
    for (const auto& row : rows)
        EXPECT_EQ(UpgradeRequestHandler::titleFor(row.object), QString::fromUtf8(row.title)) << row.title;

    // With the main window hidden the prompt stands in the middle of the screen.
    QWidget hiddenMain;
    hiddenMain.setGeometry(0, 0, 300, 200);
    UpgradeRequestHandler handler([&hiddenMain]() -> QWidget* { return &hiddenMain; });
    // No upload is involved; the posted map stands in for the service's answer.
    NotificationCenter::defaultCenter().post(UpgradeRequestHandler::NotificationName,
                                             QVariantMap{{"code", "upgrade"}, {"message", "over the limit"}});
    ASSERT_TRUE(QTest::qWaitFor(promptShown, 5000));
    VeskUpgradeWindow& prompt = *VeskUpgradeWindow::sharedControllerIfLoaded();
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Over the limit"));
    EXPECT_EQ(prompt.parent(), nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres are rounded to whole pixels, so a difference of one pixel in each direction is
    // accepted.
    EXPECT_LE((prompt.window()->frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

} // namespace
