#include "settings/VeskKeyboardShortcutsPreferencesViewController.h"

#include "foundation/CommandServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/ShortcutRecorderView.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr quint32 ControlOption = Shortcut::Control | Shortcut::Option;
constexpr quint32 ShiftCommand = Shortcut::Shift | Shortcut::Command;
constexpr quint32 ControlOptionShift = Shortcut::Control | Shortcut::Option | Shortcut::Shift;
} // namespace

const QList<VeskKeyboardShortcutsPreferencesViewController::Field>&
VeskKeyboardShortcutsPreferencesViewController::fields()
{
    static const QList<Field> list{
        {QStringLiteral("uploadFromComputerView"), QStringLiteral("uploadFromComputer"),
         QStringLiteral("Upload from computer"), Shortcut(32, ControlOption)},
        {QStringLiteral("uploadShortcutView"), QStringLiteral("uploadFromClipboardShortcut"),
         QStringLiteral("Upload from clipboard"), Shortcut(9, ControlOption)},
        {QStringLiteral("toggleWindowShortcutView"), QStringLiteral("toggleWindowShortcut"),
         QStringLiteral("Show or hide Kivra"), Shortcut(8, ControlOption)},
        {QStringLiteral("takeScreenshotShortcutView"), QStringLiteral("takeScreenshotShortcut"),
         QStringLiteral("Take screenshot"), Shortcut(23, ShiftCommand)},
        {QStringLiteral("recordScreenShortcutView"), QStringLiteral("recordScreenShortcut"),
         QStringLiteral("Record screen"), Shortcut(22, ShiftCommand)},
        {QStringLiteral("recordScreenGifShortcutView"), QStringLiteral("recordScreenGifShortcut"),
         QStringLiteral("Record GIF"), std::nullopt},
        {QStringLiteral("pauseRecordingShortcutView"), QStringLiteral("pauseRecordingShortcut"),
         QStringLiteral("Pause recording"), Shortcut(49, ShiftCommand)},
        {QStringLiteral("takeScreenshotAndAnnotateShortcutView"), QStringLiteral("takeScreenshotAndAnnotate"),
         QStringLiteral("Screenshot and annotate"), Shortcut(0, ShiftCommand)},
        {QStringLiteral("cameraRecordShortcutView"), QStringLiteral("cameraRecordShortcut"),
         QStringLiteral("Record camera"), Shortcut(28, ShiftCommand)},
        {QStringLiteral("takeDelayedScreenshotShortcutView"), QStringLiteral("takeDelayedScreenshot"),
         QStringLiteral("Delayed screenshot"), Shortcut(23, ControlOptionShift)},
        {QStringLiteral("takeFullScreenshotView"), QStringLiteral("takeFullScreenshot"),
         QStringLiteral("Full-screen screenshot"), Shortcut(26, ShiftCommand)},
        {QStringLiteral("instantRecording"), QStringLiteral("instantRecordingShortcut"),
         QStringLiteral("Instant recording"), Shortcut(34, ShiftCommand)},
        {QStringLiteral("captureWindow"), QStringLiteral("takeWindowScreenshot"),
         QStringLiteral("Window screenshot"), std::nullopt},
        {QStringLiteral("capturePreviousArea"), QStringLiteral("takePreviousAreaScreenshot"),
         QStringLiteral("Previous area screenshot"), std::nullopt},
        {QStringLiteral("scrollingScreenshot"), QStringLiteral("scrollingScreenshotShortcut"),
         QStringLiteral("Scrolling screenshot"), Shortcut(1, ShiftCommand)},
        {QStringLiteral("requestVideoURL"), QStringLiteral("copyRequestVideoURLToClipboardShortcut"),
         QStringLiteral("Copy video request link"), Shortcut(15, ControlOption)},
    };
    return list;
}

const QList<int>& VeskKeyboardShortcutsPreferencesViewController::resetOrder()
{
    static const QList<int> order{0, 1, 2, 3, 4, 6, 7, 8, 9, 5, 10, 11, 12, 13, 14, 15};
    return order;
}

VeskKeyboardShortcutsPreferencesViewController::VeskKeyboardShortcutsPreferencesViewController(
    QWidget* parent)
    : VeskPreferencesPane(parent), m_resetButton(new QPushButton(tr("Restore default shortcuts"), this))
{
    setObjectName(viewIdentifier());
    auto* grid = new QGridLayout;
    for (int index = 0; index < fields().size(); ++index) {
        const Field& field = fields().at(index);
        auto* recorder = new ShortcutRecorderView(this);
        recorder->setObjectName(field.property);
        auto* unknown = new QLabel(UnknownKeyText, this);
        unknown->setVisible(false);
        grid->addWidget(new QLabel(field.caption, this), index, 0);
        grid->addWidget(recorder, index, 1);
        grid->addWidget(unknown, index, 2);
        m_recorders << recorder;
        m_unknownLabels << unknown;
        connect(recorder, &ShortcutRecorderView::shortcutValueChanged, this, [this, index] {
            if (!m_loading)
                store(index);
        });
    }
    m_resetButton->setObjectName(QStringLiteral("resetAllShortcuts"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_resetButton, 0, Qt::AlignRight);
    connect(m_resetButton, &QPushButton::clicked, this,
            &VeskKeyboardShortcutsPreferencesViewController::resetAllShortcuts);
    viewWillAppear();
}

void VeskKeyboardShortcutsPreferencesViewController::viewWillAppear()
{
    m_loading = true;
    for (int index = 0; index < fields().size(); ++index) {
        m_recorders[index]->setShortcutValue(VeskPreferences::shortcutForKey(fields().at(index).key));
        showUnknown(index);
    }
    m_loading = false;
    // The shortcuts as the fields show them, for whoever reads the log.
    QStringList shown;
    for (int index = 0; index < fields().size(); ++index)
        shown << fields().at(index).key + QLatin1Char('=') + m_recorders.at(index)->displayedText();
    Log::info(QStringLiteral("[shortcuts] fields show: %1").arg(shown.join(QLatin1String("; "))));
}

ShortcutRecorderView* VeskKeyboardShortcutsPreferencesViewController::recorder(const QString& key) const
{
    for (int index = 0; index < fields().size(); ++index)
        if (fields().at(index).key == key)
            return m_recorders.at(index);
    return nullptr;
}

QLabel* VeskKeyboardShortcutsPreferencesViewController::unknownLabel(const QString& key) const
{
    for (int index = 0; index < fields().size(); ++index)
        if (fields().at(index).key == key)
            return m_unknownLabels.at(index);
    return nullptr;
}

void VeskKeyboardShortcutsPreferencesViewController::showUnknown(int index)
{
    const std::optional<Shortcut> value = m_recorders.at(index)->shortcutValue();
    const bool unknown = value && GlobalShortcutsKeyMap::qtKeyForKeyCode(value->keyCode()) == Qt::Key_unknown;
    if (unknown)
        Log::info(QStringLiteral("[prefs] the shortcut of %1 has an unknown key code %2; kept")
                      .arg(fields().at(index).key)
                      .arg(value->keyCode()));
    m_unknownLabels.at(index)->setVisible(unknown);
}

void VeskKeyboardShortcutsPreferencesViewController::store(int index)
{
    const QString& key = fields().at(index).key;
    const std::optional<Shortcut> value = m_recorders.at(index)->shortcutValue();
    // An empty value, not a removal: a removed key would read its
    // registered default again.
    UserDefaults::standard().setData(key, value ? value->toData() : QByteArray());
    showUnknown(index);
    CommandServices::shared().registerHotkeys();
}

void VeskKeyboardShortcutsPreferencesViewController::resetAllShortcuts()
{
    for (int index : resetOrder())
        m_recorders.at(index)->setShortcutValue(fields().at(index).reset);
}
