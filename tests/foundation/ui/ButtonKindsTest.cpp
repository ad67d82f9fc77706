#include "foundation/ui/cells/KivraBottomTitleCell.h"
#include "foundation/ui/cells/VeskButtonCell.h"
#include "foundation/ui/cells/VeskErrorViewButtonCell.h"
#include "foundation/ui/cells/VeskPopUpButtonCell.h"
#include "foundation/ui/cells/VeskUpperTitleButtonCel.h"
#include "foundation/ui/cells/VeskViewerButtonCell.h"
#include "foundation/ui/controls/VeskCustomizableButton.h"
#include "foundation/ui/controls/VeskErrorViewButton.h"
#include "foundation/ui/controls/VeskTitleBarButton.h"
#include "foundation/ui/controls/VeskTitleBarButtonHost.h"
#include "foundation/ui/style/SystemColors.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/PreferencesToolbarItemFactory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Paints the widget without its window background, so places the widget leaves alone stay at alpha
// 0. The fill matters because a new QImage has undefined contents.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Visits each pixel once and counts those the predicate accepts. Callers looking for a title
// colour ask for more than zero, since antialiased glyph edges are blends and the exact count
// depends on the font.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& match)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

QIcon solidIcon(const QColor& color, int side = 26)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Lets a test switch the host's answer through a public flag. It is also a real widget, so it can
// be destroyed while a button still refers to it.
class FakeTitleBarView : public QWidget, public VeskTitleBarButtonHost
{
public:
    bool canEnableButtons() const override { return allowed; }
    bool allowed = true;
};

// Records the sender of each toolbar click in order, so a test can check both how often and by
// which button it was told. Because Q_OBJECT stands in a source file, the generated moc file has
// to be included at the end.
class ToolbarTarget : public QObject
{
    Q_OBJECT

public slots:
    void toolbarItemDidClick(QObject* sender) { clickedBy.append(sender); }

public:
    QList<QObject*> clickedBy;
};

} // namespace

TEST(VeskTitleBarButtonTest, EnablingFollowsTheTitleBarViewAndDimsWhenRefused)
{
    VeskTitleBarButton button;
    auto view = std::make_unique<FakeTitleBarView>();
    button.setTitleBarView(view.get());

    // The answer counts at the moment setEnabled is called, so each change of the flag that is
    // tested is followed by a new setEnabled call.
    view->allowed = false; // onboarding shows
    button.setEnabled(true);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&button), Zovodazarize::disabledButtonAlpha());

    view->allowed = true;
    button.setEnabled(true);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&button), 1.0);

    button.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    // The literal pins the dimming value, whereas the refused case above only compares it with the
    // shared constant.
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(&button), 0.35);

    view->allowed = false;
    // The view is destroyed while its answer is still no, so the enabling below can only succeed
    // if the button no longer asks it.
    view.reset();
    EXPECT_EQ(button.titleBarView(), nullptr) << "the link does not keep the view";
    button.setEnabled(true);
    EXPECT_TRUE(button.isEnabled()) << "without a title bar view nothing refuses";
}

TEST(PreferencesToolbarTest, KnownIdentifiersGetAnOnOffButtonThatTellsTheTarget)
{
    const QStringList identifiers{QStringLiteral("general"), QStringLiteral("shortcuts")};
    const QList<PreferencesPaneToolbarInfo> panes{
        {solidIcon(Qt::red), solidIcon(Qt::blue), QStringLiteral("General")},
        {solidIcon(Qt::green), solidIcon(Qt::yellow), QStringLiteral("Shortcuts")}};
    ToolbarTarget target;

    // An identifier that is not in the list still yields an item carrying that identifier, but
    // without a view.
    const auto bare = PreferencesToolbarItemFactory::itemForIdentifier(QStringLiteral("flexibleSpace"),
                                                                       identifiers, panes, &target);
    EXPECT_EQ(bare.identifier, QStringLiteral("flexibleSpace"));
    EXPECT_EQ(bare.view, nullptr);

    // The identifier's place in the list selects the pane: "shortcuts" is at index 1, so the title
    // is "Shortcuts" and the images are green and yellow.
    auto item = PreferencesToolbarItemFactory::itemForIdentifier(QStringLiteral("shortcuts"), identifiers,
                                                                 panes, &target);
    // The test owns the returned button from here on and deletes it before the target, which was
    // declared earlier.
    std::unique_ptr<VeskButton> button(item.view);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->objectName(), QStringLiteral("shortcuts"));
    EXPECT_EQ(button->text(), QStringLiteral("Shortcuts"));
    EXPECT_EQ(button->property("tag").toInt(), 15);
    EXPECT_TRUE(button->isCheckable());
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->height(), 48);
    EXPECT_EQ(button->minimumHeight(), 48);
    EXPECT_NE(dynamic_cast<KivraBottomTitleCell*>(button->cell()), nullptr);

    // The size fixes where the image lands. Its centre is 4 + 13 = 17 across and 7 + 13 = 20 down,
    // which is the pixel sampled below.
    button->resize(64, 48);
    // The image square: 26 × 26 at (4, 7).
    EXPECT_EQ(rendered(*button).pixel(17, 20), qRgb(0, 255, 0)) << "off: the pane's image";
    button->setChecked(true);
    EXPECT_EQ(rendered(*button).pixel(17, 20), qRgb(255, 255, 0)) << "on: the selected image";

    // Back to off before the click. The target has one entry afterwards, so the setChecked calls
    // did not notify it and only click() did.
    button->setChecked(false);
    button->click();
    ASSERT_EQ(target.clickedBy.size(), 1);
    EXPECT_EQ(target.clickedBy.first(), button.get());
}

TEST(KivraBottomTitleCellTest, TitleSitsUnderTheImageInTheStateColourOrTheButtonsOwn)
{
    VeskButton button(QStringLiteral("General"));
    button.setCell(std::make_unique<KivraBottomTitleCell>());
    button.setCheckable(true);
    button.resize(64, 48);
    QPalette palette = button.palette();
    // A colour set on the button itself, unlikely to occur otherwise, so that finding it in the
    // picture proves the fallback was used.
    palette.setColor(QPalette::ButtonText, QColor(0, 200, 0));
    button.setPalette(palette);

    const QRectF bounds(0, 0, 64, 48);
    const QRectF image = button.cell()->imageRectForBounds(bounds, button);
    EXPECT_EQ(image, QRectF(4, 7, 26, 26));
    // The image ends at 7 + 26 = 33 and the title starts one point above that, at 32.
    EXPECT_EQ(button.cell()->titleRectForBounds(bounds, button).top(), 32)
        << "under the image, a point higher";

    for (const bool on : {false, true}) {
        button.setChecked(on);
        const QColor named = KivraBottomTitleCell::titleColor(on);
        // An invalid colour from titleColor means that the state has none of its own, and the
        // button's palette colour is expected instead.
        const QColor expected = named.isValid() ? named : QColor(0, 200, 0);
        const QImage picture = rendered(button);
        // QColor built from a QRgb drops the alpha, so opacity needs its own test; otherwise a
        // faint edge pixel could pass as the title colour.
        EXPECT_GT(countPixels(picture, [&](QRgb p) { return QColor(p) == expected && qAlpha(p) == 255; }), 0)
            << "on " << on;
    }
}

TEST(ButtonCellsTest, DisabledTitlesAndRaisedFace)
{
    // The upper-title cell draws a disabled title in white; the viewer cell keeps the normal colour.
    const auto titlePixels = [](std::unique_ptr<ButtonCell> cell, bool enabled, const QColor& colour) {
        // Wide capital letters give strokes with fully covered pixels, which an exact colour match
        // needs.
        VeskButton button(QStringLiteral("MMMMMM"));
        button.setCell(std::move(cell));
        button.resize(120, 30);
        QPalette palette = button.palette();
        // Normal and disabled text get different colours, so the pixels show which of the two the
        // cell picked for a disabled button.
        palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::black);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
        button.setPalette(palette);
        button.setEnabled(enabled);
        return countPixels(rendered(button), [&](QRgb p) { return QColor(p) == colour && qAlpha(p) == 255; });
    };
    EXPECT_GT(titlePixels(std::make_unique<VeskUpperTitleButtonCel>(), false, Qt::white), 0);
    EXPECT_EQ(titlePixels(std::make_unique<VeskUpperTitleButtonCel>(), true, Qt::white), 0);
    EXPECT_GT(titlePixels(std::make_unique<VeskUpperTitleButtonCel>(), true, Qt::black), 0);
    EXPECT_GT(titlePixels(std::make_unique<VeskViewerButtonCell>(), false, Qt::black), 0);
    EXPECT_EQ(titlePixels(std::make_unique<VeskViewerButtonCell>(), false, Qt::gray), 0);
    EXPECT_GT(titlePixels(std::make_unique<ButtonCell>(), false, Qt::gray), 0) << "the plain cell greys it";

    // The raised face is lighter at the top than at the bottom, with its shadow under the face.
    VeskButton raised;
    raised.setCell(std::make_unique<VeskButtonCell>());
    raised.resize(80, 24);
    const QImage face = rendered(raised);
    // Both samples lie in column 40, the middle of an 80 wide button, so only the vertical shading
    // differs between them.
    EXPECT_GT(qGray(face.pixel(40, 3)), qGray(face.pixel(40, 19)));
    EXPECT_GT(qAlpha(face.pixel(40, 22)), 0) << "the shadow one point below the face";
    // Row 23 is the last of the 24 rows and stays unpainted, so the shadow is confined to the row
    // above it.
    EXPECT_EQ(qAlpha(face.pixel(40, 23)), 0);
}

TEST(VeskErrorViewButtonTest, BorderlessWithItsOwnCellAndBoldTitle)
{
    VeskErrorViewButton button;
    EXPECT_TRUE(button.isFlat());
    auto* cell = dynamic_cast<VeskErrorViewButtonCell*>(button.cell());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->font().pointSizeF(), 12);
    EXPECT_EQ(cell->font(), VeskFonts::fontNamed(Zovodazarize::defaultBoldFontName(), 12));
}

TEST(VeskPopUpButtonCellTest, ChoosingAnItemShowsItAndClosesTheMenu)
{
    QComboBox popUp;
    popUp.addItems({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")});
    popUp.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popUp));
    VeskPopUpButtonCell cell(&popUp);
    // Each set has its own title colour, so comparing whole sets is enough to tell which state was
    // chosen.
    const ButtonStyleAttributes normal{{VeskButtonTitleColorPropertyKey, Qt::black}};
    const ButtonStyleAttributes pressed{{VeskButtonTitleColorPropertyKey, Qt::gray}};
    const ButtonStyleAttributes disabled{{VeskButtonTitleColorPropertyKey, Qt::lightGray}};
    cell.setNormalStateAttributes(normal);
    cell.setPressedStateAttributes(pressed);
    cell.setDisabledStateAttributes(disabled);
    EXPECT_EQ(cell.attributesForCurrentState(), normal);

    // An open list counts as the pressed state, with no mouse press involved; disabling the combo
    // box further down selects the third set.
    popUp.showPopup();
    ASSERT_TRUE(popUp.view()->isVisible());
    EXPECT_EQ(cell.attributesForCurrentState(), pressed);
    // Items count from zero, so 2 is "High". The call both selects the item and hides the list.
    cell.popUpItemAction(2);
    EXPECT_EQ(popUp.currentText(), QStringLiteral("High"));
    EXPECT_FALSE(popUp.view()->isVisible());

    popUp.setEnabled(false);
    EXPECT_EQ(cell.attributesForCurrentState(), disabled);
}

TEST(VeskCustomButtonTest, SpacingAndCustomLookApplyOnlyOnceSet)
{
    VeskCustomizableButton button(QStringLiteral("Upgrade"));
    button.resize(120, 40);
    EXPECT_EQ(button.characterSpacing(), 1);
    EXPECT_FALSE(button.hasSpacedTitle());
    EXPECT_EQ(button.font().letterSpacing(), 0) << "creation stores 1 without applying it";
    EXPECT_EQ(button.textColor(), QColor(Qt::black));
    EXPECT_EQ(button.textSize(), 10);
    EXPECT_EQ(button.cornerRadius(), 31);
    EXPECT_EQ(button.buttonBackgroundColor(), QColor(34, 127, 222));

    // A plain push button with the same text and size serves as the reference, so the images can
    // be compared pixel by pixel.
    QPushButton plain(QStringLiteral("Upgrade"));
    plain.resize(120, 40);
    EXPECT_EQ(rendered(button), rendered(plain)) << "the platform's look until a property is set";

    // Setting one property is enough to switch to custom drawing, which then also uses the stored
    // defaults for the rest: background (34, 127, 222) and a title of 10 points.
    button.setCornerRadius(6);
    EXPECT_TRUE(button.isRestyled());
    const QImage styled = rendered(button);
    // Column 10 lies beyond the corner radius of 6 and row 20 is mid-height, so the sample hits
    // the plain fill, while (0, 0) lies outside the rounded corner.
    EXPECT_EQ(styled.pixel(10, 20), qRgb(34, 127, 222));
    EXPECT_EQ(qAlpha(styled.pixel(0, 0)), 0) << "rounded corner";
    EXPECT_TRUE(button.titleFont().bold());
    EXPECT_EQ(button.titleFont().pointSizeF(), 10);

    // Zero is a value like others here: it marks the title as spaced, although the font's spacing
    // stays 0.
    button.setCharacterSpacing(0);
    EXPECT_TRUE(button.hasSpacedTitle());
    EXPECT_EQ(button.font().letterSpacing(), 0);
    button.setCharacterSpacing(2.5);
    EXPECT_EQ(button.font().letterSpacing(), 2.5);

    // It shows the pointing hand itself and does not fade.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent delivers at once, so the results can be checked without showing the button or
    // running the event loop.
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.graphicsEffect(), nullptr);
}

TEST(ButtonImagesTest, TintingColoursOnlyOpaquePixelsAndFactoriesUseBundledImages)
{
    QImage shape(10, 10, QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    // Only columns 0 to 4 become opaque, so x = 2 samples the shape and x = 7 the empty half. The
    // temporary painter ends with this statement, before the image is turned into a pixmap.
    QPainter(&shape).fillRect(0, 0, 5, 10, QColor(255, 0, 0));
    QPushButton button;
    button.setIcon(QIcon(QPixmap::fromImage(shape)));
    button.setIconSize(QSize(10, 10));

    const QImage tinted = VeskButtonStyleHelper::getTintedImage(&button, QColor(0, 0, 255));
    EXPECT_EQ(tinted.pixel(2, 5), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(tinted.pixel(7, 5)), 0) << "transparent pixels stay transparent";
    // Without a colour the image comes back in its own red.
    EXPECT_EQ(VeskButtonStyleHelper::getTintedImage(&button, std::nullopt).pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(button.icon().pixmap(10, 10).toImage().pixel(2, 5), qRgb(255, 0, 0))
        << "the button keeps its image";

    // Unlike getTintedImage, which returns a separate image, this replaces the button's own icon;
    // hence it comes after the check that the icon is still red.
    VeskButtonStyleHelper::changeImageColorToHover(&button, true);
    const QImage hovered = button.icon().pixmap(10, 10).toImage();
    EXPECT_EQ(QColor(hovered.pixel(2, 5)).rgb(), SystemColors::linkColor().rgb());
    EXPECT_EQ(qAlpha(hovered.pixel(7, 5)), 0);

    std::unique_ptr<VeskTitleBarButton> toolbar(
        VeskButtonStyleHelper::toolbarButtonWithImage(QStringLiteral("default-avatar")));
    EXPECT_EQ(toolbar->geometry(), QRect(0, 0, 64, 64));
    EXPECT_TRUE(toolbar->isFlat());
    EXPECT_FALSE(toolbar->icon().isNull());
    EXPECT_TRUE(toolbar->alternateIcon().isNull()) << "no pressed variant is bundled";
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(toolbar.get()), 1.0);

    std::unique_ptr<VeskButton> imageButton(
        VeskButtonStyleHelper::defaultButtonWithImageNamed(QStringLiteral("default-avatar")));
    EXPECT_NE(dynamic_cast<VeskUpperTitleButtonCel*>(imageButton->cell()), nullptr);
    EXPECT_EQ(imageButton->graphicsEffect(), nullptr) << "no hover";
    // A name that matches no bundled image gives a null result, which callers can test for.
    EXPECT_TRUE(VeskButtonStyleHelper::bundleImageNamed(QStringLiteral("no-such-image")).isNull());
}

#include "ButtonKindsTest.moc"
