/*
 * Gives a security row its header, its click handling and its colours, leaving the editor to
 * subclasses. Clicks on the row or its radio button end in the same clicked handler, which leads
 * either to the upgrade offer or to radioButtonClicked, depending on m_gated. A click never
 * settles the choice itself: the button is put back, and setOptionEnabled is what turns the row
 * on. The option has to be set before initFromNib, and initFromNib has to run before
 * setOptionEnabled.
 */
#include "dropsui/security/VeskDropSecurityOptionViewController.h"

#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString AnyoneWithTheLink = QStringLiteral("Anyone with the link");
constexpr int UpgradeFeatureSecurity = 3;
} // namespace

VeskDropSecurityOptionViewController::VeskDropSecurityOptionViewController(QWidget* parent) : QWidget(parent)
{
}

VeskDropSecurityOptionViewController::~VeskDropSecurityOptionViewController() = default;

void VeskDropSecurityOptionViewController::initFromNib()
{
    // The radio button doubles as the mark that the views exist; a second run would add a second
    // header and connect the clicks twice.
    if (m_radioButton)
        return;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    m_radioButton = new QRadioButton(this);
    // Qt's auto-exclusion covers only buttons under the same parent, so it could not link the
    // rows, each of which holds its own button.
    m_radioButton->setAutoExclusive(false);
    m_titleLabel = new QLabel(this);
    m_proBadge = new QToolButton(this);
    m_proBadge->setText(QStringLiteral("PRO"));
    m_proBadge->setAutoRaise(true);
    header->addWidget(m_radioButton);
    header->addWidget(m_titleLabel);
    header->addWidget(m_proBadge);
    header->addStretch(1);
    column->addLayout(header);
    m_editorLayout = new QVBoxLayout();
    m_editorLayout->setSpacing(6);
    column->addLayout(m_editorLayout);
    column->addStretch(1);

    setAttribute(Qt::WA_Hover);
    setAutoFillBackground(true);
    setBoxHeight(CollapsedHeight);
    // The setters may have run before there was a label to write to, so the title is filled in
    // here.
    setupViewControls();
    setDefaultBackground();

    // The clicked signal comes from the user or from click(), not from setChecked, so
    // setOptionEnabled does not run this handler.
    connect(m_radioButton, &QRadioButton::clicked, this, [this] {
        if (m_gated)
            securedOptionSelected(m_radioButton);
        else
            radioButtonPressed();
    });
    connect(m_proBadge, &QToolButton::clicked, this, [this] { proBadgeClicked(); });

    // The gate: without a paid plan every option but the unrestricted one
    // leads to the upgrade offer; its radio button stays enabled.
    const bool pro = VeskAccountController::isProAccount();
    // The gate goes by the label text, not the option's code: without a paid plan an option with
    // no label is gated too. It is worked out only here, so a later setSecurityOption changes the
    // title but not the gate.
    const QString title = m_option && m_option->label() ? *m_option->label() : QString();
    m_gated = !pro && title != AnyoneWithTheLink;
    m_proBadge->setVisible(m_gated);
    if (m_gated)
        m_proBadge->setAccessibleName(QStringLiteral("Upgrade to Pro"));
    m_radioButton->setEnabled(true);

    // Runs last, so the subclass finds the editor layout in place and can replace the collapsed
    // height.
    awakeFromNib();
}

void VeskDropSecurityOptionViewController::setSecurityOption(const VeskDropSecurityOptionRef& option)
{
    m_option = option;
    setupViewControls();
}

void VeskDropSecurityOptionViewController::setSecuritySettings(const VeskDropSecuritySettingsRef& settings)
{
    m_security = settings;
    setupViewControls();
}

void VeskDropSecurityOptionViewController::setupViewControls()
{
    if (m_titleLabel)
        m_titleLabel->setText(m_option && m_option->label() ? *m_option->label() : QString());
}

void VeskDropSecurityOptionViewController::setOptionEnabled(bool enabled)
{
    // A disabled row is cleared even when asked to turn on.
    if (m_disabled) {
        m_radioButton->setChecked(false);
        return;
    }
    m_radioButton->setChecked(enabled);
    if (enabled)
        setDefaultBackground();
}

bool VeskDropSecurityOptionViewController::isOptionEnabled() const
{
    return m_radioButton && m_radioButton->isChecked();
}

QString VeskDropSecurityOptionViewController::optionName() const
{
    return m_option && m_option->name() ? *m_option->name() : QString();
}

std::optional<QVariantMap> VeskDropSecurityOptionViewController::getOptionValues()
{
    return std::nullopt;
}

bool VeskDropSecurityOptionViewController::isOptionValid()
{
    return true;
}

void VeskDropSecurityOptionViewController::radioButtonClicked() {}

void VeskDropSecurityOptionViewController::radioButtonPressed()
{
    // The window decides which row is on; until it answers, a click leaves
    // the state as it was.
    m_radioButton->setChecked(!m_radioButton->isChecked());
    // The state is put back before this call, because the call may lead to setOptionEnabled, and
    // flipping afterwards would undo the answer.
    radioButtonClicked();
}

void VeskDropSecurityOptionViewController::securedOptionSelected(QAbstractButton* sender)
{
    if (VeskAccountController::isProAccount())
        return;
    // The click has already checked the radio button, so it is cleared again; the badge passes
    // null because it has no state to undo.
    if (sender)
        sender->setChecked(false);
    VeskUpgradeWindow& upgrade = VeskUpgradeWindow::sharedController();
    upgrade.setWindowTitle(m_titleLabel ? m_titleLabel->text() : QString());
    upgrade.setFeature(UpgradeFeatureSecurity);
    upgrade.setParent(window());
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackUpgradeClicked,
                                           QVariantMap{{QStringLiteral("feature"), upgrade.windowTitle()}},
                                           KivraConstants::TrackCampaignMediumPreferences);
}

void VeskDropSecurityOptionViewController::setBoxHeight(int height)
{
    m_boxHeight = height;
    setFixedHeight(height);
}

void VeskDropSecurityOptionViewController::setDefaultBackground()
{
    QPalette colours = palette();
    // The background is filled with the Window colour, so the Base colour is copied into that
    // role; hovering puts AlternateBase there in the same way.
    colours.setColor(QPalette::Window, colours.color(QPalette::Base));
    setPalette(colours);
}

void VeskDropSecurityOptionViewController::mousePressEvent(QMouseEvent* event)
{
    // Makes the whole row a target for choosing it. Using click() sends the press through the same
    // gate as the button itself, and a row already on leaves the event to QWidget.
    if (m_radioButton && !m_radioButton->isChecked() && event->button() == Qt::LeftButton) {
        m_radioButton->click();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void VeskDropSecurityOptionViewController::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::AlternateBase));
    setPalette(colours);
    QWidget::enterEvent(event);
}

void VeskDropSecurityOptionViewController::leaveEvent(QEvent* event)
{
    m_hovered = false;
    setDefaultBackground();
    QWidget::leaveEvent(event);
}
