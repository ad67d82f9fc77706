/*
 * Builds the toolbar items for a drop's window. The item methods make a DropDetailToolbarItem,
 * build and size a widget, and hand it over with setView; no state is kept between calls. Where an
 * item has texts, they go on before the view, because setView copies the item's tooltip to a view
 * that has none, and a tooltip set later would not reach it. Items given UserVisibilityPriority
 * carry 2000, the others keep 0.
 */
#include "annotate/controls/DropDetailActionItem.h"

#include "annotate/controls/AnnotateImages.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/DropDetailToolbarItem.h"
#include "annotate/controls/EmojiButton.h"
#include "annotate/controls/MouseDownButton.h"
#include "annotate/controls/ResizeToolbarControl.h"
#include "annotate/controls/ToolSizeSlider.h"
#include "foundation/ui/controls/VSKDropdownButton.h"
#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

// Takes the texts one by one, for items whose tooltip or palette label differs from the label. The
// item has no view until the caller sets one.
DropDetailToolbarItem* makeItem(const QString& identifier, const QString& label, const QString& tooltip,
                                const QString& paletteLabel, QObject* parent)
{
    auto* item = new DropDetailToolbarItem(identifier, parent);
    item->setLabel(label);
    item->setToolTip(tooltip);
    item->setPaletteLabel(paletteLabel);
    return item;
}

// One text in three places: resizeToolItem passes the identifier "Resize" and gets "Resize Image"
// as label, tooltip and palette label.
DropDetailToolbarItem* makeItem(const QString& identifier, const QString& everything, QObject* parent)
{
    return makeItem(identifier, everything, everything, everything, parent);
}

} // namespace

// The button has no parent yet, so the caller must pass it to setView or give it a parent, as
// headerButtonWithTitle does; otherwise nothing owns it.
QPushButton* DropDetailActionItem::textButton(const QString& title, const QSize& size)
{
    auto* button = new MouseDownButton;
    button->setFixedSize(size);
    button->setText(title);
    button->setFont(VeskFonts::fontNamed(Zovodazarize::defaultRegularFontName(), 13));
    // HexArgb writes the colour as #AARRGGBB, so a translucent title colour keeps its alpha, which
    // the #RRGGBB form would drop.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: center; color: %1; }")
                              .arg(Zovodazarize::buttonTitleColor().name(QColor::HexArgb)));
    return button;
}

DropDetailToolbarItem* DropDetailActionItem::itemWithImageNamed(const QString& imageName,
                                                                const QString& identifier, QObject* parent)
{
    DropDetailToolbarItem* item = makeItem(identifier, identifier, parent);
    // Image buttons act on release, as a plain push button does.
    auto* button = new QPushButton;
    button->setFixedSize(45, 30);
    button->setIcon(AnnotateImages::icon(imageName));
    button->setIconSize(QSize(20, 20));
    // Keeps the image name readable from the button as a dynamic property, under a key that
    // readers must spell the same way.
    button->setProperty("imageName", imageName);
    item->setView(button);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::shareItem(QObject* parent)
{
    return itemWithImageNamed(QStringLiteral("Toolbar Share"), QStringLiteral("Share"), parent);
}

DropDetailToolbarItem* DropDetailActionItem::moreItem(QObject* parent)
{
    return itemWithImageNamed(QStringLiteral("Toolbar Ellipses"), QStringLiteral("More"), parent);
}

DropDetailToolbarItem* DropDetailActionItem::addToCollectionButtonItem(QObject* parent)
{
    // The long form of makeItem is needed here: the palette label says "Collection" where the
    // label and the button's title say "Collections".
    DropDetailToolbarItem* item =
        makeItem(QStringLiteral("Add to Collections"), QStringLiteral("Add to Collections"),
                 QStringLiteral("Add this item to a Collection in Kivra"),
                 QStringLiteral("Add to Collection"), parent);
    item->setView(textButton(QStringLiteral("Add to Collections"), QSize(135, 30)));
    item->setVisibilityPriority(DropDetailToolbarItem::UserVisibilityPriority);
    return item;
}

// Both member strings and the target go straight on to the dropdown button. The item keeps
// visibility priority 0, unlike the items with a text button.
DropDetailToolbarItem* DropDetailActionItem::copyLinkItemWithSelectors(const char* mainMember,
                                                                       const char* arrowMember,
                                                                       QObject* target, QObject* parent)
{
    DropDetailToolbarItem* item =
        makeItem(QStringLiteral("Copy Dropdown"), QStringLiteral("Copy Dropdown"), parent);
    auto* button = new VSKDropdownButton(QStringLiteral("Copy Link"), QIcon());
    button->setActions(mainMember, arrowMember, target);
    item->setView(button);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::capAndDoButtonItem(QObject* parent)
{
    // The button reads "Share" while the item's label, tooltip and palette label read "Send to
    // Integration". The identifier "Do" keeps it apart from shareItem, whose identifier is
    // "Share".
    DropDetailToolbarItem* item =
        makeItem(QStringLiteral("Do"), QStringLiteral("Send to Integration"), parent);
    QPushButton* button = textButton(QStringLiteral("Share"), QSize(125, 30));
    button->setIcon(AnnotateImages::icon(QStringLiteral("slack_trello_button")));
    // The image to the right of the title.
    button->setLayoutDirection(Qt::RightToLeft);
    item->setView(button);
    item->setVisibilityPriority(DropDetailToolbarItem::UserVisibilityPriority);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::saveButtonItem(QObject* parent)
{
    // The shortcut is only named in the tooltip and no key is bound here, so a change of shortcut
    // needs this text changed as well.
    DropDetailToolbarItem* item =
        makeItem(QStringLiteral("Save"), QStringLiteral("Save"),
                 QStringLiteral("Upload and Copy Link (Ctrl+S)"), QStringLiteral("Save"), parent);
    item->setView(textButton(QStringLiteral("Save"), QSize(65, 30)));
    item->setVisibilityPriority(DropDetailToolbarItem::UserVisibilityPriority);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::downloadButtonItem(QObject* parent)
{
    DropDetailToolbarItem* item =
        makeItem(QStringLiteral("Download"), QStringLiteral("Download"),
                 QStringLiteral("Download File (Ctrl+D)"), QStringLiteral("Download"), parent);
    item->setView(textButton(QStringLiteral("Download"), QSize(85, 30)));
    item->setVisibilityPriority(DropDetailToolbarItem::UserVisibilityPriority);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::resizeToolItem(QObject* parent)
{
    DropDetailToolbarItem* item = makeItem(QStringLiteral("Resize"), QStringLiteral("Resize Image"), parent);
    auto* control = new ResizeToolbarControl;
    // Room for its title and arrow side by side.
    control->setFixedSize(80, 30);
    item->setView(control);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::smallSpaceItem(QObject* parent)
{
    auto* item = new DropDetailToolbarItem(QStringLiteral("Small Space"), parent);
    auto* space = new QWidget;
    space->setMinimumSize(1, 28);
    // Expanding lets the space take up spare width, while Fixed keeps it from growing in height.
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    item->setView(space);
    item->setMinSize(QSize(1, 28));
    item->setVisibilityPriority(DropDetailToolbarItem::UserVisibilityPriority);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::separatorItem(QObject* parent)
{
    auto* item = new DropDetailToolbarItem(QStringLiteral("Separator"), parent);
    const QString name = QStringLiteral("Toolbar Separator");
    QSize size = AnnotateImages::naturalSize(name);
    // isEmpty holds as soon as one side is zero or less, so an image without a usable size still
    // gives a view of 1 by 28.
    if (size.isEmpty())
        size = QSize(1, 28);
    auto* view = new QLabel;
    view->setFixedSize(size);
    view->setPixmap(AnnotateImages::icon(name).pixmap(size));
    item->setView(view);
    // The item's minimum is wider than a thin line: with the fallback size the view is 1 by 28 and
    // the item's minimum size 14 by 28.
    item->setMinSize(QSize(14, size.height()));
    item->setVisibilityPriority(DropDetailToolbarItem::UserVisibilityPriority);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::colorPickerItem(QObject* parent)
{
    DropDetailToolbarItem* item = makeItem(QStringLiteral("Color Picker"), QStringLiteral("Color"), parent);
    // The button is placed in a 30 x 39 container first; the item ends up
    // showing the button itself.
    auto* container = new QWidget;
    container->setFixedSize(30, 39);
    auto* button = new ColorPickerButton(QRect(6, 3, 20, 20), container);
    button->setColor(Qt::white);
    item->setView(container);
    // The button must leave the container before the next setView, which deletes the container
    // together with its children. Its place at 6, 3 loses its meaning with that, and only the size
    // of 20 by 20 is set again.
    button->setParent(nullptr);
    button->setFixedSize(20, 20);
    // The first setView offered the item's tooltip to the container, so this second call is what
    // offers it to the button.
    item->setView(button);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::sizeToolItem(QObject* parent)
{
    DropDetailToolbarItem* item = makeItem(QStringLiteral("Size Tool"), QStringLiteral("Tool Size"), parent);
    auto* slider = new ToolSizeSlider;
    slider->setFixedSize(43, 18);
    slider->setBackgroundImage(
        AnnotateImages::image(QStringLiteral("ToolSizeSliderBackground"), QSize(43, 6)));
    slider->setKnobImage(AnnotateImages::image(QStringLiteral("ToolSizeSliderKnob"), QSize(8, 8)));
    // Three positions, 0, 1 and 2, with the slider starting on the middle one.
    slider->setRange(0, 2);
    slider->setValue(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setSingleStep(1);
    // Qt's default page step is 10, which would jump straight to an end of this short range; 1
    // moves a single position.
    slider->setPageStep(1);
    slider->setObjectName(QStringLiteral("slider"));
    item->setView(slider);
    return item;
}

DropDetailToolbarItem* DropDetailActionItem::emojiItem(QObject* parent)
{
    DropDetailToolbarItem* item = makeItem(QStringLiteral("Emoji Tool"), QStringLiteral("Emoji"), parent);
    item->setView(new EmojiButton(QRect(0, 0, 44, 32)));
    return item;
}

// Only the size of the frame counts: a frame at 10, 20 of 80 by 30 gives a button at 0, 0 of 80 by
// 30. setParent leaves the button hidden, so under a parent that is already on screen the caller
// has to show it.
QPushButton* DropDetailActionItem::headerButtonWithTitle(const QString& title, const QRect& frame,
                                                         QWidget* parent)
{
    QPushButton* button = textButton(title, frame.size());
    button->setParent(parent);
    button->setGeometry(QRect(QPoint(0, 0), frame.size()));
    return button;
}

// The button that asks makes no difference. Two calls give two separate menus, each without a
// parent.
QMenu* DropDetailActionItem::menuForDropdownButton(VSKDropdownButton*)
{
    return new QMenu(QStringLiteral("title"));
}
