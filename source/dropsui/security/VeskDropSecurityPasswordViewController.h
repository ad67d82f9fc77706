#pragma once

#include "dropsui/security/VeskDropSecurityOptionViewController.h"

class QLineEdit;
class QPushButton;
class VeskCustomizableButton;

// The password row: a hidden-entry field beside a plain one (the eye button
// swaps them), "Set password", a suggestion of 12 random characters and a
// copy to the clipboard. The value sent is the hidden-entry field's text.
//
// passwordState: 2 while the option is not chosen (collapsed), 1 when the
// item already has a password, 0 when a new one is to be entered.
class VeskDropSecurityPasswordViewController : public VeskDropSecurityOptionViewController
{
    Q_OBJECT

public:
    static constexpr int ExpandedHeight = 152;
    static constexpr int SuggestedLength = 12;

    using VeskDropSecurityOptionViewController::VeskDropSecurityOptionViewController;

    // Also puts a preset password into the hidden-entry field.
    void setValue(const std::optional<QString>& value) override;
    void setOptionEnabled(bool enabled) override;
    void radioButtonClicked() override;
    std::optional<QVariantMap> getOptionValues() override;
    bool isOptionValid() override;

    void updatePasswordBox(int state);
    void updateTextFieldData();
    void eyeButtonClicked();
    void passwordChangeButtonClicked();
    void suggestPasswordClicked();
    void copyToClipboardClicked();
    static QString generateSecurePasswordWithLength(int count);

    int passwordState() const { return m_passwordState; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* passwordFieldVisible() const { return m_passwordFieldVisible; }
    VeskCustomizableButton* passwordChangeButton() const { return m_passwordChangeButton; }

protected:
    void awakeFromNib() override;

private:
    QWidget* m_passwordBackView = nullptr;
    QWidget* m_textfieldBackView = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_passwordFieldVisible = nullptr;
    VeskCustomizableButton* m_passwordChangeButton = nullptr;
    QPushButton* m_eyeButton = nullptr;
    QPushButton* m_suggestButton = nullptr;
    QPushButton* m_copyButton = nullptr;
    int m_passwordState = 2;
};
