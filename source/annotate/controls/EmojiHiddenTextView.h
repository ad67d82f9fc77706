#pragma once

#include <QPlainTextEdit>
#include <QString>

// The invisible text view the emoji palette types into. Range requests of the
// input system stay inside its text.
class EmojiHiddenTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype NotFound = -1;

    explicit EmojiHiddenTextView(QWidget* parent = nullptr);

    // The text of [location, location + length) cut to the text's end, or a
    // null string when location is not inside the text; then *actualLocation
    // becomes NotFound and *actualLength 0.
    QString attributedSubstringForProposedRange(qsizetype location, qsizetype length,
                                                qsizetype* actualLocation = nullptr,
                                                qsizetype* actualLength = nullptr) const;
    // Whether an unfinished composition is held.
    bool hasMarkedText() const;
    // Drops an unfinished composition.
    void discardMarkedText();

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Text is about to go in: the replacement string and where.
    void shouldChangeText(const QString& replacement);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_preedit;
};
