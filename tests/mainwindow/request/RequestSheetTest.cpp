// The form as the main window shows it: a fixed-size sheet made by the
// window's factory, closed through the window by the back arrow and Done.
#include "foundation/ui/windows/MainWindowAccess.h"
#include "mainwindow/MainWindowPanels.h"
#include "mainwindow/VeskWindowController.h"
#include "mainwindow/request/RequestFormFixture.h"
#include "mainwindow/request/RequestVideoSuccessView.h"
#include "mainwindow/request/RequestVideoViewController.h"

#include <QDialog>
#include <QPointer>

// Runs the request form inside a real window controller, so that opening, resizing, replacing and
// closing its sheet take the window's own path. SetUp points the window's form factory at
// RequestVideoWrapper and routes the request service back to the window; openForm then asks the
// window for the sheet and finds the form's controller in it. The tests hold the sheet in a
// QPointer, because the window forgets a closed sheet at once while the widget itself may be
// deleted later.
class RequestSheetTest : public RequestFormFixture
{
protected:
    void SetUp() override
    {
        RequestFormFixture::SetUp();
        // The window closes the form itself, as in the application.
        RequestVideoWrapper::resetServices();
        // The lambda reads the window member when it is called, not now, so it can be set before
        // the window exists.
        RequestVideoWrapper::services().copyRequestVideoURL = [this] {
            window->showRequestVideoController();
        };
        MainWindowPanels::factories().requestForm = []() -> QWidget* {
            return RequestVideoWrapper::makeController();
        };
        window = std::make_unique<VeskWindowController>();
        window->window();
        MainWindowAccess::setApplicationWindowController(window.get());
    }
    void TearDown() override
    {
        // The access point holds a plain pointer, so it is cleared before the window it points to
        // is destroyed.
        MainWindowAccess::setApplicationWindowController(nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        MainWindowPanels::factories() = {};
        RequestFormFixture::TearDown();
    }
    // Opens the form and waits for its sheet.
    RequestVideoView* openForm()
    {
        window->showRequestVideoController();
        QPointer<QWidget> sheet = window->sheetWindow();
        EXPECT_TRUE(sheet);
        // The sheet may go away during the wait, so the condition checks the pointer first.
        // Callers get null on failure and have to assert on it.
        if (!sheet || !QTest::qWaitFor([&] { return sheet && sheet->isVisible(); }, 5000))
            return nullptr;
        auto* controller = sheet->findChild<RequestVideoViewController*>();
        return controller ? controller->rootView() : nullptr;
    }
    static bool fixedSize(const QWidget* window)
    {
        // Equal limits stop resizing; the last comparison makes sure that the window really has
        // that size.
        return window->minimumSize() == window->maximumSize() && window->size() == window->minimumSize();
    }

    std::unique_ptr<VeskWindowController> window;
};

TEST_F(RequestSheetTest, TheBackArrowClosesTheSheet)
{
    RequestVideoView* form = openForm();
    ASSERT_TRUE(form);
    QPointer<QWidget> sheet = window->sheetWindow();
    EXPECT_TRUE(fixedSize(sheet));
    EXPECT_GE(sheet->width(), 420);
    click(form, "backButton");
    EXPECT_EQ(window->sheetWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000));
}

TEST_F(RequestSheetTest, TheSuccessViewTakesTheSheetAndCreateAnotherStartsAfresh)
{
    RequestVideoView* form = openForm();
    ASSERT_TRUE(form);
    QPointer<QWidget> sheet = window->sheetWindow();
    // An ID is typed so that the empty field further down proves a new form and not the old one
    // shown again.
    QTest::keyClicks(child<QWidget>(form, "customIDField"), "T-3");
    ASSERT_TRUE(createAndWait(form));
    ASSERT_TRUE(form->successView());
    // The sheet fits the success view and stays fixed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->height() == sheet->sizeHint().height(); }, 5000));
    EXPECT_TRUE(fixedSize(sheet));

    click(form->successView(), "createAnotherButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 5000)) << "the first sheet goes";
    RequestVideoView* fresh = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Asked for anew on each round, since there may be no sheet, or one not yet visible,
            // between the two forms.
            QWidget* next = window->sheetWindow();
            auto* controller =
                next && next->isVisible() ? next->findChild<RequestVideoViewController*>() : nullptr;
            fresh = controller ? controller->rootView() : nullptr;
            return fresh != nullptr;
        },
        5000));
    EXPECT_TRUE(fresh->state().customID.isEmpty());
    EXPECT_FALSE(fresh->state().navigateToNext);
    EXPECT_FALSE(fresh->successView());

    click(fresh, "backButton");
    EXPECT_EQ(window->sheetWindow(), nullptr);
}
