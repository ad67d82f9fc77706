/*
 * Shows a status icon and a Request button for each permission and keeps the icons in step with
 * the permissions manager. The row table drives it: the constructor builds the widgets in table
 * order, and status() and button() find them again by the same index. The answers are read when
 * the pane is shown and at each focus notification. A click passes the row's type to rowClicked(),
 * which requests it and opens the settings when the answer is no.
 */
#include "settings/VeskPermissionsViewController.h"

#include "platform/NotificationCenter.h"
#include "settings/PermissionType.h"
#include "settings/VeskPermissionsManager.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int StatusSize = 18;
}

// The order here is both the grid order and the index into m_statuses and m_buttons. The second
// entry is the stem of the object names: "mic" gives micStatus and micPermission. It is used as
// spelled, so changing it renames the widgets for whatever finds them by name.
const QList<VeskPermissionsViewController::Row>& VeskPermissionsViewController::rows()
{
    static const QList<Row> list{
        {int(PermissionType::camera), QStringLiteral("camera"), QStringLiteral("Camera")},
        {int(PermissionType::audio), QStringLiteral("mic"), QStringLiteral("Microphone")},
        {int(PermissionType::screenRecording), QStringLiteral("screenRecording"),
         QStringLiteral("Screen recording")},
        {int(PermissionType::automation), QStringLiteral("automation"), QStringLiteral("Seamless updates")},
        {int(PermissionType::accessibility), QStringLiteral("accesibility"), QStringLiteral("Accessibility")},
    };
    return list;
}

VeskPermissionsViewController::VeskPermissionsViewController(QWidget* parent)
    : VeskPreferencesPane(parent),
      m_introLabel(
          new QLabel(tr("Kivra needs these permissions to capture your screen, record your camera and "
                        "microphone, update itself and use its shortcuts. On Linux they follow from "
                        "your desktop: the display, the sound server, the camera devices and the "
                        "folder Kivra is installed in."),
                     this)),
      m_questionMarkButton(new QPushButton(QStringLiteral("?"), this))
{
    setObjectName(viewIdentifier());
    m_introLabel->setWordWrap(true);
    m_questionMarkButton->setObjectName(QStringLiteral("questionMarkButton"));
    m_questionMarkButton->setVisible(false);
    auto* grid = new QGridLayout;
    for (int index = 0; index < rows().size(); ++index) {
        const Row& row = rows().at(index);
        auto* status = new QLabel(this);
        status->setObjectName(row.name + QStringLiteral("Status"));
        auto* button = new QPushButton(tr("Request"), this);
        button->setObjectName(row.name + QStringLiteral("Permission"));
        grid->addWidget(status, index, 0);
        grid->addWidget(new QLabel(row.caption, this), index, 1);
        grid->addWidget(button, index, 2);
        m_statuses << status;
        m_buttons << button;
        connect(button, &QPushButton::clicked, this, [this, type = row.type] { rowClicked(type); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_introLabel);
    layout->addLayout(grid);
    layout->addWidget(m_questionMarkButton, 0, Qt::AlignRight);
    layout->addStretch(1);
    connect(m_questionMarkButton, &QPushButton::clicked, this, [this] {
        if (VeskPermissionsManager::hooks().showPermissionsWindowRestricted)
            VeskPermissionsManager::hooks().showPermissionsWindowRestricted(true);
        m_questionMarkButton->setVisible(false);
    });
    // Registered under this pointer, which the destructor uses to take the observer out again;
    // otherwise a later notification would call into a deleted pane.
    NotificationCenter::defaultCenter().addObserver(
        FocusNotification, [this](const Notification&) { checkEntitlements(); }, this);
}

VeskPermissionsViewController::~VeskPermissionsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The constructor leaves the status labels empty, so this first reading fills them before the user
// sees the pane.
void VeskPermissionsViewController::showEvent(QShowEvent* event)
{
    VeskPreferencesPane::showEvent(event);
    checkEntitlements();
}

// Gives null for a type without a row, such as gettingStarted, so callers have to test the result.
QLabel* VeskPermissionsViewController::status(int type) const
{
    for (int index = 0; index < rows().size(); ++index)
        if (rows().at(index).type == type)
            return m_statuses.at(index);
    return nullptr;
}

QPushButton* VeskPermissionsViewController::button(int type) const
{
    for (int index = 0; index < rows().size(); ++index)
        if (rows().at(index).type == type)
            return m_buttons.at(index);
    return nullptr;
}

void VeskPermissionsViewController::showStatus(int type, bool granted)
{
    QLabel* label = status(type);
    if (!label)
        return;
    // Keeps the answer on the label as a plain property, so it can be read back without comparing
    // icons.
    label->setProperty("granted", granted);
    label->setToolTip(granted ? QStringLiteral("Permission Granted") : QStringLiteral("Permission Error"));
    label->setPixmap(
        style()
            ->standardIcon(granted ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical)
            .pixmap(StatusSize, StatusSize));
}

void VeskPermissionsViewController::checkEntitlements()
{
    // Fetched at each check, not kept as a member, so that a manager installed later is the one
    // asked. Its accessibility answer may come from the cache, so a change shows here only once
    // that cache has been refreshed.
    VeskPermissionsManager& manager = VeskPermissionsManager::shared();
    // The order the answers are read in: screen, camera, microphone,
    // automation, accessibility.
    for (const PermissionType type :
         {PermissionType::screenRecording, PermissionType::camera, PermissionType::audio,
          PermissionType::automation, PermissionType::accessibility})
        showStatus(int(type), manager.hasPermission(int(type)));
    m_questionMarkButton->setVisible(false);
    update();
}

void VeskPermissionsViewController::rowClicked(int type)
{
    VeskPermissionsManager& manager = VeskPermissionsManager::shared();
    switch (type) {
    case int(PermissionType::camera):
    case int(PermissionType::audio):
        // The callback carries the fresh answer, so the icon is set at once. The other rows leave
        // their icon alone, and it follows at the next checkEntitlements().
        manager.requestPermission(type, [this, type](bool granted) {
            if (!granted)
                VeskPermissionsManager::shared().openPreferencePanel(type, true);
            showStatus(type, granted);
        });
        break;
    case int(PermissionType::screenRecording):
    case int(PermissionType::automation):
        manager.requestPermission(type, [type](bool granted) {
            if (!granted)
                VeskPermissionsManager::shared().openPreferencePanel(type, true);
        });
        break;
    case int(PermissionType::accessibility):
        // What is missing has no prompt: the advice says why (no XTEST, or
        // a desktop that does not let applications scroll other windows).
        manager.requestPermission(type, [type](bool granted) {
            if (!granted)
                VeskPermissionsManager::shared().openPreferencePanel(type, true);
        });
        // Started whatever the request answered. If access is already granted, the first tick a
        // second later ends the poll and the follow-up runs. The poll refreshes the manager's
        // cache but not this pane's icon.
        manager.pollForPermission(type);
        break;
    default:
        break;
    }
}
