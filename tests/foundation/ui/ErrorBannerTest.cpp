// The error banner: its layout with and without a button, its slide in and out
// of a window's top edge, one banner at a time per controller, and its
// button's action reaching the controller along the responder chain.

#include "foundation/ui/controls/VeskErrorView.h"
#include "foundation/ui/controls/VeskErrorViewButton.h"
#include "foundation/ui/controls/VeskViewController.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A controller that counts the banner action it receives.
class RetryingController : public VeskViewController
{
    Q_OBJECT

public:
    using VeskViewController::VeskViewController;
    int retries = 0;
    QObject* lastSender = nullptr;

public slots:
    // The banner is given this action as the string "retryUpload", which the compiler does not
    // check against the slot. Renaming one means renaming the other.
    void retryUpload(QObject* sender)
    {
        ++retries;
        lastSender = sender;
    }
};

// A 400 × 600 window holding a controller with a line edit in it.
struct Host
{
    // Owns the controller and the edit through Qt's parent chain, so the two raw pointers below
    // are valid just as long as the window.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RetryingController* controller = nullptr;
    QLineEdit* edit = nullptr;

    Host()
    {
        window->resize(400, 600);
        auto* layout = new QVBoxLayout(window.get());
        controller = new RetryingController(window.get());
        layout->addWidget(controller);
        // The edit is a child of the controller, so an action that starts at the focused edit
        // meets the controller on its way up the parents.
        edit = new QLineEdit(controller);
        // Shown last, because a child created under a parent that is already visible stays hidden
        // until it is shown itself.
        window->show();
        // EXPECT and not ASSERT, since ASSERT returns from the function, which GoogleTest does not
        // allow in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// A slide that has ended leaves no animation behind. The same holds before a slide has begun, so
// this is of use only after the banner was presented or dismissed, and the banner must still
// exist.
bool settled(VeskErrorView* banner)
{
    return !banner->animation();
}

class ErrorBannerTest : public KivraTest
{
};

TEST_F(ErrorBannerTest, LabelAndButtonAreLaidOutForTheBannerWidth)
{
    struct Case
    {
        const char* name;
        QString buttonTitle;
        int width;
        int labelWidth;
        int buttonX; // -1: no button
    };
    // The margins and the gap are 10 wide and the button 62. At width 300 the button starts at 300
    // - 10 - 62 = 228 and the label gets 228 - 10 - 10 = 208; without a button the label gets 300
    // - 20 = 280.
    const Case cases[] = {
        {"plain", QString(), 300, 280, -1},
        {"with button", QStringLiteral("Retry"), 300, 208, 228},
        {"plain widened", QString(), 400, 380, -1},
        // The button keeps its distance from the right edge.
        {"button widened", QStringLiteral("Retry"), 400, 308, 328},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The action is passed in the plain cases too: an empty title alone is enough to leave the
        // button out.
        std::unique_ptr<VeskErrorView> banner(
            VeskErrorView::errorViewWithError(QStringLiteral("Upload failed"), c.buttonTitle, "retryUpload"));
        EXPECT_EQ(banner->size(), QSize(300, 47));
        banner->resize(c.width, 47);
        // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is
        // read after show().
        banner->show();
        EXPECT_EQ(banner->textField()->geometry().x(), 10);
        EXPECT_EQ(banner->textField()->width(), c.labelWidth);
        EXPECT_EQ(banner->textField()->text(), QStringLiteral("Upload failed"));
        if (c.buttonX < 0) {
            EXPECT_EQ(banner->button(), nullptr);
            continue;
        }
        ASSERT_NE(banner->button(), nullptr);
        // 14 points stay free below the button, which puts its top at 47 - 14 - 24 = 9.
        EXPECT_EQ(banner->button()->geometry(), QRect(c.buttonX, 47 - 14 - 24, 62, 24));
        EXPECT_EQ(banner->button()->text(), c.buttonTitle);
    }
}

TEST_F(ErrorBannerTest, MessageWiderThanTheLabelIsCutAtItsEnd)
{
    const QString message =
        QStringLiteral("The upload could not finish because the connection to the service was lost "
                       "while sending the last part of the recording");
    std::unique_ptr<VeskErrorView> banner(VeskErrorView::errorViewWithError(message));
    const QString shown = banner->textField()->text();
    EXPECT_NE(shown, message);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without the closing ellipsis the text must be a beginning of the message, which rules out a
    // cut in the middle.
    EXPECT_TRUE(message.startsWith(shown.chopped(1)));
    EXPECT_LE(QFontMetrics(VeskErrorView::messageFont()).horizontalAdvance(shown), 280);
    // The cut affects just the label; error() still gives the whole message.
    EXPECT_EQ(banner->error(), message);

    // A short message is shown whole.
    banner->setError(QStringLiteral("Offline"));
    EXPECT_EQ(banner->textField()->text(), QStringLiteral("Offline"));
}

TEST_F(ErrorBannerTest, SlidesDownIntoTheTopOfTheHostAndBackOut)
{
    QWidget host;
    host.resize(400, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The banner deletes itself after sliding out, so it is watched through a QPointer instead of
    // being owned here.
    QPointer<VeskErrorView> banner = VeskErrorView::errorViewWithError(QStringLiteral("No connection"));
    banner->presentInView(&host);
    EXPECT_EQ(banner->parentWidget(), &host);
    // Read before the event loop runs, so the slide is still at its start: one banner height above
    // the edge, already widened from 300 to the host's 400.
    EXPECT_EQ(banner->geometry(), QRect(0, -47, 400, 47));
    ASSERT_NE(banner->animation(), nullptr);
    EXPECT_EQ(banner->animation()->duration(), 250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(banner); }, 2000));
    EXPECT_EQ(banner->geometry(), QRect(0, 0, 400, 47));

    banner->dismiss();
    ASSERT_NE(banner->animation(), nullptr);
    EXPECT_EQ(banner->animation()->duration(), 150);
    // Gone from the host once it has slid back above the top edge.
    int lastY = 0;
    // The position is noted while the banner still exists, since the wait below ends only once it
    // is gone. lastY starts at 0, so -47 also proves that this handler ran.
    QObject::connect(banner->animation(), &QAbstractAnimation::finished, [&] { lastY = banner->y(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner.isNull(); }, 2000));
    EXPECT_EQ(lastY, -47);
    EXPECT_TRUE(host.findChildren<VeskErrorView*>().isEmpty());
}

TEST_F(ErrorBannerTest, AClickAnywhereOnTheBannerDismissesIt)
{
    QWidget host;
    host.resize(400, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QPointer<VeskErrorView> banner = VeskErrorView::errorViewWithError(QStringLiteral("No connection"));
    banner->presentInView(&host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(banner); }, 2000));

    // On the label: the banner still takes the click.
    QTest::mouseClick(banner, Qt::LeftButton, {}, banner->textField()->geometry().center());
    EXPECT_TRUE(banner->isDismissing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner.isNull(); }, 2000));
}

TEST_F(ErrorBannerTest, ControllerShowsOneBannerAtATime)
{
    Host host;
    host.controller->displayError(QStringLiteral("First"));
    QPointer<VeskErrorView> first = host.controller->errorView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), host.window.get());
    // Once the first banner has settled, an animation found on it later must be its slide out, not
    // the rest of its slide in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(first); }, 2000));

    host.controller->displayError(QStringLiteral("Second"));
    QPointer<VeskErrorView> second = host.controller->errorView();
    ASSERT_NE(second, first);
    // The old one leaves while the new one arrives.
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isDismissing());
    ASSERT_NE(first->animation(), nullptr);
    ASSERT_NE(second->animation(), nullptr);
    EXPECT_EQ(first->animation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(second->animation()->state(), QAbstractAnimation::Running);

    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull() && settled(second); }, 2000));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 400, 47));
    EXPECT_EQ(host.window->findChildren<VeskErrorView*>().size(), 1);

    host.controller->dismissError();
    // The controller lets go of the banner at once, although the banner itself lives on until its
    // slide out has ended.
    EXPECT_EQ(host.controller->errorView(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 2000));
    // Nothing shown: dismissing again does nothing.
    host.controller->dismissError();
}

TEST_F(ErrorBannerTest, ControllerOutsideAShownWindowKeepsTheBannerUnshown)
{
    // No parent and never shown, so there is no visible window for a banner to slide into. The
    // controller still keeps the banner in errorView().
    RetryingController controller;
    controller.displayError(QStringLiteral("Not shown"));
    QPointer<VeskErrorView> banner = controller.errorView();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->animation(), nullptr);

    controller.dismissError();
    // No slide ever ran here, yet the dismissed banner must still be deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner.isNull(); }, 2000));
}

TEST_F(ErrorBannerTest, ButtonActionTravelsFromTheFocusWidgetToItsController)
{
    Host host;
    // hasFocus() is true only in the active window, so the window is activated first and the focus
    // is then waited for. The action needs that focus widget as its starting point.
    host.window->activateWindow();
    host.edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.edit->hasFocus(); }, 2000));

    host.controller->displayErrorView(VeskErrorView::errorViewWithError(
        QStringLiteral("Upload failed"), QStringLiteral("Retry"), "retryUpload"));
    VeskErrorView* banner = host.controller->errorView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(banner); }, 2000));

    QTest::mouseClick(banner->button(), Qt::LeftButton);
    EXPECT_EQ(host.controller->retries, 1);
    // The sender that arrives is the button, not the banner around it.
    EXPECT_EQ(host.controller->lastSender, banner->button());
    // The click leaves the focus where it was.
    EXPECT_TRUE(host.edit->hasFocus());
}

} // namespace

#include "ErrorBannerTest.moc"
