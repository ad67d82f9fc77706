// The popover's background: a view filled with its colour, and the root view
// that puts exactly one such view behind a window's content.
#include "foundation/ui/windows/VeskPopoverRootView.h"
#include "foundation/ui/windows/VeskPopoverBackgroundView.h"

#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
QColor pixelOf(QWidget& widget, const QPoint& point)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image.pixelColor(point);
}

QList<VeskPopoverBackgroundView*> backgroundsOf(QWidget& window)
{
    return window.findChildren<VeskPopoverBackgroundView*>(QString(), Qt::FindDirectChildrenOnly);
}

// A window whose background colour is easy to tell apart.
struct Window
{
    Window()
    {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, QColor(10, 200, 30));
        widget.setPalette(palette);
        widget.resize(300, 200);
        content = new QLabel(QStringLiteral("content"), &widget);
    }
    QWidget widget;
    QLabel* content = nullptr;
};
} // namespace

TEST(VeskPopoverBackgroundViewTest, FillsItsWholeBoundsWithItsColour)
{
    VeskPopoverBackgroundView view;
    view.resize(40, 30);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(pixelOf(view, QPoint(0, 0)), QColor(Qt::white));

    view.setBackgroundColor(QColor(200, 20, 40));
    for (const QPoint point : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(pixelOf(view, point), QColor(200, 20, 40)) << point.x() << "," << point.y();
}

TEST(VeskPopoverRootViewTest, PutsOneBackgroundInTheWindowColourBehindTheContent)
{
    Window window;
    auto* root = new VeskPopoverRootView;
    auto* layout = new QVBoxLayout(&window.widget);
    layout->addWidget(root);
    window.widget.show();

    const QList<VeskPopoverBackgroundView*> backgrounds = backgroundsOf(window.widget);
    ASSERT_EQ(backgrounds.size(), 1);
    VeskPopoverBackgroundView* const background = backgrounds.first();
    EXPECT_EQ(root->backgroundView(), background);
    EXPECT_EQ(background->backgroundColor(), QColor(10, 200, 30));
    EXPECT_EQ(background->geometry(), window.widget.rect());
    EXPECT_TRUE(background->isVisible());
    // Behind every other child of the window: first in stacking order.
    QWidget* firstWidget = nullptr;
    for (QObject* child : window.widget.children())
        if ((firstWidget = qobject_cast<QWidget*>(child)))
            break;
    EXPECT_EQ(firstWidget, background);
    // Clicks go to the content, never to the background.
    EXPECT_NE(window.widget.childAt(window.content->geometry().center()), background);

    // It follows the window's size.
    window.widget.resize(420, 260);
    EXPECT_EQ(background->geometry(), QRect(0, 0, 420, 260));
}

TEST(VeskPopoverRootViewTest, ReenteringAWindowKeepsOneBackgroundAndLeavingAddsNone)
{
    Window first;
    Window second;
    first.widget.show();
    second.widget.show();
    auto root = std::make_unique<VeskPopoverRootView>();

    for (int round = 0; round < 3; ++round) {
        root->setParent(&first.widget);
        root->show();
        root->hide();
        root->show();
        EXPECT_EQ(backgroundsOf(first.widget).size(), 1) << "round " << round;
        // Leaving: no window of its own to paint, nothing new anywhere.
        root->setParent(nullptr);
        EXPECT_EQ(root->backgroundView(), nullptr);
        EXPECT_EQ(backgroundsOf(first.widget).size(), 1);
    }

    // Another window gets its own single background.
    root->setParent(&second.widget);
    root->show();
    EXPECT_EQ(backgroundsOf(second.widget).size(), 1);
    EXPECT_EQ(backgroundsOf(first.widget).size(), 1);
    EXPECT_EQ(root->backgroundView()->parentWidget(), &second.widget);
    root->setParent(nullptr);

    // A root view that is itself a window puts nothing anywhere.
    root->show();
    EXPECT_EQ(root->backgroundView(), nullptr);
    EXPECT_TRUE(root->findChildren<VeskPopoverBackgroundView*>().isEmpty());
}
