/*
 * Runs the row that limits access to listed addresses. The field is filled from the settings plus
 * the account's own address when the row is chosen, and emptied when it is not. Edits come back
 * through the field's delegate calls, which resize the row and decide again whether notifying
 * makes sense. On saving, the window controller takes the addresses and the notify choice from
 * getOptionValues.
 */
#include "dropsui/security/VeskDropSecurityUsersViewController.h"

#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"
#include "foundation/EmailTokenModel.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/controls/VeskEmailField.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Empty when no account is signed in; the callers then leave the own address out or match nothing
// with it.
QString ownEmail()
{
    const auto account = VeskAccountController::sharedController().account();
    return account ? account->email() : QString();
}
} // namespace

void VeskDropSecurityUsersViewController::awakeFromNib()
{
    m_emailField = new VeskEmailField(this);
    m_emailField->setAccessibleName(QStringLiteral("Classified Email Field"));
    m_emailField->setObjectName(QStringLiteral("Classified Email Field"));
    m_viewMembersButton = VeskButtonStyleHelper::defaultCellButton(QStringLiteral("View members"), this);
    VeskButtonStyleHelper::setVeskButtonWhiteBlueTextStyle(m_viewMembersButton);
    m_viewMembersButton->setObjectName(QStringLiteral("Specific People Checkbox"));
    auto* notifyRow = new QHBoxLayout();
    m_notifyCheckbox = new QCheckBox(this);
    m_notifyCheckbox->setObjectName(QStringLiteral("Notify Checkbox"));
    m_notifyLabel = new QLabel(QStringLiteral("Notify new people by e-mail"), this);
    m_notifyLabel->setObjectName(QStringLiteral("Notify Label"));
    notifyRow->addWidget(m_notifyCheckbox);
    notifyRow->addWidget(m_notifyLabel, 1);
    editorLayout()->addWidget(m_emailField);
    editorLayout()->addWidget(m_viewMembersButton);
    editorLayout()->addLayout(notifyRow);
    m_notifyLabel->hide();
    m_notifyCheckbox->hide();
    m_notifyCheckbox->setEnabled(false);
    m_viewMembersButton->hide();
    m_emailField->hide();

    connect(m_viewMembersButton, &QPushButton::clicked, this, [this] { viewMembersButtonClicked(); });
    // The delegate is set only after the checkbox, label and button exist, because
    // emailFieldDidChange uses them.
    m_emailField->setControllerDelegate(this);
    const QString own = ownEmail();
    if (!own.isEmpty())
        m_emailField->setNotRemovableTokens({own});
    m_emailField->setEmails(shownUsers());
    calculateClassifiedBoxHeight();
}

// The own address leads, and repeats are dropped without regard to case. With own address A and a
// stored list of B, a, b, the result is A, B.
QStringList VeskDropSecurityUsersViewController::shownUsers() const
{
    QStringList users;
    const QString own = ownEmail();
    if (!own.isEmpty())
        users << own;
    const auto listed = security() ? security()->users() : std::nullopt;
    for (const QString& user : listed.value_or(QStringList()))
        if (!users.contains(user, Qt::CaseInsensitive))
            users << user;
    return users;
}

// The width is fixed before the size hint is read, so a hint that depends on the width sees the
// new one. A row 420 wide gives a field of 380; one 220 wide would give 180 and is raised to 200.
// The height stays between 26 and 100.
void VeskDropSecurityUsersViewController::calculateEmailFieldSize()
{
    m_emailField->setFixedWidth(std::max(200, width() - 40));
    m_emailFieldHeight = std::clamp(m_emailField->sizeHint().height(), 26, 100);
    m_emailField->setFixedHeight(m_emailFieldHeight);
}

void VeskDropSecurityUsersViewController::calculateClassifiedBoxHeight()
{
    const bool on = optionRadioButton()->isChecked();
    m_emailField->setVisible(on);
    m_notifyCheckbox->setVisible(on);
    m_notifyLabel->setVisible(on);
    if (on) {
        calculateEmailFieldSize();
        setBoxHeight((m_emailFieldHeight - 26) + 60 + (m_viewMembersButton->isVisible() ? 30 : 0) + 26);
    } else {
        setBoxHeight(CollapsedHeight);
    }
}

// Only state 1 shows the members button, so asking for the members (state 2) removes it. The
// height is worked out afterwards because it depends on the button.
void VeskDropSecurityUsersViewController::updateUsersBox(int state)
{
    m_usersState = state;
    if (state == 1) {
        m_viewMembersButton->show();
    } else {
        m_viewMembersButton->hide();
    }
    calculateClassifiedBoxHeight();
}

// The base call comes first because the radio button is read right after it. The field must be
// filled before the addresses are counted and before the notify choice is worked out.
void VeskDropSecurityUsersViewController::setOptionEnabled(bool enabled)
{
    VeskDropSecurityOptionViewController::setOptionEnabled(enabled);
    if (optionRadioButton()->isChecked())
        m_emailField->setEmails(shownUsers());
    else
        m_emailField->setEmails({});
    updateUsersBox(enabled && m_emailField->getEmails(true).size() >= 2 ? 1 : 0);
    prepareNotifyOption();
}

void VeskDropSecurityUsersViewController::radioButtonClicked()
{
    if (!isDisabled() && delegate())
        delegate()->itemControllerDidChangeRadiobutton(this, true);
}

void VeskDropSecurityUsersViewController::prepareNotifyOption()
{
    const bool fresh = hasNewEmail();
    m_notifyCheckbox->setEnabled(fresh);
    // Clearing the tick keeps "notify" from being sent as true once the new address has been taken
    // out again.
    if (!fresh)
        m_notifyCheckbox->setChecked(false);
}

// The own address never counts as new, even if the stored list lacks it. With own address A and B
// stored, a field of A, b gives false, and adding C gives true.
bool VeskDropSecurityUsersViewController::hasNewEmail() const
{
    const QStringList known = security() && security()->users() ? *security()->users() : QStringList();
    const QString own = ownEmail();
    for (const QString& email : m_emailField->getEmails(true))
        if (!known.contains(email, Qt::CaseInsensitive) && email.compare(own, Qt::CaseInsensitive) != 0)
            return true;
    return false;
}

void VeskDropSecurityUsersViewController::emailValidationFailed(const QStringList& entries)
{
    // Only the first bad entry is named, so the message stays one line however many failed.
    if (delegate() && !entries.isEmpty())
        delegate()->itemControllerDidSendError(
            this, QStringLiteral("Email %1 should look like an email address").arg(entries.first()));
    // The choice stays off until the next change of the field or of the selection runs
    // prepareNotifyOption.
    m_notifyCheckbox->setEnabled(false);
}

void VeskDropSecurityUsersViewController::clearValidation()
{
    if (delegate())
        delegate()->itemControllerDidClearError();
}

void VeskDropSecurityUsersViewController::emailFieldDidChange(VeskEmailField*)
{
    calculateClassifiedBoxHeight();
    prepareNotifyOption();
}

std::optional<QVariantMap> VeskDropSecurityUsersViewController::getOptionValues()
{
    return QVariantMap{{QStringLiteral("specific_users"), m_emailField->getEmails(true)},
                       {QStringLiteral("notify"), m_notifyCheckbox->isChecked()}};
}

bool VeskDropSecurityUsersViewController::isOptionValid()
{
    // The entries are joined and trimmed, so a field holding nothing but spaces counts as empty.
    if (m_emailField->objectValue().join(QString()).trimmed().isEmpty()) {
        if (delegate())
            delegate()->itemControllerDidSendError(this, QStringLiteral("Email field is empty"));
        return false;
    }
    return true;
}
