/*
 * Builds the screenshot preferences pane and keeps its controls in step with the stored
 * preferences. The constructor makes and connects the controls, viewWillAppear loads the stored
 * values into them, and the handlers store a change as soon as the user makes it. The handlers
 * hang on clicked and activated, which setChecked and setCurrentIndex do not emit, so loading
 * values never runs them. The two paid features check the account on each click, and automatic
 * upload goes through a folder prompt when its setup is not complete.
 */
#include "settings/KivraScreenShotsPreferencesViewController.h"

#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskProFeature.h"
#include "settings/VeskPreferencesValidator.h"
#include "upload/VeskUploadController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// List entries carry their stored value under this role, so rows can be reordered or retitled
// without changing what is saved.
constexpr int TagRole = Qt::UserRole + 1;
}

KivraScreenShotsPreferencesViewController::KivraScreenShotsPreferencesViewController(QWidget* parent)
    : VeskPreferencesPane(parent), m_overlay(new QCheckBox(tr("Show the selection overlay"), this)),
      m_capturePanel(new QComboBox(this)), m_previewTimes(new QComboBox(this)),
      m_previewTimesLabel(new QLabel(tr("Keep the thumbnail for"), this)),
      m_autoName(new VeskProFeature(tr("Name drops after the captured window"), this)),
      m_fullResolution(new VeskProFeature(tr("Upload images in full resolution"), this)),
      m_autoupload(new QCheckBox(tr("Upload new screenshots from this folder automatically"), this)),
      m_screenshotsPath(new QPushButton(tr("Choose folder…"), this))
{
    setObjectName(viewIdentifier());
    m_overlay->setObjectName(QStringLiteral("overlay"));
    m_capturePanel->setObjectName(QStringLiteral("capturePanel"));
    m_previewTimes->setObjectName(QStringLiteral("previewTimesButton"));
    m_autoName->setObjectName(QStringLiteral("autoNameCheckBox"));
    m_fullResolution->setObjectName(QStringLiteral("fullResolutionImages"));
    m_autoupload->setObjectName(QStringLiteral("autouploadCheckbox"));
    m_screenshotsPath->setObjectName(QStringLiteral("screenshotsPath"));
    // Only a checkable button reports its new state through clicked(bool); otherwise the handlers
    // would be given false each time.
    for (VeskProFeature* box : {m_autoName, m_fullResolution})
        box->setCheckable(true);
    m_autoName->setFeature(NamingFeature);
    m_fullResolution->setFeature(FullResolutionFeature);

    // The tags run against the row order: the first row stores 2 and the last stores 0.
    // updatePreviewControls tests for 2, so that tag must stay with the thumbnail entry.
    const QList<std::pair<QString, int>> panels{{tr("Show the capture thumbnail"), 2},
                                                {tr("Open in the annotation editor"), 1},
                                                {tr("Open the drop in the browser"), 0}};
    for (const auto& [title, tag] : panels) {
        m_capturePanel->addItem(title);
        m_capturePanel->setItemData(m_capturePanel->count() - 1, tag, TagRole);
    }
    // The stored value is a code, not a number of seconds: "15 seconds" is saved as 2.
    const QList<std::pair<QString, int>> times{{tr("5 seconds"), 0},
                                               {tr("10 seconds"), 1},
                                               {tr("15 seconds"), 2},
                                               {tr("30 seconds"), 3},
                                               {tr("Don't show"), 4}};
    for (const auto& [title, value] : times) {
        m_previewTimes->addItem(title);
        m_previewTimes->setItemData(m_previewTimes->count() - 1, value, TagRole);
    }

    auto* form = new QFormLayout;
    form->addRow(tr("After a capture"), m_capturePanel);
    form->addRow(m_previewTimesLabel, m_previewTimes);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_overlay);
    layout->addWidget(m_autoName);
    layout->addLayout(form);
    layout->addWidget(m_fullResolution);
    layout->addWidget(m_autoupload);
    layout->addWidget(m_screenshotsPath, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The preference is stored first, then the naming box follows the overlay's new state.
    connect(m_overlay, &QCheckBox::clicked, this, [this](bool on) {
        VeskPreferences::setShowScreenshotOverlay(on);
        overlayStatusToggled(on);
    });
    connect(m_capturePanel, &QComboBox::activated, this,
            &KivraScreenShotsPreferencesViewController::capturePannelChanged);
    connect(m_previewTimes, &QComboBox::activated, this, [this](int index) {
        UserDefaults::standard().setInteger(VeskPreferencesKeys::PreviewTime,
                                            m_previewTimes->itemData(index, TagRole).toInt());
    });
    connect(m_fullResolution, &QPushButton::clicked, this,
            &KivraScreenShotsPreferencesViewController::toggleFullResolution);
    connect(m_autoName, &QPushButton::clicked, this,
            &KivraScreenShotsPreferencesViewController::toggleAutomaticallyNameScreenshots);
    connect(m_autoupload, &QCheckBox::clicked, this,
            &KivraScreenShotsPreferencesViewController::toggleAutoupload);
    connect(m_screenshotsPath, &QPushButton::clicked, this,
            &KivraScreenShotsPreferencesViewController::updateScreenshotsLocation);

    // Naming needs the overlay, which finds the window under the pointer.
    if (!VeskPreferences::showScreenshotOverlay()) {
        m_autoName->setEnabled(false);
        m_autoName->setChecked(false);
    }
}

void KivraScreenShotsPreferencesViewController::viewWillAppear()
{
    const bool paid = VeskAccountController::isProAccount();
    const QUrl folder = VeskPreferences::screenshotsURL();
    // With no folder stored, the button keeps its "Choose folder…" text.
    if (!folder.isEmpty())
        showFolder(folder);
    m_autoupload->setChecked(VeskPreferences::shouldAutouploadScreenshots());
    updateAutouploadAvailabilityForURL(folder);

    // A free account keeps no paid setting switched on.
    if (!paid && VeskPreferences::uploadFullResolutionImages())
        VeskPreferences::setUploadFullResolutionImages(false);
    // Read after the reset above, so a free account sees the box off even if the preference was on
    // before.
    m_fullResolution->setChecked(VeskPreferences::uploadFullResolutionImages());
    m_fullResolution->toggleProIcon();
    m_autoName->setChecked(VeskPreferences::shouldNameDropsUsingWindowTitles());
    m_autoName->toggleProIcon();

    m_overlay->setChecked(VeskPreferences::showScreenshotOverlay());
    // Must follow the loading of the naming box: with the overlay off, it clears and disables that
    // box whatever was stored.
    overlayStatusToggled(m_overlay->isChecked());
    // Looks up the row by stored value, not by position: a stored 0 selects row 2. findData gives
    // -1 for an unknown value, and the first row is shown then.
    const int panel = m_capturePanel->findData(VeskPreferences::screenshotAction(), TagRole);
    m_capturePanel->setCurrentIndex(panel >= 0 ? panel : 0);
    const int time = m_previewTimes->findData(VeskPreferences::getPreviewTime(), TagRole);
    m_previewTimes->setCurrentIndex(time >= 0 ? time : 0);
    updatePreviewControls();
}

// Changes only the naming box; the stored naming preference is left alone.
void KivraScreenShotsPreferencesViewController::overlayStatusToggled(bool on)
{
    m_autoName->setEnabled(on);
    if (!on)
        m_autoName->setChecked(false);
}

void KivraScreenShotsPreferencesViewController::capturePannelChanged(int index)
{
    // Stored before updatePreviewControls runs, because that method reads the preference and not
    // the list.
    VeskPreferences::setScreenshotAction(m_capturePanel->itemData(index, TagRole).toInt());
    track(QStringLiteral("post_capture_preference_changed"),
          {{QStringLiteral("optionSelected"), m_capturePanel->itemText(index)}}, QString());
    updatePreviewControls();
}

void KivraScreenShotsPreferencesViewController::updatePreviewControls()
{
    // A thumbnail time matters only when a capture shows the thumbnail (2); for the other actions
    // the list and its label are greyed together.
    const bool adjustable = VeskPreferences::screenshotAction() == 2;
    m_previewTimes->setEnabled(adjustable);
    m_previewTimesLabel->setEnabled(adjustable);
}

void KivraScreenShotsPreferencesViewController::toggleFullResolution(bool on)
{
    if (VeskAccountController::isProAccount()) {
        VeskPreferences::setUploadFullResolutionImages(on);
        return;
    }
    upgradeClicked(m_fullResolution->text().trimmed(), FullResolutionFeature);
    // The click has already changed the box, so it is put back by hand. setChecked does not emit
    // clicked, so this handler is not entered again.
    m_fullResolution->setChecked(false);
    VeskPreferences::setUploadFullResolutionImages(false);
}

void KivraScreenShotsPreferencesViewController::toggleAutomaticallyNameScreenshots(bool on)
{
    // The account is asked at the click, so an upgrade or downgrade since the pane appeared counts
    // at once. On a free account the click leads to the upgrade offer and the setting is stored as
    // off.
    if (VeskAccountController::isProAccount()) {
        VeskPreferences::setShouldNameDropsUsingWindowTitles(on);
        return;
    }
    upgradeClicked(m_autoName->text().trimmed(), NamingFeature);
    VeskPreferences::setShouldNameDropsUsingWindowTitles(false);
    m_autoName->setChecked(false);
}

void KivraScreenShotsPreferencesViewController::toggleAutoupload(bool on)
{
    if (!on) {
        VeskUploadController::sharedController().disableAutouploadingScreenshots(EventSource);
        return;
    }
    // Uploading starts directly only with a stored folder and a valid configuration. If either is
    // lacking, the user is asked for a folder, and that answer settles both the box and the
    // upload.
    if (!VeskPreferences::screenshotsURL().isEmpty() &&
        VeskPreferencesValidator::sharedInstance().isValidAutoUploadConfiguration())
        VeskUploadController::sharedController().enableAutouploadingScreenshots(EventSource);
    else
        updateScreenshotsLocation();
}

// Asks for a folder and finishes in the callback, which may come after the pane is gone. It serves
// both the folder button and toggleAutoupload, so picking a folder with the button also switches
// automatic upload on.
void KivraScreenShotsPreferencesViewController::updateScreenshotsLocation()
{
    QPointer<KivraScreenShotsPreferencesViewController> self(this);
    VeskUploadController::sharedController().promptForAccessWithWindow(window(), QUrl(), [self](QUrl folder) {
        if (!self)
            return;
        if (!folder.isEmpty() && !QFileInfo(folder.toLocalFile()).isDir()) {
            Log::info(QStringLiteral("[prefs] the chosen screenshots location is not a folder: %1")
                          .arg(folder.toLocalFile()));
            // A path that is not a folder is treated as no choice, so one branch below handles
            // both cases.
            folder = QUrl();
        }
        if (folder.isEmpty()) {
            // Without a folder, automatic upload is switched off even if it was on before; the
            // folder stored earlier is kept.
            self->m_autoupload->setChecked(false);
            VeskUploadController::sharedController().disableAutouploadingScreenshots(EventSource);
            self->updateAutouploadAvailabilityForURL(VeskPreferences::screenshotsURL());
            return;
        }
        // The folder is stored before uploading is enabled, so code that reads the preference from
        // then on gets the new one.
        VeskPreferences::setScreenshotsURL(folder);
        self->showFolder(folder);
        self->updateAutouploadAvailabilityForURL(folder);
        self->m_autoupload->setChecked(true);
        // Setting the box in code does not run toggleAutoupload, so uploading has to be enabled
        // explicitly.
        VeskUploadController::sharedController().enableAutouploadingScreenshots(EventSource);
    });
}

void KivraScreenShotsPreferencesViewController::updateAutouploadAvailabilityForURL(const QUrl& folder)
{
    Q_UNUSED(folder); // the check box depends on the folder only in the store edition
    m_autoupload->setEnabled(true);
}

void KivraScreenShotsPreferencesViewController::showFolder(const QUrl& folder)
{
    // The button shows just the last part of the path, so /Pictures/Shots appears as "Shots", with
    // the icon the system gives that folder.
    const QFileInfo info(folder.toLocalFile());
    m_screenshotsPath->setText(info.fileName());
    m_screenshotsPath->setIcon(QFileIconProvider().icon(info));
}
