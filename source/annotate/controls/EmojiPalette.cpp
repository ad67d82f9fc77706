/*
 * Shows a small grid of emoji and types the clicked one into another widget. orderFront remembers
 * the focus widget and places the window near it; a click then runs typeIntoFocus, which sends the
 * text as an input method commit to the current focus widget or, failing that, the remembered one.
 * This relies on the palette and its buttons not taking the focus themselves.
 */
#include "annotate/controls/EmojiPalette.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputMethodEvent>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

namespace {

// QPointer turns null when the palette is deleted, so shared() can tell and makes a new one.
QPointer<EmojiPalette>& sharedPalette()
{
    static QPointer<EmojiPalette> palette;
    return palette;
}

// The widget the palette types into when no widget of the active window has
// the focus (the palette was clicked in a desktop that moved activation).
QPointer<QWidget>& lastTarget()
{
    static QPointer<QWidget> target;
    return target;
}

constexpr int kColumns = 8;

} // namespace

QStringList EmojiPalette::emoji()
{
    static const QStringList list = [] {
        const char32_t codes[] = {0x1F600, 0x1F602, 0x1F60D, 0x1F60E, 0x1F914, 0x1F622, 0x1F621, 0x1F631,
                                  0x1F44D, 0x1F44E, 0x1F44F, 0x1F64F, 0x1F4AA, 0x1F440, 0x1F449, 0x1F448,
                                  0x1F446, 0x1F447, 0x2705,  0x274C,  0x2757,  0x2753,  0x26A0,  0x1F6AB,
                                  0x1F525, 0x2B50,  0x1F4A1, 0x1F4CC, 0x1F389, 0x1F680, 0x2764,  0x1F41B};
        QStringList result;
        // Built from UTF-32 because many codes do not fit one QChar: 0x1F600 becomes two of them,
        // 0x2705 just one.
        for (const char32_t code : codes)
            result.append(QString::fromUcs4(&code, 1));
        return result;
    }();
    return list;
}

EmojiPalette::EmojiPalette(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("emojiPalette"));
    setWindowTitle(QStringLiteral("Emoji"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(2);
    grid->setContentsMargins(6, 6, 6, 6);
    const QStringList all = emoji();
    for (int i = 0; i < all.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(all.at(i));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(32, 32);
        QFont font = button->font();
        font.setPointSize(16);
        button->setFont(font);
        const QString text = all.at(i);
        connect(button, &QToolButton::clicked, this, [text] { typeIntoFocus(text); });
        // Fills row by row: index 10 lands in row 1, column 2.
        grid->addWidget(button, i / kColumns, i % kColumns);
    }
}

EmojiPalette* EmojiPalette::shared()
{
    if (!sharedPalette()) {
        auto* palette = new EmojiPalette;
        // The palette has no parent to delete it, so the application's end does.
        connect(qApp, &QCoreApplication::aboutToQuit, palette, &QObject::deleteLater);
        sharedPalette() = palette;
    }
    return sharedPalette();
}

EmojiPalette* EmojiPalette::sharedIfExists()
{
    return sharedPalette();
}

void EmojiPalette::orderFront()
{
    QWidget* focus = QApplication::focusWidget();
    lastTarget() = focus;
    // Settles the size first, since the bounds below use width() and height().
    adjustSize();
    if (focus) {
        const QPoint below = focus->mapToGlobal(QPoint(0, focus->height() + 8));
        QPoint topLeft = below;
        if (const QScreen* screen = focus->screen()) {
            const QRect area = screen->availableGeometry();
            // On a screen from 0 to 1919, a palette 282 wide wanted at 1800 moves to 1637. qMax
            // keeps the upper bound from falling below the lower one when the palette is wider
            // than the screen.
            topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - width())));
            topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() - height())));
        }
        move(topLeft);
    }
    show();
    raise();
}

bool EmojiPalette::typeIntoFocus(const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = lastTarget();
    if (!target || text.isEmpty())
        return false;
    // What an input method sends when it commits text.
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent returns after the target has handled the event, so an event on the stack is
    // enough. True means it was sent, not that the target used it.
    QApplication::sendEvent(target, &event);
    return true;
}
