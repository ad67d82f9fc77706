#pragma once

#include <QString>
#include <QStringList>

// The contents of an e-mail entry field: the tokens made so far, the text still
// being typed, the addresses that may not be deleted, and the rules that turn
// typed text into tokens, test them and guard deletions.
//
// Positions follow the field's editing text: a valid token takes one character
// there, any other string as many characters as it has.
class EmailTokenModel
{
public:
    // What separates tokens in typed or pasted text.
    static bool isTokenizingCharacter(QChar c);
    // The token for a typed text: the part between the first "<" and the first
    // ">" when both are there in that order, else the text itself.
    static QString representedObject(const QString& editingString);
    static bool isValid(const QString& token);

    // The parts of every string (split at each single space) whose address test
    // equals `valid`, in order.
    static QStringList emails(const QStringList& strings, bool valid);
    // Whether a deletion whose range starts at `rangeStart` may go ahead.
    static bool allowsDeletion(const QStringList& strings, qsizetype rangeStart,
                               const QStringList& notRemovable);
    // The number of characters a string takes in the editing text.
    static qsizetype editingLength(const QString& string);

    const QStringList& tokens() const { return m_tokens; }
    void setTokens(const QStringList& tokens) { m_tokens = tokens; }
    const QString& editingText() const { return m_editingText; }
    void setEditingText(const QString& text) { m_editingText = text; }
    // The tokens followed by the text being typed, when there is some.
    QStringList strings() const;
    void clear();

    const QStringList& notRemovableTokens() const { return m_notRemovable; }
    void setNotRemovableTokens(const QStringList& tokens) { m_notRemovable = tokens; }
    // Whether a token offers its one-item menu.
    bool hasMenu(const QString& token) const;

    // Takes typed text: every piece ended by a tokenizing character becomes a
    // token (empty pieces are skipped), the rest stays as the editing text.
    // Answers whether any token was made.
    bool takeTypedText(const QString& text);
    // Turns the editing text into a token. Answers whether there was one.
    bool commitEditingText();

    // Where token `index` starts in the editing text.
    qsizetype position(qsizetype index) const;
    // Removes tokens [first, first + count) when the guard allows a deletion
    // starting at `rangeStart`. Answers whether they were removed.
    bool removeTokens(qsizetype first, qsizetype count, qsizetype rangeStart);
    // Tokens [first, first + count) replaced by typed or pasted text: always allowed.
    void replaceTokens(qsizetype first, qsizetype count);
    // Backspace right after the last token: the range is that token's last character.
    bool removeLastTokenBackward();
    // A selection of tokens [first, first + count): the range starts at the first one.
    bool removeSelectedTokens(qsizetype first, qsizetype count);

private:
    QStringList m_tokens;
    QString m_editingText;
    QStringList m_notRemovable;
};
