#pragma once

#include "annotate/controls/VeskAnnotateToolButtonBase.h"

#include <QPointer>
#include <QRect>

#include "annotate/controls/EmojiHiddenTextView.h"

// The emoji button: a click puts a tiny invisible text view at its top centre,
// gives it the keyboard focus and opens the emoji palette, which types into it.
// The first text that arrives removes the view, gives the window the focus and
// is posted as "CreateEmojiTextNotification" (object: the button; user info
// "CreateEmojiText": the text). Each click also sends the analytics event
// "emoji_icon_button_selected".
class EmojiButton : public VeskAnnotateToolButtonBase
{
    Q_OBJECT
public:
    static inline const QString CreateEmojiTextNotification = QStringLiteral("CreateEmojiTextNotification");
    static inline const QString CreateEmojiTextKey = QStringLiteral("CreateEmojiText");
    static inline const QString ClickedEvent = QStringLiteral("emoji_icon_button_selected");

    explicit EmojiButton(const QRect& frame, QWidget* parent = nullptr);

    EmojiHiddenTextView* hiddenTextView() const { return m_hiddenTextView; }
    void setHiddenTextView(EmojiHiddenTextView* view) { m_hiddenTextView = view; }

    void clicked();
    // A new hidden text view (the caller keeps it in hiddenTextView).
    EmojiHiddenTextView* createTextView();
    QRect textViewFrame() const;
    void dismissHiddenTextView();
    // Text is about to go into a hidden view: always true.
    bool textViewShouldChangeText(EmojiHiddenTextView* view, const QString& replacement);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<EmojiHiddenTextView> m_hiddenTextView;
};
