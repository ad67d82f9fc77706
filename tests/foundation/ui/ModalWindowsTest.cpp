// Modal panels report Escape; sending modal windows back before a capture
// hides them and the settings window, and moves annotation windows back.

#include "foundation/ui/windows/ModalWindows.h"
#include "foundation/ui/windows/VeskModalWindow.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// Stand-ins for the editor's window class and a window of the editor.
class VeskAnnotateWindow : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

class AnnotationEditorWindow : public VeskAnnotateWindow
{
    Q_OBJECT

public:
    using VeskAnnotateWindow::VeskAnnotateWindow;
};

namespace {

class ModalWindowsTest : public KivraTest
{
protected:
    template <typename T> T* showWindow(const QString& title)
    {
        auto window = std::make_unique<T>();
        window->setWindowTitle(title);
        window->resize(200, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        T* raw = window.get();
        windows.push_back(std::move(window));
        return raw;
    }

    std::vector<std::unique_ptr<QWidget>> windows;
};

} // namespace

TEST_F(ModalWindowsTest, EscapePostsTheNotificationAndOtherKeysGoOn)
{
    int escapes = 0;
    QVariant object = 1;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        VeskModalWindow::EscapePressedNotification,
        [&](const Notification& notification) {
            ++escapes;
            object = notification.object;
        },
        &context);

    VeskModalWindow window;
    window.setHasBorder(true); // accepted, changes nothing
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    QTest::keyClicks(field, "ok");
    EXPECT_EQ(field->text(), "ok");
    EXPECT_EQ(escapes, 0);
    // Escape in a field that does not use it reaches the panel.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_FALSE(object.isValid());
    EXPECT_TRUE(window.isVisible()); // nothing else happens
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(escapes, 2);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(escapes, 2);
}

TEST_F(ModalWindowsTest, HidesModalPanelsAndSettingsAndLeavesTheRest)
{
    auto* modal = showWindow<VeskModalWindow>("Protect drop");
    auto* settings = showWindow<QWidget>("Settings");
    auto* other = showWindow<QWidget>("Kivra");
    auto* dialogLike = showWindow<QWidget>("Settings…");
    // An editor window goes back but stays up, even
    // titled "Settings"; a window of exactly the base class is not an editor
    // window and goes by the later rules.
    auto* editor = showWindow<AnnotationEditorWindow>("Settings");
    auto* baseClass = showWindow<VeskAnnotateWindow>("Settings");
    auto* minimisedEditor = showWindow<AnnotationEditorWindow>("Settings");
    minimisedEditor->showMinimized();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    auto* field = new QLineEdit(editor);
    field->show();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());

    ModalWindows::sendModalWindowsToBack();

    EXPECT_FALSE(modal->isVisible());
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_TRUE(dialogLike->isVisible());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(baseClass->isVisible());
    EXPECT_FALSE(minimisedEditor->isVisible()); // not a visible editor: titled "Settings"
}

#include "ModalWindowsTest.moc"
