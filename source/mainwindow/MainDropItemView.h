#pragma once

#include "drops/VSKDrop.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class MainDropItemViewDelegate;
class QLabel;
class QLineEdit;

// The strip at the top of the drop viewer that shows the drop's name without
// its extension and renames the drop in place. A click on the header makes the
// title editable; Return, the confirm icon or the title losing focus applies
// the new name (the extension is kept and added back), Escape applies the name
// the rename began with. While the drop is still being uploaded the owner
// marks the header read-only, and a click only tells the user to wait.
//
// Uploaded drops are renamed through the drops list (which refuses an empty
// name with its alert); a drop not yet on the service takes the new name at
// once. Main thread only.
class MainDropItemView : public QWidget
{
    Q_OBJECT

public:
    // Characters removed from a new name wherever they stand.
    static inline const QString RemovedCharacters = QStringLiteral("/\\?%*!|\"<>");
    static inline const QString WaitTitle = QStringLiteral("Kivra");
    static inline const QString WaitMessage = QStringLiteral("Rename when the upload completes");
    static inline const QString RenamedEvent = QStringLiteral("drop_renamed");
    static inline const QString RenamedEventSource = QStringLiteral("native_viewer");
    static constexpr int CornerRadius = 5;
    static constexpr int TitleLeadingMargin = 5;
    static constexpr int TitleTrailingMargin = 30;
    static constexpr int IconTrailingMargin = 10;
    static constexpr int IconSize = 11;
    static constexpr qreal TitlePointSize = 12;

    // The look of the header: resting (for the current appearance) or renaming.
    enum class Look
    {
        RestingDark,
        RestingLight,
        Renaming
    };
    // The commands the title hands over while renaming.
    enum class TextCommand
    {
        InsertNewline,
        CancelOperation,
        Other
    };

    // The only way to make a header: stores the drop, takes its
    // isFromAnnotate and sets the header up.
    explicit MainDropItemView(const VSKDropRef& drop, QWidget* parent = nullptr);
    ~MainDropItemView() override;

    // ---- For the owner
    VSKDropRef drop() const { return m_drop; }
    // Shows the drop's name without its extension in the title.
    void setDrop(const VSKDropRef& drop);
    MainDropItemViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(MainDropItemViewDelegate* delegate) { m_delegate = delegate; }
    bool isReadOnly() const { return m_isReadOnly; }
    void setIsReadOnly(bool readOnly) { m_isReadOnly = readOnly; }
    bool isFromAnnotate() const { return m_isFromAnnotate; }
    void setIsFromAnnotate(bool fromAnnotate) { m_isFromAnnotate = fromAnnotate; }

    // ---- State
    bool dropTitleTouched() const { return m_dropTitleTouched; }
    bool isFirstTime() const { return m_isFirstTime; }
    bool isSettingUp() const { return m_isSettingUp; }
    QString oldName() const { return m_oldName; }
    Look look() const { return m_look; }
    // Whether a click on the header starts a rename (detached while one runs).
    bool tapGestureRecognizerAttached() const { return m_tapAttached; }

    // ---- Parts, made on first use
    virtual QLineEdit* dropTitle();
    virtual QLabel* pencilIcon();
    // The confirm icon: shown only while renaming; a click runs didTapEditTitleCheck.
    virtual QLabel* editTitleIcon();

    // ---- Actions
    // A click on the header: the wait notice when read-only, else starts a
    // rename unless one runs or the drop is locked.
    virtual void didTapOnDropTitle();
    // A click on the confirm icon: the wait notice when read-only or locked,
    // else ends the rename and gives the enter notice.
    virtual void didTapEditTitleCheck();

    // ---- The title's editing (also called by the title's own events)
    bool textShouldBeginEditing() { return true; }
    // Applies the rename; always true.
    bool textShouldEndEditing();
    // Back to the resting look (nothing while a rename is being set up).
    virtual void controlTextDidEndEditing();
    // Return and Escape while renaming; answers whether the key was handled.
    bool doCommandBySelector(TextCommand command);
    // Ends a running rename as the window would: applies it, then resets.
    void endEditing();

    // ---- Names
    // "photo" for "photo.png"; the name itself without an extension.
    static QString nameWithoutExtension(const QString& name);
    // `text` + "." + `extension`; `text` alone for an empty extension.
    static QString appendingExtension(const QString& text, const QString& extension);
    static QString removingForbiddenCharacters(const QString& text);

protected:
    // Sets the header up: click handling, resting look, title and icons.
    virtual void setUp();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Look restingLook() const;
    void applyLook(Look look);
    void layoutParts();
    void sendWaitNotice();
    void enterNotice();

    VSKDropRef m_drop;
    MainDropItemViewDelegate* m_delegate = nullptr;
    bool m_dropTitleTouched = false;
    bool m_isFirstTime = true;
    bool m_isReadOnly = false;
    bool m_isSettingUp = false;
    bool m_isFromAnnotate = false;
    bool m_tapAttached = false;
    bool m_editing = false;
    QString m_oldName;
    Look m_look = Look::RestingLight;
    QPointer<QLineEdit> m_dropTitle;
    QPointer<QLabel> m_pencilIcon;
    QPointer<QLabel> m_editTitleIcon;
};
