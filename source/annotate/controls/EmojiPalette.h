#pragma once

#include <QStringList>
#include <QWidget>

class QGridLayout;

// Our character palette: a small window of emoji that types the chosen one
// into whichever widget of the application has the keyboard focus, the way an
// input method commits text (a QInputMethodEvent). It never takes the focus
// itself. One shared palette for the process.
class EmojiPalette : public QWidget
{
    Q_OBJECT
public:
    static EmojiPalette* shared();
    static EmojiPalette* sharedIfExists();

    static QStringList emoji();

    // Brings the palette to the front near the focused widget.
    void orderFront();
    // Types the text into the focused widget; false when none has the focus.
    static bool typeIntoFocus(const QString& text);

private:
    explicit EmojiPalette(QWidget* parent = nullptr);
};
