#pragma once

#include "settings/PermissionItem.h"

#include <QWidget>

class QLabel;
class QPushButton;

// One permission of the onboarding screen: its icon, name and explanation,
// and at the end either the granted mark or a button to grant it ("enable",
// or the refused mark for a permission the user refused).
class PermissionRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IconSize = 34;
    static constexpr int GrantButtonWidth = 55;

    explicit PermissionRow(const PermissionItem& item, QWidget* parent = nullptr);

    const PermissionItem& item() const { return m_item; }
    // Shows the item's state.
    void setItem(const PermissionItem& item);

    // The picture at the end of the row: "OnboardingPermissionGranted",
    // "OnboardingPermissionNotGranted" or "enablePermission".
    QString statusImageName() const { return m_statusImage; }
    // The grant button; hidden while the permission is held.
    QPushButton* grantButton() const { return m_grantButton; }

Q_SIGNALS:
    void grantRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showState();

    PermissionItem m_item;
    QString m_statusImage;
    QLabel* m_grantedMark = nullptr;
    QPushButton* m_grantButton = nullptr;
};
