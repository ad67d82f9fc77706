/*
 * Builds the password editor of a security row and keeps its two entry fields in step. The fields
 * hold the same password in turn: whichever is on show is the source, and updateTextFieldData
 * copies it to the other before a value is read, checked, copied or shown the other way. Choosing
 * the row runs setOptionEnabled, which picks a state for updatePasswordBox to lay out. Saving goes
 * through the delegate, which later asks for getOptionValues and isOptionValid.
 */
#include "dropsui/security/VeskDropSecurityPasswordViewController.h"

#include "dropsui/security/SecurePasswordGenerator.h"
#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"
#include "foundation/ui/controls/VeskCustomizableButton.h"
#include "foundation/ui/style/AssetColors.h"
#include "notifications/VeskNotification.h"
#include "platform/desktop/Pasteboard.h"
#include "service/VeskAccountController.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

void VeskDropSecurityPasswordViewController::awakeFromNib()
{
    m_passwordBackView = new QWidget(this);
    m_passwordBackView->setObjectName(QStringLiteral("passwordBackView"));
    // The object name in the selector keeps the border and background off the child widgets, and
    // HexArgb keeps the alpha of the colour in the style text.
    m_passwordBackView->setStyleSheet(
        QStringLiteral(
            "#passwordBackView { border: 1px solid palette(mid); border-radius: 8px; background: %1; }")
            .arg(AssetColors::colorNamed(QStringLiteral("PasswordBack")).name(QColor::HexArgb)));
    auto* box = new QVBoxLayout(m_passwordBackView);
    box->setContentsMargins(8, 8, 8, 8);

    m_textfieldBackView = new QWidget(m_passwordBackView);
    auto* fields = new QHBoxLayout(m_textfieldBackView);
    fields->setContentsMargins(0, 0, 0, 0);
    m_passwordField = new QLineEdit(m_textfieldBackView);
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setAccessibleName(QStringLiteral("Password"));
    m_passwordFieldVisible = new QLineEdit(m_textfieldBackView);
    m_passwordFieldVisible->setAccessibleName(QStringLiteral("Password shown"));
    m_passwordFieldVisible->hide();
    m_eyeButton = new QPushButton(QStringLiteral("Show"), m_textfieldBackView);
    fields->addWidget(m_passwordField, 1);
    fields->addWidget(m_passwordFieldVisible, 1);
    fields->addWidget(m_eyeButton);
    box->addWidget(m_textfieldBackView);

    auto* actions = new QHBoxLayout();
    m_suggestButton = new QPushButton(QStringLiteral("Suggest password"), m_passwordBackView);
    m_copyButton = new QPushButton(QStringLiteral("Copy"), m_passwordBackView);
    actions->addWidget(m_suggestButton);
    actions->addWidget(m_copyButton);
    actions->addStretch(1);
    box->addLayout(actions);
    m_passwordChangeButton = new VeskCustomizableButton(m_passwordBackView);
    m_passwordChangeButton->setText(QStringLiteral("Set password"));
    box->addWidget(m_passwordChangeButton);
    editorLayout()->addWidget(m_passwordBackView);

    // A value set before the widgets existed could not reach the field in setValue, so it is
    // picked up here.
    if (value())
        m_passwordField->setText(*value());

    connect(m_eyeButton, &QPushButton::clicked, this, [this] { eyeButtonClicked(); });
    connect(m_suggestButton, &QPushButton::clicked, this, [this] { suggestPasswordClicked(); });
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copyToClipboardClicked(); });
    connect(m_passwordChangeButton, &QAbstractButton::clicked, this,
            [this] { passwordChangeButtonClicked(); });
    // The row starts collapsed until setOptionEnabled says otherwise. This needs the fields, the
    // button and the back view to exist already.
    updatePasswordBox(2);
}

// The null check allows a call before awakeFromNib has built the field. An absent value leaves the
// typed text as it is.
void VeskDropSecurityPasswordViewController::setValue(const std::optional<QString>& value)
{
    VeskDropSecurityOptionViewController::setValue(value);
    if (m_passwordField && value)
        m_passwordField->setText(*value);
}

// Both open states show the masked field and hide the plain one, so opening the row masks the
// password again. Any state other than 1 or 2 is treated as the entry of a new password.
void VeskDropSecurityPasswordViewController::updatePasswordBox(int state)
{
    m_passwordState = state;
    m_passwordField->hide();
    switch (state) {
    case 2:
        m_passwordFieldVisible->hide();
        m_passwordBackView->hide();
        setBoxHeight(CollapsedHeight);
        break;
    case 1:
        m_passwordBackView->show();
        m_passwordChangeButton->setEnabled(true);
        m_passwordField->show();
        m_passwordFieldVisible->hide();
        setBoxHeight(ExpandedHeight);
        break;
    default:
        m_passwordBackView->show();
        m_passwordChangeButton->setEnabled(true);
        m_passwordField->show();
        m_passwordFieldVisible->hide();
        setBoxHeight(ExpandedHeight);
        // An empty value is passed over so that it does not wipe text already in the field.
        if (value() && !value()->isEmpty())
            m_passwordField->setText(*value());
        m_passwordField->setFocus(Qt::OtherFocusReason);
        break;
    }
}

// The option compared here is the one in the settings, which a click on a radio button does not
// change. Choosing this row while "pw" is in force gives state 1; with "un" in force, or no
// option, it gives state 0 and the field takes the focus.
void VeskDropSecurityPasswordViewController::setOptionEnabled(bool enabled)
{
    VeskDropSecurityOptionViewController::setOptionEnabled(enabled);
    const bool pro = VeskAccountController::isProAccount();
    optionRadioButton()->setChecked(pro && enabled);
    setDisabledFlag(!pro);
    // The radio button stays clickable on a free plan too; it is the disabled flag that makes
    // radioButtonClicked ignore the click.
    optionRadioButton()->setEnabled(true);
    const auto current = security() ? security()->currentOption() : std::nullopt;
    if (enabled)
        updatePasswordBox(current == QStringLiteral("pw") ? 1 : 0);
    else
        updatePasswordBox(2);
}

void VeskDropSecurityPasswordViewController::radioButtonClicked()
{
    if (!isDisabled() && delegate())
        delegate()->itemControllerDidChangeRadiobutton(this, true);
}

// The direction depends on which field is hidden, so call this before changing the visibility of
// either. isHidden reflects an explicit hide and not whether the window is on screen.
void VeskDropSecurityPasswordViewController::updateTextFieldData()
{
    if (m_passwordField->isHidden())
        m_passwordField->setText(m_passwordFieldVisible->text());
    else
        m_passwordFieldVisible->setText(m_passwordField->text());
}

// The text is copied across first, because the field about to appear must already hold what was
// typed in the other.
void VeskDropSecurityPasswordViewController::eyeButtonClicked()
{
    updateTextFieldData();
    const bool showPlain = m_passwordFieldVisible->isHidden();
    m_passwordFieldVisible->setVisible(showPlain);
    m_passwordField->setVisible(!showPlain);
    m_eyeButton->setText(showPlain ? QStringLiteral("Hide") : QStringLiteral("Show"));
}

// The delegate reads the password back through getOptionValues; no text is passed along here.
void VeskDropSecurityPasswordViewController::passwordChangeButtonClicked()
{
    updateTextFieldData();
    if (delegate())
        delegate()->setPasswordClicked();
}

// Puts the new password in both fields and forces the masked look, so that the eyeButtonClicked
// call at the end flips to plain text and the user can read the suggestion. Without the forced
// look, a field already shown plain would be masked instead.
void VeskDropSecurityPasswordViewController::suggestPasswordClicked()
{
    const QString password = generateSecurePasswordWithLength(SuggestedLength);
    m_passwordField->clear();
    m_passwordField->setText(password);
    m_passwordFieldVisible->setText(password);
    m_passwordField->show();
    m_passwordFieldVisible->hide();
    eyeButtonClicked();
}

void VeskDropSecurityPasswordViewController::copyToClipboardClicked()
{
    updateTextFieldData();
    const QString password = m_passwordField->text();
    // With nothing to copy, the clipboard keeps its contents and no notification appears.
    if (password.isEmpty())
        return;
    Pasteboard* pasteboard = Pasteboard::general();
    pasteboard->clearContents();
    pasteboard->writeText(password);
    VeskNotification::notifyWithTitle(QStringLiteral("Copied"),
                                      QStringLiteral("Password copied to clipboard"));
}

// A failed generation comes back as an empty string, which suggestPasswordClicked then puts in
// both fields.
QString VeskDropSecurityPasswordViewController::generateSecurePasswordWithLength(int count)
{
    return SecurePasswordGenerator::generate(count).value_or(QString());
}

// The "password" key is present even when the text is empty; the window controller looks for that
// key to decide how to compare the values.
std::optional<QVariantMap> VeskDropSecurityPasswordViewController::getOptionValues()
{
    updateTextFieldData();
    return QVariantMap{{QStringLiteral("password"), m_passwordField->text()}};
}

bool VeskDropSecurityPasswordViewController::isOptionValid()
{
    updateTextFieldData();
    // An empty password is an error only while the row is open; in state 2 the row is not chosen
    // and passes.
    if (m_passwordField->text().isEmpty() && m_passwordState != 2) {
        if (delegate())
            delegate()->itemControllerDidSendError(this, QStringLiteral("Password is empty"));
        return false;
    }
    return true;
}
