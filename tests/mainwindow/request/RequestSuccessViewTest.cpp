// The request link created view: copying with its confirmation, the ways on,
// and the pill button's look.
#include "foundation/MainThreadMarks.h"
#include "mainwindow/request/CardPillButtonStyle.h"
#include "mainwindow/request/CopyLinkButton.h"
#include "mainwindow/request/RequestFormFixture.h"
#include "mainwindow/request/RequestVideoSuccessView.h"

#include <QElapsedTimer>
#include <QLabel>

// Shows the success view on its own and presses its buttons, with counters standing for what the
// application does on done and on previous requests. A copy is followed through the button's text,
// the pasteboard and the notice that arrives at the test server. The two tests at the end need no
// fixture: one computes the pill style's layers, the other sends hover events to a lone copy
// button.
class RequestSuccessViewTest : public RequestFormFixture
{
protected:
    std::unique_ptr<RequestVideoSuccessView> makeView(const QString& link, const QString& type = "video")
    {
        // The callbacks capture the fixture, so a view must not outlive its test; the tests hold
        // it in a local.
        auto view = std::make_unique<RequestVideoSuccessView>(
            link, [this] { ++done; }, [this] { ++previous; }, type, RequestVideoView::CopiedFeedbackDuration);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    int done = 0;
    int previous = 0;
};

TEST_F(RequestSuccessViewTest, CopiedStaysUntilTheDurationAfterTheLatestCopy)
{
    const auto view = makeView("https://kivra.example/r/abc");
    auto* button = child<CopyLinkButton>(view.get(), "copyLinkButton");
    EXPECT_EQ(button->text(), "Copy");
    EXPECT_EQ(button->toolTip(), "Copy link");

    Pasteboard* pasteboard = Pasteboard::general();
    // Writes are counted because the second copy puts the same link on the pasteboard, which the
    // text alone could not tell from no copy at all.
    int writes = 0;
    QObject::connect(pasteboard, &Pasteboard::changed, view.get(), [&] { ++writes; });

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), "Copied");
    EXPECT_EQ(button->toolTip(), "Link copied to clipboard");
    EXPECT_EQ(pasteboard->text(), "https://kivra.example/r/abc");
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(600)); // half way through the confirmation
    // A second copy while confirming: again a notice and a write.
    pasteboard->writeText("something else");
    // The write just above also emits changed, so the count starts again here and leaves only what
    // the click does.
    writes = 0;
    QElapsedTimer sinceLatest;
    sinceLatest.start();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(pasteboard->text(), "https://kivra.example/r/abc");
    EXPECT_TRUE(view->isLinkCopied());

    // If the second copy did not restart the confirmation, the first one's timer would bring
    // "Copy" back some 600 ms after the second click, far below the 1140 ms required (1200 less 5
    // %).
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->text() == "Copy"; }, 10000));
    // Measured from before the click; a coarse timer may fire up to 5 % early.
    EXPECT_GE(sinceLatest.elapsed(), 1140);
    EXPECT_FALSE(view->isLinkCopied());

    // The notices arrive through the server after the clicks, so both are waited for before the
    // exact count is checked.
    ASSERT_TRUE(s_server->waitForCalls(2, 10000));
    EXPECT_EQ(s_server->calls().size(), 2);
    for (const auto& call : s_server->calls()) {
        EXPECT_EQ(call.summary, "Request video");
        EXPECT_EQ(call.body, "Link has been copied");
    }
}

TEST_F(RequestSuccessViewTest, TheWaysOn)
{
    const auto view = makeView("https://kivra.example/r/abc");
    click(view.get(), "doneButton");
    click(view.get(), "backButton");
    // Done and the back arrow share one callback, hence two calls from two different buttons.
    EXPECT_EQ(done, 2);
    click(view.get(), "seePreviousRequestsButton");
    EXPECT_EQ(previous, 1);
    // Another form comes from the application; this one is not closed.
    click(view.get(), "createAnotherButton");
    EXPECT_EQ(freshForms, 1);
    EXPECT_EQ(done, 2);
}

TEST_F(RequestSuccessViewTest, LongAndEmptyLinks)
{
    // 24 characters, 300 times x and then "/end", 328 in all: too long for the view, with both
    // ends easy to recognise once the middle is cut out.
    const QString longLink = "https://kivra.example/r/" + QString(300, QLatin1Char('x')) + "/end";
    {
        const auto view = makeView(longLink, "image");
        auto* label = child<QLabel>(view.get(), "linkLabel");
        EXPECT_TRUE(label->text().contains(QChar(0x2026)));
        EXPECT_TRUE(label->text().startsWith("https://"));
        EXPECT_TRUE(label->text().endsWith("/end"));
        auto* button = child<CopyLinkButton>(view.get(), "copyLinkButton");
        // The long link must take its room from the label and not squeeze the button.
        EXPECT_EQ(button->size(), QSize(56, 32));
        EXPECT_LE(view->width(), 440);
        QTest::mouseClick(button, Qt::LeftButton);
        // The label's text is shortened, but the copy has to be the whole link.
        EXPECT_EQ(Pasteboard::general()->text(), longLink);
        ASSERT_TRUE(s_server->waitForCalls(1, 10000));
        EXPECT_EQ(s_server->calls().first().summary, "Request image");
    }
    const auto view = makeView(QString());
    EXPECT_TRUE(child<QLabel>(view.get(), "linkLabel")->text().isEmpty());
    QTest::mouseClick(child<CopyLinkButton>(view.get(), "copyLinkButton"), Qt::LeftButton);
    EXPECT_TRUE(view->isLinkCopied());
    // The pasteboard held the long link until now, so an empty text shows that the click really
    // wrote the empty link.
    EXPECT_TRUE(Pasteboard::general()->text().isEmpty());
    click(view.get(), "doneButton");
    EXPECT_EQ(done, 1);
}

TEST(CardPillButtonStyleTest, LayersByAppearanceAndState)
{
    // Rounded to whole percent, because a colour stores its alpha as an integer and 0.14 does not
    // come back exactly.
    const auto opacity = [](const QColor& colour) { return qRound(colour.alphaF() * 100); };
    // Pressing takes precedence over hovering and is not added to it: the light row with both has
    // a tint of 12, not 17. The tint is black in dark mode too, while the border turns from black
    // to white.
    const struct
    {
        bool dark;
        bool hovered;
        bool pressed;
        QColor fillBase;
        int fill;
        int tint;
        QColor borderBase;
        int border;
    } rows[] = {
        {false, false, false, Qt::white, 100, 0, Qt::black, 8},
        {false, true, false, Qt::white, 100, 5, Qt::black, 8},
        {false, true, true, Qt::white, 100, 12, Qt::black, 8},
        {true, false, false, Qt::white, 14, 0, Qt::white, 12},
        {true, true, false, Qt::white, 14, 5, Qt::white, 12},
        {true, false, true, Qt::white, 14, 12, Qt::white, 12},
    };
    for (const auto& row : rows) {
        CardPillButtonStyle style(8);
        style.setDark(row.dark);
        style.setHovered(row.hovered);
        const CardPillButtonStyle::Layers layers = style.layers(row.pressed);
        // Three digits for dark, hovered and pressed: "011" is the light button hovered and held
        // down.
        const std::string name =
            std::to_string(row.dark) + std::to_string(row.hovered) + std::to_string(row.pressed);
        // rgb() leaves the alpha out, so the base colour is compared here and the opacity on its
        // own line.
        EXPECT_EQ(layers.fill.rgb(), row.fillBase.rgb()) << name;
        EXPECT_EQ(opacity(layers.fill), row.fill) << name;
        EXPECT_EQ(layers.tint.rgb(), QColor(Qt::black).rgb()) << name;
        EXPECT_EQ(opacity(layers.tint), row.tint) << name;
        EXPECT_EQ(layers.border.rgb(), row.borderBase.rgb()) << name;
        EXPECT_EQ(opacity(layers.border), row.border) << name;
    }
}

TEST(CopyLinkButtonTest, HoverShowsThePointingHand)
{
    CopyLinkButton button;
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent returns only after the button has handled the event, so its state can be checked
    // at once.
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.pillStyle().isHovered());
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.pillStyle().isHovered());
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}
