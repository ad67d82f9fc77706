/*
 * Checks when the web view controller creates its view and which address that view loads. The view
 * is made on demand, by show() or by asking for it, and takes the address known at that moment;
 * one set afterwards is stored but does not navigate.
 */
#include "foundation/ui/web/KivraWebViewController.h"
#include "service/ui/SignInTestSupport.h"

#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

using KivraWebViewControllerTest = WebViewTest;

TEST_F(KivraWebViewControllerTest, WithoutAnAddressShowsAnEmpty500By600View)
{
    KivraWebViewController controller;
    controller.setWindowTitle(QStringLiteral("Account deletion"));
    int loads = 0;
    EXPECT_FALSE(controller.isViewLoaded());
    controller.show();
    ASSERT_TRUE(controller.isViewLoaded());
    QObject::connect(controller.webView(), &QWebEngineView::loadStarted, [&loads] { ++loads; });
    // Loading is asynchronous, so the event loop runs for a while to let an unwanted load show
    // itself before the count is checked.
    spinFor(500);

    EXPECT_FALSE(controller.url().has_value());
    EXPECT_EQ(controller.webView()->size(), QSize(500, 600));
    EXPECT_TRUE(controller.webView()->url().isEmpty());
    EXPECT_EQ(loads, 0);
}

TEST_F(KivraWebViewControllerTest, LoadsTheAddressSetBeforeShowingAndIgnoresLaterOnes)
{
    KivraWebViewController controller;
    controller.setUrl(at(QStringLiteral("/signup")));
    // The window is not shown yet, so it is this call that has to create the view and start
    // loading /signup.
    QWebEngineView* view = controller.webView();
    const std::optional<bool> loaded = waitForLoad(view);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(*loaded);
    EXPECT_EQ(evaluate(view, QStringLiteral("document.title")).toString(),
              QStringLiteral("Create an account"));

    controller.show();
    controller.setUrl(at(QStringLiteral("/password/reset")));
    // The property and the page part ways here: url() reports the new address while the view stays
    // on /signup.
    EXPECT_EQ(controller.url(), at(QStringLiteral("/password/reset")));
    spinFor(1000);
    EXPECT_EQ(view->url(), at(QStringLiteral("/signup")));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.title")).toString(),
              QStringLiteral("Create an account"));
}

} // namespace
