#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include "recordings/panels/KivraToolbarSliderView.h"
#include "recordings/panels/PlaceholderTextView.h"

#include <QFontDialog>
#include <QToolBar>

// The notes window: a text view with a placeholder, a toolbar (clear, fonts,
// opacity) and its settings kept in "KivraNotesSettings" (text, font, opacity,
// frame). The text view's own shortcuts stand in for the Edit menu: copy, cut,
// paste, select all, delete, undo and redo reach the actions below. Closing
// the window turns the notes setting off and posts "notesStateChanged".
class KivraNotesWindowController : public QMainWindow
{
    Q_OBJECT
public:
    static inline const QString NotesStateChangedNotification = QStringLiteral("notesStateChanged");
    static inline const QString ToolbarIdentifier = QStringLiteral("KivraToolbar");
    static inline const QString ToolbarItemClear = QStringLiteral("ToolbarItemClear");
    static inline const QString ToolbarItemFonts = QStringLiteral("ToolbarItemFonts");
    static inline const QString ToolbarItemOpacity = QStringLiteral("ToolbarItemOpacity");
    static inline const QString Placeholder = QStringLiteral("Paste your notes here...");

    explicit KivraNotesWindowController(QWidget* parent = nullptr);
    ~KivraNotesWindowController() override;

    // Sets the window up and restores the settings.
    void windowDidLoad();
    void restoreSettings();
    void saveSettings();
    void applyFont(const QFont& font);

    PlaceholderTextView* textView() const { return m_textView; }
    KivraToolbarSliderView* opacitySliderView() const { return m_opacitySliderView; }
    QToolBar* toolbar() const { return m_toolbar; }
    static QStringList toolbarItemIdentifiers();

    // Toolbar actions. clearClicked asks first ("Clear Notes?").
    void clearClicked();
    void openFontsPanel();
    QFontDialog* fontPanel() const { return m_fontPanel; }
    void opacityChanged(double value);

    // Edit actions.
    void copy();
    void cut();
    void paste();
    void selectAll();
    void deleteSelection();
    void undo();
    void redo();

    // Run when the user closes the window; the manager is told through this.
    std::function<void()> onClosedByUser;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void windowWillClose();
    void buildToolbar();

    QPointer<PlaceholderTextView> m_textView;
    QPointer<KivraToolbarSliderView> m_opacitySliderView;
    QPointer<QToolBar> m_toolbar;
    QPointer<QFontDialog> m_fontPanel;
    bool m_loaded = false;
    bool m_closing = false;
};
