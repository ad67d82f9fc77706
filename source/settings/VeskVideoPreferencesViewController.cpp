/*
 * Builds the Recording pane and carries its choices to and from the preferences. viewWillAppear
 * loads the stored values into the controls, and each user action writes its own preference at
 * once, so there is no separate save step. Menu entries carry a tag, the stored value, and a plain
 * title, from which the shown text and the analytics word are made. Paid choices are checked
 * against the account at the moment of use: a free account gets the upgrade offer and the control
 * is put back.
 */
#include "settings/VeskVideoPreferencesViewController.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/SupportURLConstants.h"
#include "foundation/VeskPreferences.h"
#include "service/VeskAccountController.h"
#include "service/ui/VeskProFeature.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Holds the stored preference value of an entry. It is not the role that findData searches by
// default, so every lookup has to name it.
constexpr int TagRole = Qt::UserRole + 1;
// Keeps the title without the PRO mark, so the shown text can be rebuilt from it at any time; as
// the accessible text it is also what assistive tools are given.
constexpr int PlainTitleRole = Qt::AccessibleTextRole;
constexpr int Quality720p = 1;

// The first word of an item's title, in lower case: what analytics gets.
QString qualityWord(const QComboBox* menu, int index)
{
    // For example "4K Ultra HD" gives "4k" and "High (12 fps)" gives "high". The words are the
    // same for free and paid accounts because the mark is not part of the plain title.
    return menu->itemData(index, PlainTitleRole).toString().section(QLatin1Char(' '), 0, 0).toLower();
}

void addItem(QComboBox* menu, const QString& title, int tag)
{
    menu->addItem(title);
    menu->setItemData(menu->count() - 1, tag, TagRole);
    menu->setItemData(menu->count() - 1, title, PlainTitleRole);
}
} // namespace

VeskVideoPreferencesViewController::VeskVideoPreferencesViewController(QWidget* parent)
    : VeskPreferencesPane(parent), m_videoQuality(new QComboBox(this)), m_gifQuality(new QComboBox(this)),
      m_autosave(new VeskProFeature(tr("Save new drops to a folder automatically"), this)),
      m_autosavePath(new QPushButton(tr("Choose folder…"), this)),
      m_showWebcam(new QCheckBox(tr("Show the camera bubble when recording"), this)),
      m_timer(new QCheckBox(tr("Show the recording timer in the tray"), this)),
      m_systemAudioRow(new QWidget(this)),
      m_systemAudio(new QCheckBox(tr("Record system audio"), m_systemAudioRow)),
      m_hls(new QCheckBox(tr("Upload while recording"), this)),
      m_recordKivraWindows(new QCheckBox(tr("Include Kivra's own windows in recordings"), this))
{
    setObjectName(viewIdentifier());
    m_videoQuality->setObjectName(QStringLiteral("recordVideoQuality"));
    m_gifQuality->setObjectName(QStringLiteral("gifQuality"));
    m_autosave->setObjectName(QStringLiteral("autosaveDropsCheckbox"));
    m_autosave->setCheckable(true);
    m_autosave->setFeature(AutosaveFeature);
    m_autosavePath->setObjectName(QStringLiteral("autosaveDropsPath"));
    m_systemAudioRow->setObjectName(QStringLiteral("systemAudioRow"));

    // Position and tag differ here: 1080p is entry 0 with tag 0, 720p entry 1 with tag 1, but 4K
    // is entry 2 with tag 3. Preferences hold the tag, so convert with itemData and findData and
    // never store the index. Changing a tag would change the meaning of values already saved.
    addItem(m_videoQuality, QStringLiteral("1080p Full HD"), 0);
    addItem(m_videoQuality, QStringLiteral("720p HD"), Quality720p);
    addItem(m_videoQuality, QStringLiteral("4K Ultra HD"), 3);
    // The values the GIF frame rate reads: 0 gives 12 fps, 1 gives 6, 2 gives 3.
    addItem(m_gifQuality, QStringLiteral("High (12 fps)"), 0);
    addItem(m_gifQuality, QStringLiteral("Medium (6 fps)"), 1);
    addItem(m_gifQuality, QStringLiteral("Low (3 fps)"), 2);

    auto* audioLayout = new QHBoxLayout(m_systemAudioRow);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    audioLayout->addWidget(m_systemAudio);
    auto* learnMore = new QPushButton(QStringLiteral("?"), m_systemAudioRow);
    learnMore->setObjectName(QStringLiteral("learnMoreButton"));
    audioLayout->addWidget(learnMore);
    audioLayout->addStretch(1);

    auto* form = new QFormLayout;
    form->addRow(tr("Video quality"), m_videoQuality);
    form->addRow(tr("GIF quality"), m_gifQuality);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // The casts give the braced list a single element type, without which the loop would not
    // compile. The list order is the order on screen.
    for (QWidget* widget : {static_cast<QWidget*>(m_showWebcam), static_cast<QWidget*>(m_timer),
                            m_systemAudioRow, static_cast<QWidget*>(m_hls),
                            static_cast<QWidget*>(m_recordKivraWindows), static_cast<QWidget*>(m_autosave)})
        layout->addWidget(widget);
    layout->addWidget(m_autosavePath, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // The signals used here, activated and clicked, are sent for user actions and not for
    // setCurrentIndex or setChecked. That lets viewWillAppear and the handlers set controls
    // without saving or reporting a change; currentIndexChanged or toggled would bring them back
    // in here.
    connect(m_videoQuality, &QComboBox::activated, this,
            &VeskVideoPreferencesViewController::videoRecordingQualityChanged);
    connect(m_gifQuality, &QComboBox::activated, this,
            &VeskVideoPreferencesViewController::recordingQualityChanged);
    connect(m_autosave, &QPushButton::clicked, this,
            &VeskVideoPreferencesViewController::toggleAutosaveDrops);
    connect(m_autosavePath, &QPushButton::clicked, this,
            &VeskVideoPreferencesViewController::updateAutosaveLocation);
    connect(m_showWebcam, &QCheckBox::clicked, this, [](bool on) { VeskPreferences::setShowWebCam(on); });
    connect(m_timer, &QCheckBox::clicked, this, [](bool on) {
        track(QStringLiteral("video_timer_in_menubar_changed"), {{QStringLiteral("state"), stateText(on)}},
              QString());
        VeskPreferences::setShouldShowTimerInMenubar(on);
    });
    connect(m_systemAudio, &QCheckBox::clicked, this,
            [](bool on) { VeskPreferences::setSystemAudioEnabled(on); });
    connect(m_hls, &QCheckBox::clicked, this, [this](bool on) {
        updateQualityOptionStates();
        track(QStringLiteral("video_hls_selection_changed"), {{QStringLiteral("state"), stateText(on)}},
              QString());
        VeskPreferences::setShouldUploadWithHLS(on);
    });
    connect(m_recordKivraWindows, &QCheckBox::clicked, this,
            [](bool on) { VeskPreferences::setRecordKivraWindowsEnabled(on); });
    connect(learnMore, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(QUrl(SupportURLConstants::SystemAudioHelpLink()));
        // A pane shown without a surrounding window is its own window(), and then it stays open.
        if (QWidget* settings = window(); settings != this)
            settings->close();
    });
}

void VeskVideoPreferencesViewController::viewWillAppear()
{
    const int video = m_videoQuality->findData(VeskPreferences::recordVideoQuality(), TagRole);
    // A stored value that matches no tag, such as 2, selects entry 1, which is 720p here and
    // Medium in the GIF menu below. Only the display falls back; the preference is not rewritten.
    m_videoQuality->setCurrentIndex(video >= 0 ? video : 1);
    const int gif = m_gifQuality->findData(VeskPreferences::recordQuality(), TagRole);
    m_gifQuality->setCurrentIndex(gif >= 0 ? gif : 1);
    updateQualityOptionStates();
    m_showWebcam->setChecked(VeskPreferences::shouldShowWebCam());
    m_timer->setChecked(VeskPreferences::shouldShowTimerInMenubar());
    const QUrl folder = VeskPreferences::autosaveURL();
    // With no folder stored the button keeps the text it has, at first "Choose folder…".
    if (!folder.isEmpty())
        showFolder(folder);
    m_autosave->setChecked(VeskPreferences::shouldAutosaveDrops());
    m_autosave->toggleProIcon();
    m_autosavePath->setEnabled(m_autosave->isEnabled());
    m_systemAudioRow->setVisible(VeskPreferences::isSystemAudioFeatureEnabled());
    m_systemAudio->setChecked(VeskPreferences::systemAudioEnabled());
    m_hls->setChecked(VeskPreferences::shouldUploadWithHLS());
    m_recordKivraWindows->setChecked(VeskPreferences::recordKivraWindowsEnabled());
}

// Marks the paid qualities for a free account and removes the marks for a paid one. Each text is
// built again from the plain title, so repeated calls do not pile up marks: "4K Ultra HD" becomes
// "4K Ultra HD  PRO" however often this runs. Marked entries can still be picked, which is how the
// upgrade offer is reached.
void VeskVideoPreferencesViewController::updateQualityOptionStates()
{
    const bool paid = VeskAccountController::isProAccount();
    const QIcon badge(QStringLiteral(":/upgrade/ProFeature.svg"));
    for (int index = 0; index < m_videoQuality->count(); ++index) {
        const QString plain = m_videoQuality->itemData(index, PlainTitleRole).toString();
        const bool marked = !paid && m_videoQuality->itemData(index, TagRole).toInt() != Quality720p;
        m_videoQuality->setItemText(index, marked ? plain + QStringLiteral("  PRO") : plain);
        m_videoQuality->setItemIcon(index, marked ? badge : QIcon());
    }
}

// Stores the picked quality, or 720p when a free account picks a paid one. If such an account
// picks 4K, entry 2, the tag is 3, the offer is made for Quality4KFeature, the menu goes back to
// entry 1 and 1 is stored. The word was read before that, so the event carries "4k", the quality
// that was asked for.
void VeskVideoPreferencesViewController::videoRecordingQualityChanged(int index)
{
    const QString word = qualityWord(m_videoQuality, index);
    int value = m_videoQuality->itemData(index, TagRole).toInt();
    updateQualityOptionStates();
    if (value != Quality720p && !VeskAccountController::isProAccount()) {
        // A free account keeps 720p and gets the upgrade offer instead.
        upgradeClicked(QualityUpgradeTitle, value == 0 ? Quality1080pFeature : Quality4KFeature);
        m_videoQuality->setCurrentIndex(m_videoQuality->findData(Quality720p, TagRole));
        value = Quality720p;
    }
    VeskPreferences::setRecordVideoQuality(value);
    track(QStringLiteral("Video Recording Quality Changed"), {{QStringLiteral("quality"), word}});
}

void VeskVideoPreferencesViewController::recordingQualityChanged(int index)
{
    VeskPreferences::setRecordQuality(m_gifQuality->itemData(index, TagRole).toInt());
    track(QStringLiteral("Recording Quality Changed"),
          {{QStringLiteral("quality"), qualityWord(m_gifQuality, index)}});
}

void VeskVideoPreferencesViewController::toggleAutosaveDrops(bool on)
{
    if (!VeskAccountController::isProAccount()) {
        // The click has already ticked the box, so the tick is taken back before the offer.
        m_autosave->setChecked(false);
        upgradeClicked(m_autosave->text().trimmed(), AutosaveFeature);
        return;
    }
    if (!on) {
        // Only the switch is cleared; the folder stays stored, and turning saving on again uses it
        // without asking.
        VeskPreferences::setAutosaveDrops(false);
        track(QStringLiteral("Auto Save Drops Enabled"),
              {{QStringLiteral("autosave"), QStringLiteral("false")}});
        return;
    }
    const bool hasFolder = !VeskPreferences::autosaveURL().isEmpty();
    // Saving is on only with a folder to save into. Without one the preference is set to false and
    // the tick removed, and both stay off until the callback in updateAutosaveLocation turns them
    // on.
    VeskPreferences::setAutosaveDrops(hasFolder);
    track(QStringLiteral("Auto Save Drops Enabled"), {{QStringLiteral("autosave"), QStringLiteral("true")}});
    if (!hasFolder) {
        m_autosave->setChecked(false);
        updateAutosaveLocation();
    }
}

void VeskVideoPreferencesViewController::updateAutosaveLocation()
{
    if (!VeskAccountController::isProAccount()) {
        upgradeClicked(m_autosave->text().trimmed(), AutosaveFeature);
        return;
    }
    // The pane may be destroyed before the callback runs, so it is reached through a guarded
    // pointer. If it is gone, the callback leaves the preference alone as well.
    QPointer<VeskVideoPreferencesViewController> self(this);
    VeskSaveToDiskController::sharedController().chooseSaveDestinationFolder(window(), [self] {
        if (!self)
            return;
        VeskPreferences::setAutosaveDrops(true);
        self->m_autosave->setChecked(true);
        // The folder is read back from the preferences, so the controller has to have stored it
        // before it calls back.
        self->showFolder(VeskPreferences::autosaveURL());
    });
}

void VeskVideoPreferencesViewController::showFolder(const QUrl& folder)
{
    if (folder.isEmpty())
        return;
    const QFileInfo info(folder.toLocalFile());
    // Shows the last part of the path alone: /home/u/Drops appears as "Drops", next to the icon
    // the system has for that folder.
    m_autosavePath->setText(info.fileName());
    m_autosavePath->setIcon(QFileIconProvider().icon(info));
}
