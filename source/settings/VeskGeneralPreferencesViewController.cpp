/*
 * Builds the General pane and ties its controls to the stored preferences. viewWillAppear reads
 * the settings into the controls, and each user action writes its setting back at once, with no
 * separate step to apply it. The connections use activated and clicked, which changes made from
 * code do not emit, so filling the controls stores nothing and plays no sound. The account's plan
 * decides whether the paid copy choices can be kept, and it is asked again whenever the pane
 * appears or a choice is made.
 */
#include "settings/VeskGeneralPreferencesViewController.h"

#include "platform/desktop/OwnSoundsHold.h"

#include "foundation/LaunchSteps.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/desktop/SystemNotifications.h"
#include "service/VeskAccountController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// TagRole tells free copy choices (0) from paid ones. PlainTitleRole keeps a paid choice's title
// without its badge; as it is Qt's accessible text role, screen readers can get the plain title
// too.
constexpr int TagRole = Qt::UserRole + 1;
constexpr int PlainTitleRole = Qt::AccessibleTextRole;
} // namespace

VeskGeneralPreferencesViewController::Hooks& VeskGeneralPreferencesViewController::hooks()
{
    // One set of hooks for the whole process, made on first use. A function left empty makes its
    // caller take the fallback beside the call.
    static Hooks hooks;
    return hooks;
}

VeskGeneralPreferencesViewController::VeskGeneralPreferencesViewController(QWidget* parent)
    : VeskPreferencesPane(parent), m_contentCopyOptions(new QComboBox(this)), m_sounds(new QComboBox(this)),
      m_inAppNotifications(new QCheckBox(tr("Show in-app notifications"), this)),
      m_launchAtLogin(new QCheckBox(tr("Launch Kivra at login"), this)),
      m_showIconInDockButton(new QCheckBox(tr("Show Kivra in the taskbar"), this)),
      m_autoDetectedMeetings(new QCheckBox(tr("Detect meetings and offer to record them"), this)),
      m_toTheClipboardLabel(new QLabel(tr("to the clipboard after an upload"), this)),
      m_versionButton(new QPushButton(this))
{
    setObjectName(viewIdentifier());
    m_contentCopyOptions->setObjectName(QStringLiteral("contentCopyOptions"));
    m_sounds->setObjectName(QStringLiteral("sounds"));
    m_versionButton->setObjectName(QStringLiteral("versionButton"));
    m_versionButton->setFlat(true);

    // The order matters: the position, not the tag, is what gets stored as the copy type. Other
    // methods rely on Content being item 1 and Direct link item 2.
    const QList<std::pair<QString, int>> copyOptions{
        {tr("Share link"), 0}, {tr("Content"), ContentTag}, {QStringLiteral("Direct link"), DirectLinkTag}};
    for (const auto& [title, tag] : copyOptions) {
        m_contentCopyOptions->addItem(title);
        const int index = m_contentCopyOptions->count() - 1;
        m_contentCopyOptions->setItemData(index, tag, TagRole);
    }

    // Sounds: "Default", then every named sound the notices can play.
    m_sounds->addItem(DefaultSound);
    m_sounds->addItems(SystemNotifications::soundNames());

    auto* form = new QFormLayout;
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(m_contentCopyOptions);
    copyRow->addWidget(m_toTheClipboardLabel);
    form->addRow(tr("Copy"), copyRow);
    form->addRow(tr("Upload sound"), m_sounds);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QWidget* box :
         {static_cast<QWidget*>(m_inAppNotifications), static_cast<QWidget*>(m_launchAtLogin),
          static_cast<QWidget*>(m_showIconInDockButton), static_cast<QWidget*>(m_autoDetectedMeetings)})
        layout->addWidget(box);
    layout->addStretch(1);
    layout->addWidget(m_versionButton, 0, Qt::AlignHCenter);

    connect(m_contentCopyOptions, &QComboBox::activated, this,
            &VeskGeneralPreferencesViewController::toggleCopyLinkType);
    connect(m_sounds, &QComboBox::activated, this, &VeskGeneralPreferencesViewController::updateSoundName);
    connect(m_inAppNotifications, &QCheckBox::clicked, this,
            [](bool on) { VeskPreferences::setShouldReceiveInAppNotifications(on); });
    connect(m_launchAtLogin, &QCheckBox::clicked, this, [](bool on) {
        // The hook is expected to store the setting itself, which is why the preference is written
        // here only when there is no hook.
        if (hooks().setLaunchAtLoginEnabled)
            hooks().setLaunchAtLoginEnabled(on, EventSource);
        else
            VeskPreferences::setLaunchAtLogin(on);
    });
    connect(m_showIconInDockButton, &QCheckBox::clicked, this, [this](bool on) {
        VeskPreferences::setShowIconInDock(on);
        // No window here holds documents, so the entry goes at once.
        Zovodazarize::setDockIconHidden(!on);
        // Only hiding the entry brings the settings window back to the front, after a short delay.
        // With the pane as its context, the timer's call is dropped if the pane is destroyed
        // first.
        if (!on)
            QTimer::singleShot(DockRestoreDelayMs, this, [this] { restorePreferencesWindow(); });
    });
    connect(m_autoDetectedMeetings, &QCheckBox::clicked, this, [this](bool on) {
        VeskPreferences::setNotificationsAutodetectedMeetings(on);
        // The setting is stored at once, but detection restarts two seconds later. This timer too
        // is dropped if the pane goes away in the meantime.
        QTimer::singleShot(MeetingRestartDelayMs, this,
                           [] { LaunchSteps::shared().restartMeetingDetection(); });
    });
    connect(m_versionButton, &QPushButton::clicked, this,
            &VeskGeneralPreferencesViewController::toggleVersionInfo);
    showVersionInfo();
}

void VeskGeneralPreferencesViewController::viewWillAppear()
{
    // A stored name that is not in the list leaves the selection as it was, which on a new pane is
    // "Default", the first item added.
    const int sound = m_sounds->findText(VeskPreferences::uploadSoundName());
    if (sound >= 0)
        m_sounds->setCurrentIndex(sound);
    m_launchAtLogin->setChecked(VeskPreferences::launchAtLogin());
    m_showIconInDockButton->setChecked(VeskPreferences::shouldShowIconInDock());
    m_inAppNotifications->setChecked(VeskPreferences::shouldReceiveInAppNotifications());
    m_autoDetectedMeetings->setChecked(VeskPreferences::notificationsAutodetectedMeetings());

    validateCopyOptions();
    const int type = VeskPreferences::copyContentType();
    int index = 0;
    // Type 1 selects item 1; another non-zero type selects item 2 while direct links are enabled
    // and item 0 otherwise. A free account sees item 0 whatever is stored, and the stored type is
    // not changed here.
    if (type != 0 && VeskAccountController::isProAccount())
        index = type == 1 ? 1 : (VeskPreferences::isCopyDirectLinkEnabled() ? 2 : 0);
    m_contentCopyOptions->setCurrentIndex(index);
}

void VeskGeneralPreferencesViewController::refresh()
{
    m_launchAtLogin->setChecked(VeskPreferences::launchAtLogin());
}

void VeskGeneralPreferencesViewController::validateCopyOptions()
{
    const bool paid = VeskAccountController::isProAccount();
    for (int index = 0; index < m_contentCopyOptions->count(); ++index) {
        if (m_contentCopyOptions->itemData(index, TagRole).toInt() == 0)
            continue;
        // The plain title is saved on the first pass and later ones build on it, so repeated calls
        // do not pile up badges: "Content" becomes "Content  PRO" on a free plan and "Content"
        // again once the plan is paid.
        QString plain = m_contentCopyOptions->itemData(index, PlainTitleRole).toString();
        if (plain.isEmpty()) {
            plain = m_contentCopyOptions->itemText(index);
            m_contentCopyOptions->setItemData(index, plain, PlainTitleRole);
        }
        // The badge follows the title of a paid choice on a free plan.
        m_contentCopyOptions->setItemText(index, paid ? plain : plain + QStringLiteral("  PRO"));
    }
    // The row is hidden rather than removed, so the item positions go on matching the copy types.
    if (auto* view = qobject_cast<QListView*>(m_contentCopyOptions->view()))
        view->setRowHidden(2, !VeskPreferences::isCopyDirectLinkEnabled());
}

void VeskGeneralPreferencesViewController::toggleCopyLinkType(int index)
{
    // A paid account stores the index, so Direct link is kept as 2 although its tag is 98. On a
    // free account the selection and the stored type both go back to 0 whatever was picked, after
    // a paid choice has offered the upgrade. Setting the index from code does not emit activated,
    // so this method is not entered again.
    const int tag = m_contentCopyOptions->itemData(index, TagRole).toInt();
    if (VeskAccountController::isProAccount()) {
        VeskPreferences::setCopyContentType(index);
        return;
    }
    if (tag != 0)
        upgradeClicked(UpgradeTitle, tag == DirectLinkTag ? 2 : 1);
    m_contentCopyOptions->setCurrentIndex(0);
    VeskPreferences::setCopyContentType(0);
}

void VeskGeneralPreferencesViewController::updateSoundName(int index)
{
    const QString name = m_sounds->itemText(index);
    // Stored before the preview, so the choice holds even when no file is found or nothing can be
    // played. "Default" gets no preview.
    VeskPreferences::setUploadSoundName(name);
    if (name == DefaultSound)
        return;
    const QString file = SystemNotifications::findSoundFile(name);
    if (file.isEmpty()) {
        Log::info(QStringLiteral("[prefs] no file for the sound %1").arg(name));
        return;
    }
    // The hold is checked first, so that the preview does not end up in a recording of the
    // computer's sound. Next comes the hook, then paplay. startDetached reports only whether the
    // program started, so an error inside paplay is not logged here.
    if (OwnSoundsHold::isHeld())
        Log::info(QStringLiteral("[prefs] the sound %1 is not played while the computer's sound is recorded")
                      .arg(name));
    else if (hooks().playSound)
        hooks().playSound(file);
    else if (!QProcess::startDetached(QStringLiteral("paplay"), {file}))
        Log::info(QStringLiteral("[prefs] the sound %1 could not be played").arg(name));
}

namespace {
// The version line is light grey, halfway between the text and the pane behind
// it: quiet, yet at a contrast of more than 3 to 1 in light and dark mode.
QString versionStyle(const QWidget* button)
{
    // The pane's colours: the button's own follow the colour set here.
    const QPalette palette = button->parentWidget() ? button->parentWidget()->palette() : QPalette();
    const QColor text = palette.color(QPalette::WindowText);
    const QColor back = palette.color(QPalette::Window);
    // The mean is taken per channel in whole numbers: black text (0) on a white pane (255) gives
    // 127, the colour #7f7f7f.
    const QColor grey((text.red() + back.red()) / 2, (text.green() + back.green()) / 2,
                      (text.blue() + back.blue()) / 2);
    return QStringLiteral("color: %1;").arg(grey.name());
}
} // namespace

void VeskGeneralPreferencesViewController::showVersionInfo()
{
    Log::info(QStringLiteral("[prefs] Showing version info on general preferences pane."));
    m_versionButton->setText(VeskConstants::applicationVersionString());
    // The style is worked out anew on each switch, so a changed palette is picked up with the next
    // click.
    m_versionButton->setStyleSheet(versionStyle(m_versionButton));
}

void VeskGeneralPreferencesViewController::showExtendedVersionInfo()
{
    Log::info(
        QStringLiteral("[prefs] Showing extended (build number) version info on general preferences pane."));
    m_versionButton->setText(BuildInfo::buildNumber());
    m_versionButton->setStyleSheet(versionStyle(m_versionButton));
}

void VeskGeneralPreferencesViewController::toggleVersionInfo()
{
    // The flag starts as false, matching the plain version shown by the constructor, so the first
    // click shows the build number.
    m_versionExtendedInfoVisible = !m_versionExtendedInfoVisible;
    if (m_versionExtendedInfoVisible)
        showExtendedVersionInfo();
    else
        showVersionInfo();
}

void VeskGeneralPreferencesViewController::restorePreferencesWindow()
{
    // window() answers the top-level window that holds the pane, or the pane itself when it has no
    // parent window.
    if (QWidget* settings = window()) {
        settings->raise();
        settings->activateWindow();
    }
}
