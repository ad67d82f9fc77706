#pragma once

#include "foundation/EmailTokenModel.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QLineEdit;
class QMenu;
class VeskEmailFieldDelegate;

// An entry field for a list of e-mail recipients. Every address typed or pasted
// becomes a token drawn as a rounded chip; an entry that is no address stays
// plain text. Valid tokens offer a one-item "Remove" menu, tokens listed as not
// removable cannot be deleted from the keyboard, and the controller hears after
// every change which entries fail the address test.
//
// Tokens are painted on the viewport (so thousands of them stay cheap); the text
// still being typed lives in a line edit placed after the last token.
class VeskEmailField : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class TokenStyle
    {
        Rounded,
        PlainText
    };

    explicit VeskEmailField(QWidget* parent = nullptr);
    ~VeskEmailField() override;

    // Held weakly: a delegate that is a QObject is forgotten once destroyed.
    void setControllerDelegate(VeskEmailFieldDelegate* delegate);
    VeskEmailFieldDelegate* controllerDelegate() const;

    void setNotRemovableTokens(const QStringList& tokens);
    QStringList notRemovableTokens() const { return m_model.notRemovableTokens(); }

    // One string per token, the text being typed last.
    QStringList objectValue() const { return m_model.strings(); }
    void clearText();
    void setEmails(const QStringList& emails);
    // The valid addresses when `valid`, else the entries that fail the test.
    QStringList getEmails(bool valid) const;
    // True when no entry fails; otherwise tells the delegate which do.
    bool validateEmails();

    static TokenStyle styleForRepresentedObject(const QString& token);
    bool hasMenuForRepresentedObject(const QString& token) const { return m_model.hasMenu(token); }
    // The token's "Remove" menu (deleted when it closes), or null when it has none.
    QMenu* menuForRepresentedObject(const QString& token);

    // Typing or pasting: replaces the selected tokens or text, then splits.
    void insertText(const QString& text);
    void selectTokens(qsizetype first, qsizetype count);
    qsizetype selectionStart() const { return m_selectionStart; }
    qsizetype selectionCount() const { return m_selectionCount; }
    // Where token `index` is drawn, in viewport coordinates.
    QRect tokenRect(qsizetype index) const;
    QLineEdit* editor() const { return m_editor; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // The "Remove" item's action: deletes the selected tokens.
    void removeTokenFromRecipients(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyAppearance();
    bool handleEditorKey(QKeyEvent* event);
    void editorTextEdited(const QString& text);
    void commitEditingText();
    bool deleteSelection();
    void replaceSelection();
    void clearSelection();
    qsizetype tokenAt(const QPoint& viewportPoint) const;
    void relayout();
    void textDidChange();

    EmailTokenModel m_model;
    QLineEdit* m_editor = nullptr;
    VeskEmailFieldDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QVector<QRect> m_tokenRects;
    qsizetype m_selectionStart = -1;
    qsizetype m_selectionCount = 0;
    int m_contentHeight = 0;
};
