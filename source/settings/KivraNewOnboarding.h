#pragma once

#include "settings/PermissionItem.h"

#include <QList>
#include <QWidget>

class PermissionRow;
class QLabel;
class QPushButton;
class QToolButton;

// The onboarding screen: the permissions Kivra needs in two groups, those
// required to continue and those that can be granted later, each row able to
// ask for its permission. The states are read again when the screen shows and
// whenever Kivra becomes active ("KivraDidGainFocusNotification").
// "Continue" is enabled only while every required permission is held; the
// close button finishes in any case. Finishing shows the main window, records
// the signed-in account's e-mail as having seen the onboarding, and asks for
// the screen to be dismissed. 800 x 600.
class KivraNewOnboarding : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 800;
    static constexpr int CloseSymbolSide = 24;
    static constexpr int Height = 600;
    static constexpr int ImageWidth = 370;
    static constexpr int DefaultImageHeight = 280;
    static constexpr qreal DimmedOpacity = 0.4;
    static inline const QString FocusNotification = QStringLiteral("KivraDidGainFocusNotification");

    // A first start (no one has finished the onboarding here and the
    // permissions were never reset) is greeted with these texts instead of
    // the request to accept the permissions again.
    static inline const QString FirstStartHeading = QStringLiteral("Welcome to Kivra!");
    static inline const QString FirstStartSubheading = QStringLiteral("Kivra needs a few permissions");
    static inline const QString FirstStartExplanation =
        QStringLiteral("Grant the permissions below so that Kivra can record your screen, camera and voice.");
    static bool isFirstStart();

    explicit KivraNewOnboarding(QWidget* parent = nullptr);
    ~KivraNewOnboarding() override;

    const QList<PermissionItem>& permissions() const { return m_permissions; }
    // Every permission that may not wait is held (also when none is required).
    bool allRequiredGranted() const;

    void refreshPermissions();
    // A row's button: a refused permission opens its settings, any other is
    // requested; then the permission is watched for a while.
    void grantPermission(int index);
    // The continue and close buttons.
    void finishOnboarding();

    // The rows of a group, in list order.
    QList<PermissionRow*> rows(bool canBeLater) const;
    QPushButton* continueButton() const { return m_continueButton; }
    qreal continueOpacity() const;
    QToolButton* closeButton() const { return m_closeButton; }
    QLabel* onboardingImage() const { return m_image; }
    QLabel* heading() const { return m_heading; }
    QLabel* description() const { return m_description; }

Q_SIGNALS:
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeLeftColumn();
    QWidget* makeRightColumn();
    void setItem(int index, const PermissionItem& item);
    void showTexts();
    void showContinueState();

    QList<PermissionItem> m_permissions;
    QList<PermissionRow*> m_rows;
    QPushButton* m_continueButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_subheading = nullptr;
    QLabel* m_description = nullptr;
};
