#pragma once

#include "dropsui/security/VeskDropSecurityOptionViewController.h"
#include "foundation/ui/controls/VeskEmailFieldDelegate.h"

class QCheckBox;
class QLabel;
class QPushButton;
class VeskEmailField;

// The specific-people row: an e-mail token field (the signed-in user's own
// address first, not removable), "View members" when the list is folded and
// a notify choice that is offered only for an address not yet in the list.
//
// usersState: 0 list shown, 1 two or more addresses (the members button is
// offered), 2 the user asked to see the members.
class VeskDropSecurityUsersViewController : public VeskDropSecurityOptionViewController,
                                            public VeskEmailFieldDelegate
{
    Q_OBJECT

public:
    using VeskDropSecurityOptionViewController::VeskDropSecurityOptionViewController;

    void setOptionEnabled(bool enabled) override;
    void radioButtonClicked() override;
    std::optional<QVariantMap> getOptionValues() override;
    bool isOptionValid() override;

    void calculateClassifiedBoxHeight();
    void calculateEmailFieldSize();
    void updateUsersBox(int state);
    void viewMembersButtonClicked() { updateUsersBox(2); }
    void prepareNotifyOption();
    bool hasNewEmail() const;

    // VeskEmailFieldDelegate
    void emailValidationFailed(const QStringList& entries) override;
    void clearValidation() override;
    void emailFieldDidChange(VeskEmailField* field) override;

    int usersState() const { return m_usersState; }
    VeskEmailField* classifiedEmailField() const { return m_emailField; }
    QCheckBox* notifyCheckbox() const { return m_notifyCheckbox; }
    QPushButton* viewMembersButton() const { return m_viewMembersButton; }

protected:
    void awakeFromNib() override;

private:
    QStringList shownUsers() const;

    VeskEmailField* m_emailField = nullptr;
    QPushButton* m_viewMembersButton = nullptr;
    QCheckBox* m_notifyCheckbox = nullptr;
    QLabel* m_notifyLabel = nullptr;
    int m_emailFieldHeight = 26;
    int m_usersState = 0;
};
