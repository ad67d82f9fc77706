/*
 * Tells a click from a hold by time. A press schedules checkPress; if the button is still held
 * when it runs, the menu opens, otherwise the release has already sent the action. m_mouseIsDown,
 * the press counter and the menu flag carry the press between these handlers. A menu choice and a
 * matching key equivalent both end in sendAction too.
 */
#include "foundation/ui/controls/ToolbarPopUpButton.h"

#include <QIcon>

#include "foundation/ui/style/VeskFonts.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr qreal kFontSize = 12;

// The characters a key stands for, as the key equivalent is written: the
// key's own character (so Ctrl or Shift do not change it), else the text.
QString keyCharacters(const QKeyEvent* event)
{
    // With Ctrl+B the event's text is a control character, but its key still gives "b".
    const int key = event->key();
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(key)).toLower();
    return event->text().toLower();
}

} // namespace

ToolbarPopUpButton::ToolbarPopUpButton(QWidget* parent) : QAbstractButton(parent), m_menu(new QMenu(this))
{
    setFocusPolicy(Qt::NoFocus);
    setFont(VeskFonts::fontNamed(Zovodazarize::defaultLightFontName(), kFontSize));
    setMouseTracking(false);
    // The context object makes Qt drop the task if the button is destroyed before the delay is
    // over.
    m_scheduler = [](int delayMs, QObject* context, std::function<void()> task) {
        QTimer::singleShot(delayMs, context, std::move(task));
    };
    m_menuPresenter = [](ToolbarPopUpButton* button, QMenu* menu) {
        menu->exec(button->mapToGlobal(button->rect().bottomLeft()));
    };
    // The face of the pull-down: an empty item, never listed.
    QAction* face = m_menu->addAction(QString());
    face->setVisible(false);
    // Until a choice is made the face is the selected item; it has no icon, so the button paints
    // its text.
    m_selectedItem = face;
    connect(m_menu, &QMenu::triggered, this, &ToolbarPopUpButton::popUpSelectionChanged);
}

ToolbarPopUpButton::~ToolbarPopUpButton() = default;

void ToolbarPopUpButton::setScheduler(Scheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

void ToolbarPopUpButton::setMenuPresenter(MenuPresenter presenter)
{
    m_menuPresenter = std::move(presenter);
}

void ToolbarPopUpButton::setState(int state)
{
    m_cell.setState(state);
    update();
}

int ToolbarPopUpButton::tag() const
{
    return m_selectedItem ? m_selectedItem->data().toInt() : 0;
}

void ToolbarPopUpButton::sendAction()
{
    // Any state other than 1 becomes 1. The state changes before the signal, so receivers read the
    // new one.
    setState(state() == 1 ? 0 : 1);
    emit actionSent();
}

bool ToolbarPopUpButton::performKeyEquivalent(const QKeyEvent* event)
{
    if (!event || m_keyEquivalent.isEmpty())
        return false;
    // The keypad flag is removed so that a digit typed on the keypad matches the same key
    // equivalent.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~Qt::KeypadModifier & Qt::KeyboardModifierMask;
    if (keyCharacters(event) != m_keyEquivalent.toLower() || modifiers != m_keyEquivalentModifiers)
        return false;
    sendAction();
    return true;
}

void ToolbarPopUpButton::popUpSelectionChanged(QAction* item)
{
    m_selectedItem = item;
    // A button that is already on stays on and sends nothing; only the selected item, and with it
    // the tag, changes.
    if (state() == 0)
        sendAction();
}

void ToolbarPopUpButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mouseIsDown = true;
    m_menuWasShownForLastMouseDown = false;
    // Each press gets its own number, which its delayed check carries along.
    const qint32 counter = ++m_mouseDownUniquenessCounter;
    setDown(true);
    m_scheduler(kMenuDelayMs, this, [this, counter] { checkPress(counter); });
}

void ToolbarPopUpButton::checkPress(int counter)
{
    // Press 1 at 0 ms is released at 50 and press 2 follows at 100. The check at 200 holds number
    // 1 while the counter is 2, so it stops; the one at 300 opens the menu if the button is still
    // held.
    if (!m_mouseIsDown || counter != m_mouseDownUniquenessCounter)
        return;
    // Set before the presenter runs, because menu->exec blocks until the menu closes and a choice
    // is handled inside that call.
    m_menuWasShownForLastMouseDown = true;
    m_menuPresenter(this, m_menu);
    // The menu's tracking took the release: the press is over.
    m_mouseIsDown = false;
    setDown(false);
}

void ToolbarPopUpButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mouseIsDown = false;
    // The flag stays set after the menu closes, so a release that still arrives here sends
    // nothing. The next press resets it.
    if (!m_menuWasShownForLastMouseDown)
        sendAction();
    setDown(false);
}

void ToolbarPopUpButton::mouseMoveEvent(QMouseEvent* event)
{
    // The press is decided by time alone, not by where the pointer goes.
    event->accept();
}

void ToolbarPopUpButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The pressed look doubles as the hover look: entering turns it on, and leaving turns it off.
    setDown(true);
}

void ToolbarPopUpButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setDown(false);
}

QSize ToolbarPopUpButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text 40 wide gives a width of 56; text 10 wide would give 26 and is raised to 32.
    return QSize(qMax(32, metrics.horizontalAdvance(text()) + 16), 32);
}

void ToolbarPopUpButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QIcon image = m_selectedItem ? m_selectedItem->icon() : QIcon();
    if (image.isNull()) {
        m_cell.draw(painter, rect(), text(), palette(), isDown());
        return;
    }
    QImage picture = image.pixmap(iconSize(), devicePixelRatioF()).toImage();
    m_cell.draw(painter, rect(), picture, palette(), isDown(), isEnabled(), isActiveWindow());
}
