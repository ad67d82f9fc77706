/*
 * Shows one row for each global shortcut, stores what the user records and then has the hotkeys
 * registered again. fields() fixes the rows, and the lists of recorders, labels and buttons run
 * parallel to it, so one index means the same shortcut in all of them. Values come from the
 * preferences in viewWillAppear, with m_loading set, and go back through shortcutValueChanged into
 * store. On Wayland a further column shows either the keys the desktop assigned or commands to
 * bind by hand.
 */
#include "settings/VeskKeyboardShortcutsPreferencesViewController.h"

#include "foundation/CommandServices.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/ShortcutRecorderView.h"
#include "platform/Log.h"
#include "platform/SessionKind.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/GlobalShortcuts.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr quint32 ControlOption = Shortcut::Control | Shortcut::Option;
constexpr quint32 ShiftCommand = Shortcut::Shift | Shortcut::Command;
constexpr quint32 ControlOptionShift = Shortcut::Control | Shortcut::Option | Shortcut::Shift;
} // namespace

const QList<VeskKeyboardShortcutsPreferencesViewController::Field>&
VeskKeyboardShortcutsPreferencesViewController::fields()
{
    // Each entry holds the recorder's object name, the preference key, the caption and the value a
    // reset puts back, where nullopt empties the field. The key also names the shortcut in the
    // --shortcut command and in the lookup of the desktop's trigger. Positions count: resetOrder()
    // refers to them, so moving or adding an entry means changing that list as well.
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
    // Indices into fields(), each of 0 to 15 exactly once; a field missing here would keep its
    // value on a reset. The order differs from the rows in one place: 5, Record GIF, comes after
    // 9, Delayed screenshot.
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
        // Appended in step with the loop, which keeps both lists parallel to fields().
        m_recorders << recorder;
        m_unknownLabels << unknown;
        // The index is captured by value, so each recorder stores its own field. While m_loading
        // is set a change comes from viewWillAppear, not from the user, and must not be written
        // back.
        connect(recorder, &ShortcutRecorderView::shortcutValueChanged, this, [this, index] {
            if (!m_loading)
                store(index);
        });
    }
    m_resetButton->setObjectName(QStringLiteral("resetAllShortcuts"));
    auto* layout = new QVBoxLayout(this);
    // On a Wayland session the desktop holds the keys: it says which it gave,
    // or, where it lets no application take keys, the user binds our commands
    // in its keyboard settings.
    if (SessionKind::isWayland())
        addDesktopColumn(grid, layout);
    // The grid is added after the desktop column is set up, so a note placed by addDesktopColumn
    // stands above the rows.
    layout->addLayout(grid);
    layout->addWidget(m_resetButton, 0, Qt::AlignRight);
    connect(m_resetButton, &QPushButton::clicked, this,
            &VeskKeyboardShortcutsPreferencesViewController::resetAllShortcuts);
    // Fills the recorders right away, so they hold values before the pane is first shown. Being
    // called from a constructor, it runs this class's own version, not an override in a subclass.
    viewWillAppear();
}

QString VeskKeyboardShortcutsPreferencesViewController::commandFor(const QString& key)
{
    // For an application at /opt/kivra/kivra, the key takeScreenshotShortcut gives
    // "/opt/kivra/kivra --shortcut takeScreenshotShortcut".
    return QStringLiteral("%1 --shortcut %2").arg(QCoreApplication::applicationFilePath(), key);
}

void VeskKeyboardShortcutsPreferencesViewController::addDesktopColumn(QGridLayout* grid, QVBoxLayout* layout)
{
    // Expects the recorders to exist already, as it measures the first one's font. The backend is
    // looked at once, during construction, so the column keeps its form for the pane's lifetime.
    GlobalShortcuts& shortcuts = GlobalShortcuts::shared();
    constexpr int column = 3;
    // The recorders keep room for the longest keys beside the wide column.
    if (!m_recorders.isEmpty())
        grid->setColumnMinimumWidth(
            1, m_recorders.first()->fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Alt+Shift+Space")) +
                   24);
    // With a backend other than the portal, each row gets its command and a Copy button.
    // m_desktopKeys then stays empty, and the filled m_copyButtons is what makes showEvent log.
    if (shortcuts.backend() != GlobalShortcuts::Backend::Portal) {
        m_desktopNote = new QLabel(NoGlobalShortcutsText, this);
        m_desktopNote->setObjectName(QStringLiteral("desktopShortcutsNote"));
        m_desktopNote->setWordWrap(true);
        layout->addWidget(m_desktopNote);
        for (int index = 0; index < fields().size(); ++index) {
            const QString command = commandFor(fields().at(index).key);
            auto* text = new QLineEdit(command, this);
            text->setObjectName(fields().at(index).property + QStringLiteral("Command"));
            text->setReadOnly(true);
            // The whole command where the screen allows.
            constexpr int widest = 520;
            // A command 400 pixels wide gets a minimum of 416; from 504 upwards the minimum stays
            // at 520 and the rest is reached by scrolling.
            text->setMinimumWidth(std::min(text->fontMetrics().horizontalAdvance(command) + 16, widest));
            // A line edit starts with its cursor at the end, so a long command would otherwise
            // show its tail instead of its beginning.
            text->setCursorPosition(0);
            auto* copy = new QPushButton(tr("Copy"), this);
            copy->setObjectName(fields().at(index).property + QStringLiteral("CopyCommand"));
            // The command is captured by copy because the loop's variable is gone by the time of a
            // click.
            connect(copy, &QPushButton::clicked, this, [command] {
                QGuiApplication::clipboard()->setText(command);
                Log::info(QStringLiteral("[shortcuts] copied the command %1").arg(command));
            });
            grid->addWidget(text, index, column);
            grid->addWidget(copy, index, column + 1);
            m_copyButtons << copy;
        }
        return;
    }
    // All labels have to be in m_desktopKeys before the lambda below runs, since it goes through
    // every index.
    for (int index = 0; index < fields().size(); ++index) {
        auto* assigned = new QLabel(this);
        assigned->setObjectName(fields().at(index).property + QStringLiteral("DesktopKey"));
        grid->addWidget(assigned, index, column);
        m_desktopKeys << assigned;
    }
    GlobalShortcuts* registrar = &shortcuts;
    // Each run reads all triggers again, whichever binding changed; a shortcut without a trigger
    // gets a blank label.
    const auto show = [this, registrar] {
        for (int index = 0; index < fields().size(); ++index) {
            const QString trigger = registrar->assignedTrigger(fields().at(index).key);
            m_desktopKeys.at(index)->setText(trigger.isEmpty() ? QString() : tr("Desktop: %1").arg(trigger));
        }
    };
    // With the pane as context the connection ends when the pane is destroyed, so the captured
    // pointer is not used after that.
    connect(registrar, &GlobalShortcuts::bindingsChanged, this, show);
    // This calls the lambda, which hides QWidget::show here. It fills in bindings that already
    // exist, without waiting for the first signal.
    show();
}

void VeskKeyboardShortcutsPreferencesViewController::showEvent(QShowEvent* event)
{
    VeskPreferencesPane::showEvent(event);
    // Copy buttons exist only in the form with commands; on other sessions there is nothing to
    // log.
    if (m_copyButtons.isEmpty())
        return;
    // Where the commands' Copy buttons are, for whoever reads the log; once
    // laid out.
    QTimer::singleShot(0, this, [this] {
        // Runs once control is back in the event loop. Each entry is the key, then x and y in
        // global coordinates, width and height, as in "takeScreenshotShortcut@900,240,60,28".
        QStringList places;
        for (int index = 0; index < m_copyButtons.size(); ++index) {
            const QWidget* copy = m_copyButtons.at(index);
            const QRect rect(copy->mapToGlobal(QPoint()), copy->size());
            places << QStringLiteral("%1@%2,%3,%4,%5")
                          .arg(fields().at(index).key)
                          .arg(rect.x())
                          .arg(rect.y())
                          .arg(rect.width())
                          .arg(rect.height());
        }
        Log::info(QStringLiteral("[shortcuts] commands shown (%1 --shortcut KEY): %2")
                      .arg(QCoreApplication::applicationFilePath(), places.join(QLatin1String("; "))));
    });
}

void VeskKeyboardShortcutsPreferencesViewController::viewWillAppear()
{
    // Without this flag, a change signalled while the recorders are filled would be stored as if
    // the user had made it, and the hotkeys registered again for each field.
    m_loading = true;
    for (int index = 0; index < fields().size(); ++index) {
        m_recorders[index]->setShortcutValue(VeskPreferences::shortcutForKey(fields().at(index).key));
        // Follows setShortcutValue because it reads the value back from the recorder.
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
    // The search goes by preference key, not by the recorder's object name. An unknown key answers
    // null, so callers have to check.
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
    // An empty field does not count as unknown, and modifiers play no part. The value itself is
    // left alone; only the label beside it changes, and it disappears once a known key is
    // recorded.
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
    // Comes last, so that a registration that reads the settings finds the new value.
    CommandServices::shared().registerHotkeys();
}

void VeskKeyboardShortcutsPreferencesViewController::resetAllShortcuts()
{
    // m_loading is not set here, so each change a recorder signals is stored and registered like
    // one made by the user. A field whose reset value is nullopt, such as Window screenshot, is
    // emptied.
    for (int index : resetOrder())
        m_recorders.at(index)->setShortcutValue(fields().at(index).reset);
}
