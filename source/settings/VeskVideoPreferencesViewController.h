/*
 * Declares the pane that edits the recording preferences. The base class calls viewWillAppear when
 * the pane is shown, which loads the controls; the public handlers then run on user actions and
 * write the preferences. The pane keeps no copy of the settings, only pointers to its controls,
 * which Qt's parent ownership deletes together with it.
 */
#pragma once

#include "settings/VeskPreferencesPane.h"

#include <QUrl>

class QCheckBox;
class QComboBox;
class QPushButton;
class QWidget;
class VeskProFeature;

// The Recording pane: video quality (1080p and 4K are paid), GIF quality, the
// camera bubble, the timer in the tray, system audio, recording Kivra's own
// windows, live upload and the automatic saving of drops into a folder (paid).
class VeskVideoPreferencesViewController : public VeskPreferencesPane
{
    Q_OBJECT
public:
    // These numbers tell the upgrade offer which feature it is about. They are separate from the
    // quality tags in the menu: 1080p has tag 0 but feature 4.
    static constexpr int Quality1080pFeature = 4;
    static constexpr int Quality4KFeature = 5;
    static constexpr int AutosaveFeature = 6;
    static inline const QString QualityUpgradeTitle = QStringLiteral("Video recording quality (1080p, 4k)");

    explicit VeskVideoPreferencesViewController(QWidget* parent = nullptr);

    QString viewIdentifier() const override { return QStringLiteral("video_preferences"); }
    QString toolbarItemLabel() const override { return tr("Recording"); }
    QString toolbarItemImageName() const override { return QStringLiteral("preferences-video"); }
    void viewWillAppear() override;

    QComboBox* recordVideoQuality() const { return m_videoQuality; }
    QComboBox* gifQuality() const { return m_gifQuality; }
    VeskProFeature* autosaveDropsCheckbox() const { return m_autosave; }
    QPushButton* autosaveDropsPath() const { return m_autosavePath; }
    QCheckBox* showWebcam() const { return m_showWebcam; }
    QCheckBox* timerInMenubar() const { return m_timer; }
    QCheckBox* systemAudioCheckbox() const { return m_systemAudio; }
    QWidget* systemAudioRow() const { return m_systemAudioRow; }
    QCheckBox* hlsUploadsCheckbox() const { return m_hls; }
    QCheckBox* recordKivraWindowsCheckbox() const { return m_recordKivraWindows; }

    // Takes the menu position, not the stored value; the handler looks up the tag itself.
    void videoRecordingQualityChanged(int index);
    void recordingQualityChanged(int index);
    void toggleAutosaveDrops(bool on);
    void updateAutosaveLocation();
    void updateQualityOptionStates();

private:
    void showFolder(const QUrl& folder);

    QComboBox* m_videoQuality;
    QComboBox* m_gifQuality;
    VeskProFeature* m_autosave;
    QPushButton* m_autosavePath;
    QCheckBox* m_showWebcam;
    QCheckBox* m_timer;
    // Has to stay declared before m_systemAudio: members are initialised in this order, and the
    // checkbox is created with this row as its parent.
    QWidget* m_systemAudioRow;
    QCheckBox* m_systemAudio;
    QCheckBox* m_hls;
    QCheckBox* m_recordKivraWindows;
};
