#pragma once

#include <QMargins>
#include <QPlainTextEdit>

#include <functional>

// The notes' text view: draws its placeholder while it is empty, and hands
// the edit shortcuts (copy, cut, paste, select all, delete, undo, redo) to
// the handler installed by its window, which stands in for the Edit menu.
class PlaceholderTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    enum class EditAction
    {
        Copy,
        Cut,
        Paste,
        SelectAll,
        Delete,
        Undo,
        Redo,
    };

    explicit PlaceholderTextView(QWidget* parent = nullptr);

    QString placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const QString& placeholder);
    // Top 10, left 12, bottom 0, right 12.
    QMargins placeholderInsets() const { return m_insets; }
    // Where the placeholder is drawn within a rectangle being drawn.
    QRect placeholderRect(const QRect& drawn) const;

    std::function<bool(EditAction)> editHandler;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_placeholder;
    QMargins m_insets{12, 10, 12, 0};
};
