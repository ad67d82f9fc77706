#pragma once

#include "settings/VeskPreferencesPane.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The General pane: what is copied after an upload (paid choices offer the
// upgrade to free accounts), the upload sound, in-app notifications, launch at
// login, the taskbar entry, meeting detection and the version text.
class VeskGeneralPreferencesViewController : public VeskPreferencesPane
{
    Q_OBJECT
public:
    // Copy choices: item index n is copy type n; tags mark the paid ones.
    static constexpr int ContentTag = 1;
    static constexpr int DirectLinkTag = 98;
    static inline const QString UpgradeTitle = QStringLiteral("Copying content & direct links");
    static inline const QString DefaultSound = QStringLiteral("Default");
    static constexpr int DockRestoreDelayMs = 100;
    static constexpr int MeetingRestartDelayMs = 2000;

    struct Hooks
    {
        // Stores the setting, adds or removes the autostart entry and reports
        // it (the shell's launch-at-login helper).
        std::function<void(bool enabled, const QString& source)> setLaunchAtLoginEnabled;
        // Plays a sound file; paplay by default.
        std::function<void(const QString& file)> playSound;
    };
    static Hooks& hooks();

    explicit VeskGeneralPreferencesViewController(QWidget* parent = nullptr);

    QString viewIdentifier() const override { return QStringLiteral("general"); }
    QString toolbarItemLabel() const override { return tr("General"); }
    QString toolbarItemImageName() const override { return QStringLiteral("preferences-general"); }
    void viewWillAppear() override;
    // The launch-at-login box from the setting (Settings opened again).
    void refresh();

    QComboBox* contentCopyOptions() const { return m_contentCopyOptions; }
    QComboBox* sounds() const { return m_sounds; }
    QCheckBox* inAppNotifications() const { return m_inAppNotifications; }
    QCheckBox* launchAtLogin() const { return m_launchAtLogin; }
    QCheckBox* showIconInDockButton() const { return m_showIconInDockButton; }
    QCheckBox* autoDetectedMeetings() const { return m_autoDetectedMeetings; }
    QPushButton* versionButton() const { return m_versionButton; }

    void toggleCopyLinkType(int index);
    void updateSoundName(int index);
    void toggleVersionInfo();
    // Badge titles and enabling of the copy choices by the plan.
    void validateCopyOptions();

private:
    void showVersionInfo();
    void showExtendedVersionInfo();
    void restorePreferencesWindow();

    QComboBox* m_contentCopyOptions;
    QComboBox* m_sounds;
    QCheckBox* m_inAppNotifications;
    QCheckBox* m_launchAtLogin;
    QCheckBox* m_showIconInDockButton;
    QCheckBox* m_autoDetectedMeetings;
    QLabel* m_toTheClipboardLabel;
    QPushButton* m_versionButton;
    bool m_versionExtendedInfoVisible = false;
};
