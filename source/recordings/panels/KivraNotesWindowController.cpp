/*
 * Keeps an editable notes window in step with its stored settings. The constructor makes only the
 * bare window and text view; windowDidLoad() adds the toolbar, wires the edit actions, restores
 * the stored state and only then listens for text changes. Afterwards typing, font, opacity,
 * moving and resizing lead to saveSettings(), which reads the whole state back from the widgets.
 * Edits made with the text view's signals blocked save explicitly or wait for a later save.
 * Closing runs windowWillClose() once per showing.
 */
#include "recordings/panels/KivraNotesWindowController.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/panels/KivraNotesSettings.h"
#include "recordings/panels/KivraToolbarSliderView.h"
#include "recordings/panels/PlaceholderTextView.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QWidgetAction>

namespace {
constexpr int textInset = 20;
constexpr double bodyPointSize = 14;

QFont bodyFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(bodyPointSize);
    return font;
}

// The font named, or the system font at that size, or the large-title font.
QFont fontFor(const KivraNotesSettings& settings)
{
    // families() is checked first because QFont accepts an unknown name and silently substitutes
    // another family. A family that is not installed, at 18 points, gives the system font at 18; a
    // size of 0 or less, such as the -1 that a font sized in pixels reports, gives the title font.
    if (settings.fontSize > 0 && !settings.fontName.isEmpty() &&
        QFontDatabase::families().contains(settings.fontName)) {
        QFont font(settings.fontName);
        font.setPointSizeF(settings.fontSize);
        return font;
    }
    if (settings.fontSize > 0) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(settings.fontSize);
        return font;
    }
    const KivraNotesSettings defaults = KivraNotesSettings::defaults();
    QFont font(defaults.fontName);
    font.setPointSizeF(defaults.fontSize);
    return font;
}

bool onSomeScreen(const QRect& frame)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        // A single shared pixel is enough, so a window mostly off the edge keeps its place.
        if (screen->geometry().intersects(frame))
            return true;
    }
    return false;
}
} // namespace

KivraNotesWindowController::KivraNotesWindowController(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("KivraNotesWindow"));
    // Floating above other windows, with a title bar the user closes it by.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    m_textView = new PlaceholderTextView(this);
    m_textView->setObjectName(QStringLiteral("notesTextView"));
    setCentralWidget(m_textView);
    // The size that stays when the stored object has no width and height keys.
    resize(480, 360);
}

KivraNotesWindowController::~KivraNotesWindowController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QStringList KivraNotesWindowController::toolbarItemIdentifiers()
{
    return {ToolbarItemClear, ToolbarItemFonts, ToolbarItemOpacity};
}

void KivraNotesWindowController::buildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(ToolbarIdentifier);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // The list sets the order of the items on the toolbar; an identifier without a branch here
    // adds nothing.
    for (const QString& identifier : toolbarItemIdentifiers()) {
        if (identifier == ToolbarItemClear) {
            QAction* clear = m_toolbar->addAction(
                QIcon::fromTheme(QStringLiteral("edit-clear"), style()->standardIcon(QStyle::SP_TrashIcon)),
                tr("Clear"), this, &KivraNotesWindowController::clearClicked);
            clear->setObjectName(identifier);
        } else if (identifier == ToolbarItemFonts) {
            QAction* fonts =
                m_toolbar->addAction(QIcon::fromTheme(QStringLiteral("preferences-desktop-font")),
                                     tr("Fonts"), this, &KivraNotesWindowController::openFontsPanel);
            fonts->setObjectName(identifier);
        } else if (identifier == ToolbarItemOpacity) {
            delete m_opacitySliderView; // replaces any earlier one
            m_opacitySliderView = new KivraToolbarSliderView(m_toolbar);
            m_opacitySliderView->setObjectName(identifier);
            // Set before connecting, so that it cannot reach opacityChanged(). m_loaded is already
            // true here, and a save now would write the still empty text over the notes not yet
            // restored.
            m_opacitySliderView->setValue(1.0);
            connect(m_opacitySliderView, &KivraToolbarSliderView::valueChanged, this,
                    &KivraNotesWindowController::opacityChanged);
            m_toolbar->addWidget(m_opacitySliderView);
        }
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
}

void KivraNotesWindowController::windowDidLoad()
{
    // A second call would add another toolbar and another textChanged connection.
    if (m_loaded)
        return;
    m_loaded = true;
    buildToolbar();
    setWindowTitle(tr("Notes"));

    PlaceholderTextView* text = m_textView;
    // Set directly, not through applyFont(), which would save the empty text before
    // restoreSettings() has read the stored one.
    text->setFont(bodyFont());
    text->document()->setDocumentMargin(textInset);
    text->setUndoRedoEnabled(true);
    text->setPlaceholderString(Placeholder);
    // Answers true for each listed action, even one that finds nothing to do, such as a copy
    // without a selection.
    text->editHandler = [this](PlaceholderTextView::EditAction action) {
        switch (action) {
        case PlaceholderTextView::EditAction::Copy:
            copy();
            return true;
        case PlaceholderTextView::EditAction::Cut:
            cut();
            return true;
        case PlaceholderTextView::EditAction::Paste:
            paste();
            return true;
        case PlaceholderTextView::EditAction::SelectAll:
            selectAll();
            return true;
        case PlaceholderTextView::EditAction::Delete:
            deleteSelection();
            return true;
        case PlaceholderTextView::EditAction::Undo:
            undo();
            return true;
        case PlaceholderTextView::EditAction::Redo:
            redo();
            return true;
        }
        return false;
    };
    setWindowOpacity(1.0);

    restoreSettings();
    // Connected after the restore, so filling in the stored text does not count as an edit. Each
    // later change rewrites the whole record.
    connect(text, &QPlainTextEdit::textChanged, this, [this] {
        if (m_textView)
            m_textView->viewport()->update();
        saveSettings();
    });
}

void KivraNotesWindowController::restoreSettings()
{
    if (!m_textView)
        return;
    // Read completely before anything is applied: applyFont() below saves the window's current
    // state, so the values needed after it must come from this copy.
    const KivraNotesSettings settings = KivraNotesSettings::load();
    {
        const QSignalBlocker blocker(m_textView);
        m_textView->setPlainText(settings.text);
    }
    applyFont(fontFor(settings));

    // Kept within 0.5 to 1.0: a stored 0 would hide the window for good.
    const double opacity = settings.clampedOpacity();
    if (opacity != settings.opacity)
        Log::info(QStringLiteral("[notes] stored opacity %1 taken as %2").arg(settings.opacity).arg(opacity));
    setWindowOpacity(opacity);
    if (m_opacitySliderView)
        m_opacitySliderView->setValue(opacity);

    const int width = settings.windowWidth ? qRound(*settings.windowWidth) : this->width();
    const int height = settings.windowHeight ? qRound(*settings.windowHeight) : this->height();
    QRect frame(pos(), QSize(qMax(width, 1), qMax(height, 1)));
    bool centre = !settings.hasOrigin();
    if (!centre) {
        // The height must be settled by now, because the stored origin is the bottom-left corner
        // and the top follows from it.
        frame.moveTopLeft(settings.topLeft(frame.height()));
        if (!onSomeScreen(frame)) {
            Log::info(
                QStringLiteral("[notes] the saved frame lies on no screen; the notes go to the middle"));
            centre = true;
        }
    }
    if (centre) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // QRect::center() rounds down, so 0.5 is added back: across 1920 pixels from 0 it
            // gives 959, and 959.5 - 480 / 2 = 719.5 rounds to 720, which is (1920 - 480) / 2.
            const QRect area = screen->availableGeometry();
            frame.moveTopLeft(QPoint(qRound(area.center().x() + 0.5 - width * 0.5),
                                     qRound(area.center().y() + 0.5 - height * 0.5)));
        }
    }
    // Geometry without the title bar and borders, the same rectangle saveSettings() stores. Saving
    // frameGeometry() instead would shift the window at each restore.
    setGeometry(frame);
}

void KivraNotesWindowController::saveSettings()
{
    // Nothing is written before windowDidLoad() has begun, so a bare window cannot replace the
    // stored record.
    if (!m_textView || !m_loaded)
        return;
    KivraNotesSettings settings;
    settings.text = m_textView->toPlainText();
    const QFont font = m_textView->font();
    settings.fontName = font.family();
    settings.fontSize = font.pointSizeF();
    settings.opacity = windowOpacity();
    settings.setFrame(geometry());
    settings.store();
}

void KivraNotesWindowController::applyFont(const QFont& font)
{
    if (!m_textView)
        return;
    // One font for the whole text, the typing and the placeholder.
    m_textView->setFont(font);
    m_textView->document()->setDefaultFont(font);
    // The default font does not reach text that carries a font of its own, such as what paste()
    // inserts, so the font is merged into the existing characters as well. Merging leaves their
    // colour as it is.
    if (!m_textView->document()->isEmpty()) {
        QTextCursor all(m_textView->document());
        all.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFont(font);
        all.mergeCharFormat(format);
    }
    m_textView->viewport()->update();
    saveSettings();
}

void KivraNotesWindowController::clearClicked()
{
    if (!m_textView || m_textView->toPlainText().isEmpty())
        return;
    auto* alert = new QMessageBox(QMessageBox::Critical, tr("Clear Notes?"), tr("Clear Notes?"),
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("clearNotesAlert"));
    alert->setInformativeText(tr("This action cannot be undone."));
    QPushButton* clear = alert->addButton(tr("Clear"), QMessageBox::AcceptRole);
    alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert, clear] {
        if (alert->clickedButton() == clear && m_textView) {
            // Stored at the next save, at the latest when the window closes.
            const QSignalBlocker blocker(m_textView);
            // clear() also drops the undo history, so undo() cannot bring the text back.
            m_textView->clear();
            m_textView->viewport()->update();
        }
    });
    alert->open();
}

void KivraNotesWindowController::openFontsPanel()
{
    if (!m_textView)
        return;
    // Made on first use and kept as a child of the window, so later calls show the same dialog. It
    // has no buttons; a font picked is applied at once through currentFontChanged.
    if (!m_fontPanel) {
        m_fontPanel = new QFontDialog(this);
        m_fontPanel->setObjectName(QStringLiteral("notesFontPanel"));
        m_fontPanel->setOption(QFontDialog::NoButtons);
        m_fontPanel->setModal(false);
        // One above the notes window.
        m_fontPanel->setWindowFlags(m_fontPanel->windowFlags() | Qt::WindowStaysOnTopHint);
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this, [this](const QFont& font) {
            if (m_textView && font != m_textView->font())
                applyFont(font);
        });
    }
    m_textView->setFocus();
    {
        // Showing the present font is not a choice by the user, so it must not arrive at
        // applyFont() and its save.
        const QSignalBlocker blocker(m_fontPanel);
        m_fontPanel->setCurrentFont(m_textView->font());
    }
    m_fontPanel->show();
    m_fontPanel->raise();
    m_fontPanel->activateWindow();
}

void KivraNotesWindowController::opacityChanged(double value)
{
    setWindowOpacity(value);
    saveSettings();
}

void KivraNotesWindowController::copy()
{
    if (!m_textView || !m_textView->textCursor().hasSelection())
        return;
    QString text = m_textView->textCursor().selectedText();
    // selectedText() marks line ends with U+2029 and U+2028 instead of newlines, so two copied
    // lines would otherwise reach other programs without a newline between them.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'))
        .replace(QChar::LineSeparator, QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(text);
}

void KivraNotesWindowController::cut()
{
    if (!m_textView || !m_textView->textCursor().hasSelection())
        return;
    // Copied first, since the removal takes the selection with it.
    copy();
    deleteSelection();
}

void KivraNotesWindowController::paste()
{
    if (!m_textView)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    const QString text = data->text();
    QTextCursor cursor = m_textView->textCursor();
    // Only the plain text is taken, in the view's own font and colour, so formatting from the
    // source does not enter the notes. insertText() replaces the selection if there is one.
    QTextCharFormat format;
    format.setFont(m_textView->font());
    format.setForeground(m_textView->palette().color(QPalette::Text));
    {
        // Blocked so that the edit does not save through textChanged in addition to the save at
        // the end.
        const QSignalBlocker blocker(m_textView);
        cursor.insertText(text, format);
        m_textView->setTextCursor(cursor); // the caret right after the insertion
    }
    raise();
    activateWindow();
    m_textView->viewport()->update();
    saveSettings();
}

void KivraNotesWindowController::selectAll()
{
    if (m_textView)
        m_textView->selectAll();
}

void KivraNotesWindowController::deleteSelection()
{
    if (!m_textView)
        return;
    QTextCursor cursor = m_textView->textCursor();
    if (!cursor.hasSelection())
        return;
    {
        const QSignalBlocker blocker(m_textView);
        cursor.removeSelectedText();
        // textCursor() returned a copy, so the changed cursor has to be handed back.
        m_textView->setTextCursor(cursor);
    }
    m_textView->viewport()->update();
    saveSettings();
}

// Signals stay on here, so a changed text is saved through textChanged; the same holds for redo().
void KivraNotesWindowController::undo()
{
    if (m_textView)
        m_textView->undo();
}

void KivraNotesWindowController::redo()
{
    if (m_textView)
        m_textView->redo();
}

void KivraNotesWindowController::windowWillClose()
{
    // The order matters: the state is saved while text and geometry are in place, the setting is
    // off before observers hear of the change, and the callback comes last because it leads to
    // this window being dropped.
    saveSettings();
    if (m_fontPanel)
        m_fontPanel->close();
    NotificationCenter::defaultCenter().removeObserver(this);
    VeskPreferences::setNotesEnabled(false);
    NotificationCenter::defaultCenter().post(NotesStateChangedNotification);
    if (onClosedByUser)
        onClosedByUser();
}

void KivraNotesWindowController::closeEvent(QCloseEvent* event)
{
    // A repeated close event before the next showing does not run the closing steps again;
    // showEvent() clears the flag.
    if (!m_closing) {
        m_closing = true;
        windowWillClose();
    }
    QMainWindow::closeEvent(event);
}

void KivraNotesWindowController::showEvent(QShowEvent* event)
{
    m_closing = false;
    QMainWindow::showEvent(event);
}

void KivraNotesWindowController::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A move while the window is hidden, such as the placing in restoreSettings() before the first
    // showing, is not saved.
    if (isVisible())
        saveSettings();
}

void KivraNotesWindowController::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        saveSettings();
}

void KivraNotesWindowController::changeEvent(QEvent* event)
{
    // The window made key: the text takes the keyboard, its shortcuts stand in
    // for the Edit menu.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_textView)
        m_textView->setFocus();
    QMainWindow::changeEvent(event);
}
