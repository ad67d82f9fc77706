#pragma once

#include "foundation/Shortcut.h"
#include "settings/VeskPreferencesPane.h"

#include <QList>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ShortcutRecorderView;

// The Shortcuts pane: one recorder per global shortcut, each tied to its
// settings key (it shows what is stored there and stores every change, after
// which the shell binds the shortcuts again), and a reset to the standard set.
// A stored key code that this keyboard map does not know is kept and shown as
// unknown. On a Wayland session a fourth column says what the desktop made of
// each shortcut: the keys it assigned, or, on a desktop that lets no
// application take keys, the command to bind in its keyboard settings, with a
// Copy button.
class VeskKeyboardShortcutsPreferencesViewController : public VeskPreferencesPane
{
    Q_OBJECT
public:
    struct Field
    {
        QString property;
        QString key;
        QString caption;
        // The reset value; none clears the key.
        std::optional<Shortcut> reset;
    };
    // The sixteen fields in the order they are tied to their keys.
    static const QList<Field>& fields();
    // The order in which the reset sets them (indexes into fields()).
    static const QList<int>& resetOrder();
    static inline const QString UnknownKeyText = QStringLiteral("Unknown key");
    static inline const QString NoGlobalShortcutsText = QStringLiteral(
        "This desktop does not let applications take keys. To use a shortcut, bind its command in your "
        "desktop's keyboard settings.");
    // The command that runs a shortcut's action in the running Kivra.
    static QString commandFor(const QString& key);

    explicit VeskKeyboardShortcutsPreferencesViewController(QWidget* parent = nullptr);

    QString viewIdentifier() const override { return QStringLiteral("keyboard"); }
    QString toolbarItemLabel() const override { return tr("Shortcuts"); }
    QString toolbarItemImageName() const override { return QStringLiteral("preferences-shortcut"); }
    bool hasResizableWidth() const { return false; }
    bool hasResizableHeight() const { return false; }
    void viewWillAppear() override;

    ShortcutRecorderView* recorder(const QString& key) const;
    QLabel* unknownLabel(const QString& key) const;
    QPushButton* resetButton() const { return m_resetButton; }
    void resetAllShortcuts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void addDesktopColumn(QGridLayout* grid, QVBoxLayout* layout);
    void store(int index);
    void showUnknown(int index);

    QList<ShortcutRecorderView*> m_recorders;
    QList<QLabel*> m_unknownLabels;
    QList<QLabel*> m_desktopKeys;
    QList<QPushButton*> m_copyButtons;
    QLabel* m_desktopNote = nullptr;
    QPushButton* m_resetButton;
    bool m_loading = false;
};
