/*
 * Fills a list row from an action and swaps its shortcut text for a recorder while a new shortcut
 * is entered. setAction binds the recorder to the action's key and puts a click filter on the
 * text. A click shows the recorder and drops the filter; the recorder's report, relayed by
 * RecorderObserver, restores the text and attaches a fresh filter. Entering a row posts the
 * notification that resets the rows, and a reset takes the same path as a report, so it also
 * closes an open recorder.
 */
#include "mainwindow/actions/ActionViewCell.h"

#include "foundation/ui/controls/HelperShortcutView.h"
#include "foundation/ui/style/AssetColors.h"
#include "mainwindow/actions/ActionImages.h"
#include "mainwindow/actions/ActionsViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int RowHeight = 32;
constexpr int ImageSize = 20;
const QString SetText = QStringLiteral("Set");

// Clicks on the watched widget: the press is taken so that it starts no row
// drag, the release inside the widget runs the handler.
class ClickRecognizer final : public QObject
{
public:
    explicit ClickRecognizer(std::function<void()> handler) : m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The second press of a double click arrives as its own event type, so it is listed too;
        // otherwise it would reach the table.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
            event->type() != QEvent::MouseButtonDblClick)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            // The position is relative to the watched widget, as is rect(), so a press dragged off
            // the text and released outside runs nothing.
            if (widget && widget->rect().contains(mouse->position().toPoint())) {
                // The handler drops this recogniser.
                const auto handler = m_handler;
                handler();
            }
        }
        return true;
    }

private:
    std::function<void()> m_handler;
};

QColor restingTitleColor()
{
    QColor color = AssetColors::colorNamed(QStringLiteral("Slate900"));
    color.setAlphaF(0.8);
    return color;
}

QColor hoverTitleColor()
{
    // A colour name that does not resolve gives an invalid QColor; the fixed blue then stands in
    // for it.
    const QColor color = AssetColors::colorNamed(QStringLiteral("selectedCollection"));
    return color.isValid() ? color : QColor(0x2F, 0x6F, 0xEB);
}

void setTitleColor(QLabel* title, const QColor& color)
{
    // Only the text role changes on a copy of the palette, so the label keeps its other colours.
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, color);
    title->setPalette(palette);
}

// Tells a key that is present but empty from a missing one. No action or no key gives false and
// the row still shows "Set"; a present, empty key gives true and the shortcut text stays hidden.
bool hasEmptyShortcutKey(const std::optional<Action>& action)
{
    return action && action->shortcutKey && action->shortcutKey->isEmpty();
}

} // namespace

class ActionViewCell::RecorderObserver final : public ShortcutCellDelegate
{
public:
    explicit RecorderObserver(ActionViewCell* cell) : m_cell(cell) {}
    void shortcutValueDidChange(HelperShortcutView*) override { m_cell->shortcutValueDidChange(); }

private:
    // Not owned: the cell owns this observer, so the pointer is valid for the observer's whole
    // life.
    ActionViewCell* m_cell;
};

ActionViewCell::ActionViewCell(QWidget* parent)
    : QWidget(parent), m_image(new QLabel(this)), m_title(new QLabel(this)), m_shortcut(new QLabel(this)),
      m_dragImage(new QLabel(this)), m_shortcutRecorderView(new HelperShortcutView(this)),
      m_observer(std::make_unique<RecorderObserver>(this))
{
    setObjectName(QStringLiteral("actionCell"));
    setFixedHeight(RowHeight);
    setMouseTracking(true);
    m_image->setObjectName(QStringLiteral("image"));
    m_image->setFixedSize(ImageSize, ImageSize);
    m_title->setObjectName(QStringLiteral("title"));
    m_shortcut->setObjectName(QStringLiteral("shortcut"));
    m_shortcut->setAlignment(Qt::AlignCenter);
    m_shortcut->setMinimumWidth(48);
    // A rounded field whose border takes its own background colour.
    m_shortcut->setStyleSheet(
        QStringLiteral("QLabel#shortcut { border-radius: 10px; border: 1px solid palette(button);"
                       " background: palette(button); padding: 1px 8px; }"));
    m_shortcut->setCursor(Qt::PointingHandCursor);
    m_dragImage->setObjectName(QStringLiteral("dragImage"));
    m_dragImage->setText(QStringLiteral("\u2261"));
    m_dragImage->setFixedWidth(16);
    m_dragImage->setAlignment(Qt::AlignCenter);
    m_shortcutRecorderView->setObjectName(QStringLiteral("shortcutRecorderView"));
    m_shortcutRecorderView->setFixedWidth(120);
    m_shortcutRecorderView->setVisible(false);
    // Moves without a pressed button reach only widgets that track the mouse. These labels pass
    // them up to the cell, which needs them to change the cursor over the handle; the shortcut
    // text has a cursor of its own.
    for (QWidget* child :
         {static_cast<QWidget*>(m_image), static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_dragImage)})
        child->setMouseTracking(true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(10);
    layout->addWidget(m_image);
    layout->addWidget(m_title, 1);
    // Text and recorder are neighbours in the layout. A hidden widget takes no room there, so
    // whichever is visible fills the same place.
    layout->addWidget(m_shortcut);
    layout->addWidget(m_shortcutRecorderView);
    layout->addWidget(m_dragImage);
    setTitleColor(m_title, restingTitleColor());
}

ActionViewCell::~ActionViewCell()
{
    // The observer is a member and dies before QWidget deletes the child recorder, so the recorder
    // must let go of it here.
    m_shortcutRecorderView->setDelegate(nullptr);
}

QString ActionViewCell::shortcutText(const QString& displayText)
{
    return displayText.isEmpty() ? SetText : displayText;
}

void ActionViewCell::setAction(const std::optional<Action>& action)
{
    m_action = action;
    // Without an action there is nothing to read below, so the widgets are left alone.
    if (!m_action)
        return;
    showActionImage();
    m_title->setText(m_action->name);
    m_shortcut->setText(shortcutText(m_action->shortcutDisplayText()));
    // Must come before attachClickGesture, which installs the filter only on a text that is not
    // hidden.
    m_shortcut->setVisible(!hasEmptyShortcutKey(m_action));
    setAccessibleName(m_action->name);
    setTitleColor(m_title, restingTitleColor());
    m_shortcutRecorderView->setDelegate(m_observer.get());
    if (m_action->shortcutKey && !m_action->shortcutKey->isEmpty())
        m_shortcutRecorderView->bindToDefaultsKey(*m_action->shortcutKey);
    else
        m_shortcutRecorderView->bindToDefaultsKey(QString());
    m_shortcutRecorderView->setVisible(false);
    // A cell filled again keeps the recogniser it has, so one click never runs two handlers.
    if (!m_shortcutClickGesture)
        attachClickGesture();
}

void ActionViewCell::attachClickGesture()
{
    m_shortcutClickGesture = std::make_unique<ClickRecognizer>([this] { recordingShortcutClicked(); });
    m_shortcutClickGesture->setObjectName(QStringLiteral("shortcutClickGesture"));
    // isHidden rather than isVisible: a cell not yet on screen is not visible, though its text is
    // not hidden, and it still needs the filter.
    if (!m_shortcut->isHidden())
        m_shortcut->installEventFilter(m_shortcutClickGesture.get());
}

void ActionViewCell::recordingShortcutClicked()
{
    m_shortcutRecorderView->setEnabled(true);
    m_shortcut->setVisible(false);
    m_shortcutRecorderView->setVisible(true);
    // Focus goes to the recorder's proxy if it names one, else to its first child widget, so that
    // typing goes there without a second click.
    if (QWidget* editor = m_shortcutRecorderView->focusProxy()
                              ? m_shortcutRecorderView->focusProxy()
                              : m_shortcutRecorderView->findChild<QWidget*>())
        editor->setFocus(Qt::MouseFocusReason);
    if (m_shortcutClickGesture) {
        m_shortcut->removeEventFilter(m_shortcutClickGesture.get());
        // The recogniser may be the caller: let it finish first.
        m_shortcutClickGesture.release()->deleteLater();
    }
}

void ActionViewCell::shortcutValueDidChange()
{
    // A row with an empty key never shows its shortcut text, so a reset must not bring it back.
    if (hasEmptyShortcutKey(m_action))
        return;
    QString text;
    if (const std::optional<Shortcut> value = m_shortcutRecorderView->shortcutValue()) {
        const QString modifiers = GlobalShortcutsKeyMap::modifierText(value->modifierFlags());
        // A key named "K" without modifiers shows "K". A key without a name, or no recorded value,
        // leaves the text empty and the label reads "Set".
        const QString key = GlobalShortcutsKeyMap::keyName(value->keyCode());
        // No modifiers is an empty text, not a missing one; a key without a
        // name is missing.
        if (!key.isEmpty())
            text = modifiers + key;
    }
    m_shortcut->setText(shortcutText(text));
    // Shown before the recogniser is attached, since attachClickGesture skips a hidden text.
    m_shortcut->setVisible(true);
    m_shortcutRecorderView->setVisible(false);
    if (!m_shortcutClickGesture)
        attachClickGesture();
}

void ActionViewCell::resetHoverLook()
{
    setTitleColor(m_title, restingTitleColor());
    if (m_action)
        showActionImage();
    shortcutValueDidChange();
}

// Needs an action: m_action is read unchecked, so callers test it first.
void ActionViewCell::showActionImage()
{
    ActionImages::show(m_image, m_action->imageName);
}

void ActionViewCell::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Posted before the colour is set: this row resets along with the others, and posting
    // afterwards would take its hover colour away again.
    NotificationCenter::defaultCenter().post(ActionsViewController::ClearAllCellsNotification);
    setTitleColor(m_title, hoverTitleColor());
    if (m_action)
        showActionImage();
}

void ActionViewCell::mouseMoveEvent(QMouseEvent* event)
{
    // The handle's rectangle is mapped to the cell's coordinates, the ones the event position
    // uses.
    const QRect handle(m_dragImage->mapTo(this, QPoint(0, 0)), m_dragImage->size());
    if (handle.contains(event->position().toPoint()))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
    // The table under the row starts drags from the moves.
    event->ignore();
}
