#pragma once

#include "settings/VeskPreferencesPane.h"

#include <QUrl>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class VeskProFeature;

// The Screenshots pane: the selection overlay, what follows a capture and how
// long its thumbnail stays, naming drops after the captured window and
// full-resolution uploads (both paid), and automatic upload of the
// screenshots saved into a chosen folder.
class KivraScreenShotsPreferencesViewController : public VeskPreferencesPane
{
    Q_OBJECT
public:
    static constexpr int FullResolutionFeature = 7;
    static constexpr int NamingFeature = 0;

    explicit KivraScreenShotsPreferencesViewController(QWidget* parent = nullptr);

    QString viewIdentifier() const override { return QStringLiteral("screenshots"); }
    QString toolbarItemLabel() const override { return tr("Screenshots"); }
    QString toolbarItemImageName() const override { return QStringLiteral("preferences-screenshots"); }
    void viewWillAppear() override;

    QCheckBox* overlayCheckbox() const { return m_overlay; }
    QComboBox* capturePanel() const { return m_capturePanel; }
    QComboBox* previewTimesButton() const { return m_previewTimes; }
    QLabel* previewTimesLabel() const { return m_previewTimesLabel; }
    VeskProFeature* autoNameCheckBox() const { return m_autoName; }
    VeskProFeature* fullResolutionImages() const { return m_fullResolution; }
    QCheckBox* autouploadCheckbox() const { return m_autoupload; }
    QPushButton* screenshotsPath() const { return m_screenshotsPath; }

    void overlayStatusToggled(bool on);
    void capturePannelChanged(int index);
    void toggleFullResolution(bool on);
    void toggleAutomaticallyNameScreenshots(bool on);
    void toggleAutoupload(bool on);
    // Asks for the folder; a chosen one is stored, shown and watched.
    void updateScreenshotsLocation();
    void updateAutouploadAvailabilityForURL(const QUrl& folder);

private:
    void showFolder(const QUrl& folder);
    void updatePreviewControls();

    QCheckBox* m_overlay;
    QComboBox* m_capturePanel;
    QComboBox* m_previewTimes;
    QLabel* m_previewTimesLabel;
    VeskProFeature* m_autoName;
    VeskProFeature* m_fullResolution;
    QCheckBox* m_autoupload;
    QPushButton* m_screenshotsPath;
};
