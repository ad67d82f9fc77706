/*
 * Lays the overlay panel over a shown window, gives it messages and reads back the geometry, text,
 * icon and cursor of its child widgets. Control goes through setMessage, which sizes the panel,
 * chooses between spinner and icon and fills the optional second line. Expected sizes are worked
 * out from the label sizes measured after that call, because those depend on the font in use.
 * Several messages often go to one view in a row, so the tests also show what a new message undoes
 * and, for the drag handle, what it leaves in place.
 */
#include "mainwindow/OverlayView.h"
#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotateContentDraggingViewDelegate.h"
#include "mainwindow/OverlaySpinner.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Host
{
    QWidget window;
    // Declared after the window because its initializer passes the window as parent; the window
    // then owns and deletes the view.
    OverlayView* view = new OverlayView(&window);

    explicit Host(QSize size = {600, 500})
    {
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

class NoFileDelegate : public AnnotateContentDraggingViewDelegate
{
public:
    void imageForDraggingViewWithCompletion(const std::function<void(const QUrl&)>& completion) override
    {
        // Answers at once with an empty URL, so a drag started through this delegate has no file
        // to offer.
        completion(QUrl());
    }
    void toggleWindowFocus(bool, bool) override {}
};

// Distance of a child's bottom edge from its parent's bottom edge.
int bottomDistance(const QWidget* child, int parentHeight)
{
    // Qt counts y downwards from the top, while the layout is specified from the bottom: a child
    // at y 50 and 30 high in a 100-high parent is 20 from the bottom.
    return parentHeight - (child->y() + child->height());
}

} // namespace

TEST(OverlayView, PanelSizesToItsContentAndStacksFromTheBottom)
{
    struct Case
    {
        const char* name;
        QString message;
        QString subMessage;
        QUrl link;
    };
    const Case cases[] = {
        {"narrow message", QStringLiteral("OK"), QString(), QUrl()},
        {"wide message", QStringLiteral("There seems to be a problem on Drive's end"), QString(), QUrl()},
        {"wide sub-message", QStringLiteral("Done"),
         QStringLiteral("A much longer second line than the message above"), QUrl()},
        {"sub-message link", QStringLiteral("Annotation upload cancelled"), QStringLiteral("Why?"),
         QUrl(QStringLiteral("https://example.com/help"))},
    };
    Host host;
    // The cases share one view, so a size or second line left over from the case before would show
    // up as a wrong result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.view->setMessage(c.message, OverlayView::IconDone, c.subMessage, c.link, false);
        const QWidget* message = host.view->messageTextField();
        const QWidget* sub = host.view->subMessageTextView();
        const QWidget* icon = host.view->iconImageView();
        const int mw = message->width(), mh = message->height();
        // A null sub-message means there is no second line; its label then counts for neither
        // width nor height.
        const bool hasSub = !c.subMessage.isNull();
        const int sw = hasSub ? sub->width() : 0, sh = hasSub ? sub->height() : 0;
        ASSERT_GT(mw, 0);
        ASSERT_GT(mh, 0);

        const int widest = std::max({32, mw, sw});
        // The two branches meet at 66, where 66 + 44 is also 110, so the width grows without a
        // jump. A 40-wide message gives 110, a 200-wide one 244.
        const int W = widest < 66 ? 110 : widest + 44;
        // Bottom margin, optional second line with its gap, message, gap, icon, top margin. An
        // 18-high message alone gives 20 + 18 + 10 + 32 + 20 = 100; a 16-high second line makes it
        // 120.
        const int H = 20 + (hasSub ? sh + 4 : 0) + mh + 10 + 32 + 20;
        EXPECT_EQ(host.view->width(), W);
        EXPECT_EQ(host.view->height(), H);
        if (QLatin1String(c.name) == QLatin1String("narrow message")) {
            EXPECT_EQ(W, 110);
        }

        // From the bottom: sub-message at 20, the message 4 above it, the icon 10 above the message.
        const int panelH = host.view->height();
        if (hasSub) {
            EXPECT_EQ(bottomDistance(sub, panelH), 20);
        }
        EXPECT_EQ(bottomDistance(message, panelH), hasSub ? 20 + sh + 4 : 20);
        EXPECT_EQ(bottomDistance(icon, panelH), bottomDistance(message, panelH) + mh + 10);
        EXPECT_EQ(icon->y(), 20);
        EXPECT_EQ(icon->size(), QSize(32, 32));
        // Spinner and icon share one place, so switching between them moves nothing.
        EXPECT_EQ(host.view->throbber()->geometry(), icon->geometry());
        // Every element centred on the floor of its half width.
        for (const QWidget* element : {message, icon}) {
            // With a panel 115 wide, the 32-wide icon belongs at 57.5 - 16 = 41.5, which is
            // floored to 41.
            EXPECT_EQ(element->x(), int(std::floor(W / 2.0 - element->width() / 2.0)));
        }
        EXPECT_EQ(sub->isVisibleTo(host.view), hasSub);
    }
}

TEST(OverlayView, PanelSitsJustAboveTheMiddleOfItsParentAndFollowsItsResize)
{
    Host host(QSize(600, 500));
    host.view->setMessage(QStringLiteral("Saving"), OverlayView::IconSpinner, QString(), QUrl(), false);
    const int W = host.view->width(), H = host.view->height();
    // A 110-wide panel in the 600-wide parent starts at 300 - 55 = 245.
    EXPECT_EQ(host.view->x(), int(std::floor(300 - W / 2.0)));
    // The bottom edge 0.51 × 500 − H/2 above the parent's bottom (205 for a 100-high panel).
    EXPECT_EQ(bottomDistance(host.view, 500), int(std::floor(255 - H / 2.0)));

    host.window.resize(800, 300);
    // The window system may apply the new size later, so the position is read once the height has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.height() == 300; }, 5000));
    EXPECT_EQ(host.view->x(), int(std::floor(400 - W / 2.0)));
    // 0.51 × 300 is 153, so a 100-high panel ends 103 above the bottom, its centre 3 above the
    // parent's middle.
    EXPECT_EQ(bottomDistance(host.view, 300), int(std::floor(153 - H / 2.0)));
}

TEST(OverlayView, SpinnerGivesWayToTheFailedIconAndOtherTypesShowAnEmptyIcon)
{
    Host host;
    OverlayView* view = host.view;
    view->setMessage(QStringLiteral("Processing"), OverlayView::IconSpinner, QString(), QUrl(), false);
    EXPECT_TRUE(view->throbber()->isAnimating());
    EXPECT_TRUE(view->throbber()->isVisibleTo(view));
    EXPECT_TRUE(view->iconImageView()->isHidden());
    EXPECT_EQ(view->throbber()->color(), QColor(Qt::white));

    view->setMessage(QStringLiteral("There seems to be a problem"), OverlayView::IconFailed,
                     QStringLiteral("Please try again"), QUrl(), false);
    EXPECT_FALSE(view->throbber()->isAnimating());
    EXPECT_TRUE(view->throbber()->isHidden());
    EXPECT_TRUE(view->iconImageView()->isVisibleTo(view));
    const QImage failed = QPixmap(QStringLiteral(":/mainwindow/overlay-failed.svg"))
                              .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .toImage();
    // Compared pixel by pixel with the same resource scaled here, which proves both the choice of
    // picture and its size.
    EXPECT_EQ(view->iconImageView()->pixmap().toImage(), failed);
    // A plain second line: white, padded with a space each side, no pointing hand.
    EXPECT_TRUE(view->subMessageTextView()->text().contains(QStringLiteral(" Please try again ")));
    EXPECT_TRUE(view->subMessageTextView()->text().contains(QStringLiteral("white")));
    EXPECT_NE(view->subMessageTextView()->cursor().shape(), Qt::PointingHandCursor);

    // 9 is a type without a picture. Coming after the failed icon, it also shows that the old
    // pixmap is cleared while the label itself stays visible.
    view->setMessage(QStringLiteral("Hm"), 9, QString(), QUrl(), false);
    EXPECT_TRUE(view->iconImageView()->isVisibleTo(view));
    EXPECT_TRUE(view->iconImageView()->pixmap().isNull());
    EXPECT_FALSE(view->throbber()->isAnimating());
}

TEST(OverlayView, LinkedSubMessageIsClickableInTheLinkColour)
{
    Host host;
    const QUrl link(QStringLiteral("https://example.com/help?a=1&b=2"));
    host.view->setMessage(QStringLiteral("Annotation upload cancelled"), OverlayView::IconFailed,
                          QStringLiteral("Learn more"), link, false);
    QLabel* sub = host.view->subMessageTextView();
    EXPECT_TRUE(sub->text().contains(QStringLiteral(" Learn more ")));
    // The colour is looked for in the markup by its name, #3992f1.
    EXPECT_TRUE(sub->text().contains(QColor(57, 146, 241).name()));
    // The address stands inside HTML, so its ampersand has to be escaped there.
    EXPECT_TRUE(sub->text().contains(QStringLiteral("https://example.com/help?a=1&amp;b=2")));
    EXPECT_TRUE(sub->textInteractionFlags() & Qt::LinksAccessibleByMouse);
    EXPECT_TRUE(sub->openExternalLinks());
    EXPECT_EQ(sub->cursor().shape(), Qt::PointingHandCursor);
    // Markup in the texts is shown, not interpreted.
    host.view->setMessage(QStringLiteral("<b>x</b>"), OverlayView::IconDone, QStringLiteral("<i>y</i>"),
                          QUrl(), false);
    // The message label takes plain text and needs no escaping; the second line is rich text, so
    // its angle brackets must arrive as entities.
    EXPECT_EQ(host.view->messageTextField()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(sub->text().contains(QStringLiteral("&lt;i&gt;y&lt;/i&gt;")));
}

TEST(OverlayView, DraggableFillLaysAHandleOverThePanelThatStaysAfterwards)
{
    Host host;
    NoFileDelegate first, second;
    host.view->setDraggingDelegate(&first);
    // Setting a delegate creates no handle; the first message with the draggable flag does.
    EXPECT_EQ(host.view->draggingView(), nullptr);
    host.view->setMessage(QStringLiteral("Drag your image from here to another app"), OverlayView::IconDrag,
                          QString(), QUrl(), true);
    AnnotateContentDraggingView* handle = host.view->draggingView();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->parentWidget(), host.view);
    EXPECT_EQ(handle->geometry(), host.view->rect());
    EXPECT_EQ(handle->delegate(), &first);
    // Among sibling widgets the last child is stacked uppermost, so the handle gets the mouse
    // before the labels do.
    EXPECT_EQ(host.view->children().last(), handle) << "the handle lies on top";

    host.view->setDraggingDelegate(&second);
    // A delegate set later must also reach a handle that already exists.
    EXPECT_EQ(handle->delegate(), &second);
    host.view->setMessage(QStringLiteral("Done"), OverlayView::IconDone, QString(), QUrl(), false);
    EXPECT_EQ(host.view->draggingView(), handle);
}
