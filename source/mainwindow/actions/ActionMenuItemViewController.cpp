/*
 * Builds one menu row from fixed-position child widgets and switches it between its resting and
 * highlighted looks. The constructor makes the widgets, registers the controller as the view's
 * delegate and calls viewDidLoad(), which fills in the contents, connects the button and puts the
 * row at rest. After that the view drives highlight() and unhighlight(), while a click calls the
 * named method on the target. highlight() changes only texts and image; the highlighted background
 * comes from the view through setBackColor().
 */
#include "mainwindow/actions/ActionMenuItemViewController.h"

#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/actions/ActionImages.h"
#include "platform/Log.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace {
QColor slate400()
{
    // The fixed colour steps in when the named asset gives no valid one.
    const QColor named = AssetColors::colorNamed(QStringLiteral("Slate400"));
    return named.isValid() ? named : QColor(0x94, 0xA3, 0xB8);
}
} // namespace

ActionMenuItemViewController::ActionMenuItemViewController(const QString& title, QObject* target,
                                                           const QString& shortcutText,
                                                           const QString& imageName,
                                                           const QByteArray& selector, bool isNew,
                                                           QObject* parent)
    : QObject(parent), m_isNew(isNew), m_imageName(imageName), m_shortCutText(shortcutText),
      m_actionTitleText(title), m_selector(selector), m_target(target)
{
    m_view = new ActionMenuItemView();
    m_view->setObjectName(QStringLiteral("ActionMenuItemView"));
    m_view->setFixedSize(RowWidth, RowHeight);

    m_backView = new QWidget(m_view);
    m_backView->setObjectName(QStringLiteral("backView"));
    m_backView->setGeometry(4, 1, RowWidth - 8, RowHeight - 2);
    // The back view and labels let the mouse through, so a click anywhere on the row reaches the
    // button.
    m_backView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_image = new QLabel(m_view);
    m_image->setObjectName(QStringLiteral("image"));
    m_image->setGeometry(12, 6, 18, 18);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_actionTitle = new QLabel(m_view);
    m_actionTitle->setObjectName(QStringLiteral("actionTitle"));
    // The title has the row up to the badge, or the whole row when there is
    // neither a badge nor a shortcut (the customise row); shortcuts such as
    // "Ctrl+Alt+Shift+5" keep the right third.
    const bool plain = shortcutText.isEmpty() && !isNew;
    // The title starts at 38. A plain row's title is 300 wide and ends at 338; otherwise it is 160
    // wide and ends at 198, before the badge.
    m_actionTitle->setGeometry(38, 0, plain ? RowWidth - 50 : TitleWidth, RowHeight);
    m_actionTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_newActionImage = new QLabel(QStringLiteral("NEW"), m_view);
    m_newActionImage->setObjectName(QStringLiteral("newActionImage"));
    // The badge runs from 200 to 227, just short of the shortcut, which starts at 229.
    m_newActionImage->setGeometry(38 + TitleWidth + 2, 9, 27, 12);
    m_newActionImage->setAlignment(Qt::AlignCenter);
    m_newActionImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_newActionImage->setStyleSheet(QStringLiteral(
        "background: #E8106A; color: white; border-radius: 4px; font-size: 7pt; font-weight: bold;"));

    m_shortCut = new QLabel(m_view);
    m_shortCut->setObjectName(QStringLiteral("shortCut"));
    // The width is 350 - 229 - 12 = 109, so the shortcut ends at 338, like a plain row's title.
    m_shortCut->setGeometry(ShortcutX, 0, RowWidth - ShortcutX - 12, RowHeight);
    m_shortCut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_shortCut->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_mainButton = new QPushButton(m_view);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_mainButton->setFlat(true);
    m_mainButton->setGeometry(m_view->rect());
    m_mainButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    // The order of the two calls sets the stacking: the button goes to the bottom, then the back
    // view goes below it, and the labels stay on top.
    m_mainButton->lower();
    m_backView->lower();

    m_view->setDelegate(this);
    viewDidLoad();
}

ActionMenuItemViewController::~ActionMenuItemViewController() = default;

void ActionMenuItemViewController::viewDidLoad()
{
    ActionImages::show(m_image, m_imageName, Zovodazarize::slate900());
    m_actionTitle->setText(m_actionTitleText);
    m_shortCut->setText(m_shortCutText);
    connect(m_mainButton, &QPushButton::clicked, this, &ActionMenuItemViewController::performSelector);
    m_newActionImage->setVisible(m_isNew);
    // Needs all the widgets in place, since it colours the labels and loads the image again.
    unhighlight();
}

void ActionMenuItemViewController::performSelector()
{
    // The target is a guarded pointer: once it is deleted, a click does nothing.
    if (!m_target || m_selector.isEmpty())
        return;
    // The selector is a bare method name without parentheses, and the method must be a slot or
    // otherwise invokable and callable without arguments. The direct connection runs it before the
    // click handler returns; false means that no such method could be called.
    if (!QMetaObject::invokeMethod(m_target, m_selector.constData(), Qt::DirectConnection))
        Log::error(QStringLiteral("[actions] the menu row's command %1 is unknown")
                       .arg(QString::fromLatin1(m_selector)));
}

void ActionMenuItemViewController::setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

void ActionMenuItemViewController::setBackColor(const QColor& colour)
{
    // Stored before the check, so backColor() reports the last colour even when the back view is
    // gone.
    m_backColor = colour;
    if (!m_backView)
        return;
    m_backView->setStyleSheet(
        colour.isValid()
            ? QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name(QColor::HexArgb))
            : QStringLiteral("background: transparent;"));
}

void ActionMenuItemViewController::highlight()
{
    m_highlighted = true;
    setTextColour(m_actionTitle, Qt::white);
    setTextColour(m_shortCut, Qt::white);
    // The label holds an already tinted pixmap, so the image is fetched again by name for each
    // change of colour.
    ActionImages::show(m_image, m_imageName, Qt::white);
}

void ActionMenuItemViewController::unhighlight()
{
    m_highlighted = false;
    // Read from the application palette on each call, so a changed palette takes effect the next
    // time the row goes to rest.
    setTextColour(m_actionTitle, QApplication::palette().color(QPalette::WindowText));
    ActionImages::show(m_image, m_imageName, Zovodazarize::slate900());
    setTextColour(m_shortCut, slate400());
    setBackColor(QColor());
}
