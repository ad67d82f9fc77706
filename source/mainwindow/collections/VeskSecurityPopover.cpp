/*
 * Shows a popup with two sections on protecting a collection, each with an upgrade and a
 * learn-more button, and one more button at the bottom. A click on any of them ends in
 * goToUpgradeScreen, which turns the button into a campaign term, reports it as an analytics
 * event, closes the popup and passes the term to the application's hook. The constructor creates
 * the buttons before it styles them, because the style methods work on the stored pointers. The
 * delegate hears when the pointer enters and when closePopover runs, which also happens when the
 * pointer leaves.
 */
#include "mainwindow/collections/VeskSecurityPopover.h"

#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/collections/VeskSecurityPopoverButton.h"
#include "service/VeskSegmentClient.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QLabel* makeText(const QString& text, qreal pointSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The popup has a fixed width, so long text has to grow downwards instead.
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}
} // namespace

VeskSecurityPopover::Hooks& VeskSecurityPopover::hooks()
{
    // One set of hooks serves all popovers and is made on first use, so it can be filled in before
    // a popover exists.
    static Hooks hooks;
    return hooks;
}

VeskSecurityPopover::VeskSecurityPopover(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("VeskSecurityPopover"));
    setFixedWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);

    // The two button members are passed by reference so that the section can fill them in. The
    // name becomes a prefix of the object names: "password" gives "passwordUpgrade" and
    // "passwordLearnMore".
    const auto section = [&](const QString& heading, const QString& description,
                             QPointer<QPushButton>& upgrade, QPointer<QPushButton>& learnMore,
                             const QString& name) {
        layout->addWidget(makeText(heading, 13, true, this));
        layout->addWidget(makeText(description, 12, false, this));
        auto* row = new QHBoxLayout();
        upgrade = new VeskSecurityPopoverButton(this);
        upgrade->setObjectName(name + QStringLiteral("Upgrade"));
        upgrade->setText(QStringLiteral("Upgrade"));
        learnMore = new VeskSecurityPopoverButton(this);
        learnMore->setObjectName(name + QStringLiteral("LearnMore"));
        learnMore->setText(QStringLiteral("Learn more"));
        row->addWidget(upgrade);
        row->addWidget(learnMore);
        row->addStretch();
        layout->addLayout(row);
    };
    section(QStringLiteral("Access requires password"),
            QStringLiteral("Only people who know the password can open your collection."), m_upgradeButton,
            m_learnMoreButton, QStringLiteral("password"));
    section(QStringLiteral("Set an expiration"),
            QStringLiteral("The link stops working after a date or a number of views."), m_upgradeButtonTwo,
            m_learnMoreButtonTwo, QStringLiteral("expiration"));
    m_bottomLabelButton = new VeskSecurityPopoverButton(this);
    m_bottomLabelButton->setObjectName(QStringLiteral("otherSecurityOfferings"));
    m_bottomLabelButton->setText(QStringLiteral("Learn more about other security offerings"));
    layout->addWidget(m_bottomLabelButton);

    // Each button passes itself along, because the titles "Upgrade" and "Learn more" occur twice
    // and cannot tell the sections apart. The captured pointer stays valid, as the connection ends
    // with the button.
    for (QPushButton* button : {m_upgradeButton.data(), m_upgradeButtonTwo.data(), m_learnMoreButton.data(),
                                m_learnMoreButtonTwo.data(), m_bottomLabelButton.data()}) {
        connect(button, &QPushButton::clicked, this, [this, button] { goToUpgradeScreen(button); });
    }
    styleUpgradeButtons();
    styleBottomLabelButton();
    styleLearnMoreButtons();
}

VeskSecurityPopover::~VeskSecurityPopover() = default;

void VeskSecurityPopover::styleButton(QPushButton* button, const QString& title,
                                      const TextAttributes& attributes)
{
    // Attributes without a font or a colour are no usable title style: the
    // button keeps its title as it is.
    if (!button || !attributes.font || !attributes.foregroundColor)
        return;
    button->setText(title);
    button->setFont(*attributes.font);
    // The palette is copied, changed in one role and set again, so the button's other colours stay
    // as they were.
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, *attributes.foregroundColor);
    button->setPalette(palette);
}

void VeskSecurityPopover::styleUpgradeButtons()
{
    const TextAttributes attributes = Zovodazarize::blueColorRegularFontWithSize(14);
    styleButton(m_upgradeButton, QStringLiteral("Upgrade"), attributes);
    styleButton(m_upgradeButtonTwo, QStringLiteral("Upgrade"), attributes);
}

void VeskSecurityPopover::styleBottomLabelButton()
{
    styleButton(m_bottomLabelButton, QStringLiteral("Learn more about other security offerings"),
                Zovodazarize::defaultColorRegularFontWithSize(12));
}

void VeskSecurityPopover::styleLearnMoreButtons()
{
    const TextAttributes attributes = Zovodazarize::textMutedColorRegularFontWithSize(12);
    styleButton(m_learnMoreButton, QStringLiteral("Learn more"), attributes);
    styleButton(m_learnMoreButtonTwo, QStringLiteral("Learn more"), attributes);
}

QString VeskSecurityPopover::termForSender(const QObject* sender) const
{
    // This test must come first: a stored pointer whose button is gone reads as null and would
    // otherwise match a null sender.
    if (!sender)
        return QString(QStringLiteral(""));
    if (sender == m_upgradeButton)
        return QStringLiteral("AccessRequiresPasswordUpgrade");
    if (sender == m_upgradeButtonTwo)
        return QStringLiteral("SetAnExpirationUpgrade");
    if (sender == m_learnMoreButton)
        return QStringLiteral("AccessRequiresPasswordLearnMore");
    if (sender == m_learnMoreButtonTwo)
        return QStringLiteral("SetAnExpirationLearnMore");
    if (sender == m_bottomLabelButton)
        return QStringLiteral("LearnMoreAboutOtherSecurityOfferings");
    return QString(QStringLiteral(""));
}

void VeskSecurityPopover::goToUpgradeScreen(QObject* sender)
{
    // The same term goes to the event and to the hook: a click on "Upgrade" under "Set an
    // expiration" gives "SetAnExpirationUpgrade" in both.
    const QString term = termForSender(sender);
    const QVariantMap properties{
        {QStringLiteral("campaign_term"), term},
        {QStringLiteral("campaign_medium"), QStringLiteral("MacApp")},
        {QStringLiteral("campaign_name"), QStringLiteral("FeatureUpgrade")},
        {QStringLiteral("campaign_source"), QStringLiteral("IconHover")},
    };
    // Without a client the event is skipped, but the popup still closes and the hook still runs.
    if (const auto client = VeskSegmentClient::sharedClient())
        client->trackEventForCurrentUser(EventName, properties, VeskSegmentClient::Source::object(sender));
    // Closing comes first, so the popup is already hidden and the delegate told when the hook
    // runs.
    closePopover();
    if (hooks().upgradeAccountFromSecurityPopover)
        hooks().upgradeAccountFromSecurityPopover(term);
}

void VeskSecurityPopover::closePopover()
{
    // Hidden before the delegate is told, so isVisible() is already false during popoverClosed.
    hide();
    if (m_popoverDelegate)
        m_popoverDelegate->popoverClosed();
}

void VeskSecurityPopover::showRelativeTo(QWidget* view)
{
    // The size must be settled first, since both the placement and the clamping use width and
    // height.
    adjustSize();
    QPoint at = view ? view->mapToGlobal(QPoint(0, view->height() / 2)) : QPoint();
    // Puts the popup to the left of the view, its right side at the view's left edge and both
    // centred on the same height. For a view 20 high at global (600, 400) and a popup of 320 by
    // 300, the start is (600, 410) and the result (280, 260).
    at -= QPoint(width(), height() / 2);
    if (QScreen* screen = view ? view->screen() : nullptr) {
        const QRect area = screen->availableGeometry();
        // Keeps the popup on the view's screen: with an area from 0 to 1439 and a width of 320, x
        // stays between 0 and 1119. The inner max keeps the upper limit from falling below the
        // lower one when the popup is larger than the area, which std::clamp does not allow; the
        // left and top edges then win.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
}

void VeskSecurityPopover::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_popoverDelegate)
        m_popoverDelegate->mouseEnteredPopover();
}

void VeskSecurityPopover::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // After a button click the popup is already hidden, so a leave event that follows does not
    // report the closing a second time.
    if (isVisible())
        closePopover();
}
