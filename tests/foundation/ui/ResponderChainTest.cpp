// The responder chain: a base view puts its controller right after itself, so
// untargeted actions and unhandled keys reach the controller before the
// view's parents.

#include "foundation/ui/windows/ResponderChain.h"
#include "foundation/ui/controls/VeskBaseView.h"
#include "support/TestEnvironment.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A controller that is not a widget: it sees only what the chain hands it.
class ListController : public QObject
{
    Q_OBJECT

public:
    QStringList received;
    QList<int> keys;

public slots:
    void copyLink() { received << QStringLiteral("copyLink"); }
    void remove(QObject* sender) { received << QStringLiteral("remove from %1").arg(sender->objectName()); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            keys << key;
            // Takes Delete; leaves every other key to the rest of the chain.
            if (key == Qt::Key_Delete) {
                event->accept();
                return true;
            }
            return false;
        }
        return QObject::event(event);
    }
};

// The window: has its own "copyLink", which the controller shadows.
class ListWindow : public QWidget
{
    Q_OBJECT

public:
    int copies = 0;
    QList<int> keys;

public slots:
    void copyLink() { ++copies; }
    void openSettings() {}

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

struct Fixture
{
    std::unique_ptr<ListWindow> window = std::make_unique<ListWindow>();
    VeskBaseView* view = new VeskBaseView(window.get());
    QLineEdit* edit = new QLineEdit(view);
    ListController controller;
};

class ResponderChainTest : public KivraTest
{
};

TEST_F(ResponderChainTest, ChainReadsViewControllerThenTheViewsParent)
{
    Fixture f;
    f.edit->setObjectName(QStringLiteral("edit"));
    EXPECT_EQ(ResponderChain::chainFrom(f.edit), (QList<QObject*>{f.edit, f.view, f.window.get()}));

    f.view->setViewController(&f.controller);
    EXPECT_EQ(f.view->nextResponder(), &f.controller);
    EXPECT_EQ(ResponderChain::chainFrom(f.edit),
              (QList<QObject*>{f.edit, f.view, &f.controller, f.window.get()}));

    // Setting the same controller again changes nothing.
    f.view->setViewController(&f.controller);
    EXPECT_EQ(ResponderChain::chainFrom(f.edit),
              (QList<QObject*>{f.edit, f.view, &f.controller, f.window.get()}));

    // Cleared, the parent follows the view again; a controller that goes away too.
    f.view->setViewController(nullptr);
    EXPECT_EQ(f.view->nextResponder(), f.window.get());
    {
        ListController shortLived;
        f.view->setViewController(&shortLived);
    }
    EXPECT_EQ(f.view->viewController(), nullptr);
    EXPECT_EQ(ResponderChain::chainFrom(f.edit), (QList<QObject*>{f.edit, f.view, f.window.get()}));
}

TEST_F(ResponderChainTest, UntargetedActionsReachTheFirstObjectWithTheSlot)
{
    Fixture f;
    f.edit->setObjectName(QStringLiteral("edit"));
    f.view->setViewController(&f.controller);

    struct Case
    {
        const char* action;
        QObject* expectedTarget;
    };
    const Case cases[] = {
        {"copyLink", &f.controller},      // the controller before the window
        {"remove", &f.controller},        // a slot taking the sender
        {"openSettings", f.window.get()}, // on up to the window
        {"undefinedAction", nullptr},     // nobody takes it
        {"destroyed", nullptr},           // a signal is not an action
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(ResponderChain::targetForAction(c.action, f.edit), c.expectedTarget);
    }

    EXPECT_TRUE(ResponderChain::sendAction("copyLink", nullptr, f.edit));
    EXPECT_TRUE(ResponderChain::sendAction("remove", f.edit, f.edit));
    EXPECT_FALSE(ResponderChain::sendAction("undefinedAction", f.edit, f.edit));
    EXPECT_EQ(f.controller.received,
              (QStringList{QStringLiteral("copyLink"), QStringLiteral("remove from edit")}));
    EXPECT_EQ(f.window->copies, 0);
}

TEST_F(ResponderChainTest, SendActionStartsAtTheFocusWidget)
{
    Fixture f;
    f.view->setViewController(&f.controller);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    f.window->activateWindow();
    f.edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.edit->hasFocus(); }, 2000));

    EXPECT_TRUE(ResponderChain::sendAction("copyLink", nullptr));
    EXPECT_EQ(f.controller.received, QStringList{QStringLiteral("copyLink")});
}

TEST_F(ResponderChainTest, KeysTheViewLeavesGoToTheControllerThenOnUp)
{
    Fixture f;
    f.view->setViewController(&f.controller);
    f.view->setFocusPolicy(Qt::StrongFocus);
    f.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));

    QTest::keyClick(f.view, Qt::Key_Delete);
    QTest::keyClick(f.view, Qt::Key_A);
    EXPECT_EQ(f.controller.keys, (QList<int>{Qt::Key_Delete, Qt::Key_A}));
    // Only what the controller left goes on to the window.
    EXPECT_EQ(f.window->keys, QList<int>{Qt::Key_A});
}

} // namespace

#include "ResponderChainTest.moc"
