/*
 * Builds the help layer as one vertical layout of hint groups, buttons and a hidden settings
 * panel, with the mode switch placed by hand near the bottom edge. Taps and segment choices are
 * passed to the delegate, which decides what they do. Because the widget covers the overlay, its
 * mask is cut down to the parts now showing, and this has to be redone whenever something is
 * shown, hidden, moved or resized. The wording is set by setRecordingTexts, and the mode switch
 * appears after setShowsModeSwitch(true).
 */
#include "capture/KivraSelectionView.h"

#include "capture/SegmentControlView.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kControlBottomMargin = 30;

QLabel* helpLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    // The words have to be inside the mask to be drawn, so the mask cannot let presses through
    // here. This attribute makes the mouse skip the label instead.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QPushButton* hudButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Without keyboard focus a button cannot swallow Space as a click, so the keys named in the
    // hints stay with the widget that has the focus.
    button->setFocusPolicy(Qt::NoFocus);
    // A child without a cursor of its own shows the one of its parent, so the arrow is set
    // explicitly.
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0, 0, 0, 90);"
                                         " border: 1px solid rgba(255, 255, 255, 120); border-radius: 6px;"
                                         " padding: 6px 12px; font-size: 14px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 60); }"));
    return button;
}

} // namespace

KivraSelectionView::KivraSelectionView(QWidget* parent)
    : QWidget(parent), m_control(new SegmentControlView(this))
{
    setObjectName(QStringLiteral("selectionView"));
    // The switch belongs to no layout. It is hidden explicitly so that showing the view does not
    // bring it up too; setShowsModeSwitch does that.
    m_control->hide();
    // The delegate is looked up when the signal arrives, so it may be set, swapped or cleared
    // after construction.
    connect(m_control, &SegmentControlView::segmentChosen, this, [this](int index) {
        if (m_delegate)
            m_delegate->didChangeSelectionWithIndex(index);
    });

    auto* column = new QVBoxLayout(this);
    column->addStretch(1);

    auto* defaults = new QWidget(this);
    auto* defaultsColumn = new QVBoxLayout(defaults);
    m_defaultHelp = helpLabel(QString(), defaults);
    defaultsColumn->addWidget(m_defaultHelp);
    // The container is published rather than the label, so hiding it takes the whole hint group
    // out of the layout and the mask.
    defaultHelpLabels = defaults;
    auto* scrolling = new QWidget(this);
    auto* scrollingColumn = new QVBoxLayout(scrolling);
    scrollingColumn->addWidget(helpLabel(tr("Select the part of the window that scrolls"), scrolling));
    scrollingHelpLabels = scrolling;
    column->addWidget(defaults);
    column->addWidget(scrolling);

    auto* defaultKeys = new QWidget(this);
    auto* defaultKeysRow = new QHBoxLayout(defaultKeys);
    m_defaultKeys = helpLabel(QString(), defaultKeys);
    defaultKeysRow->addWidget(m_defaultKeys);
    defaultKeyboardShortcuts = defaultKeys;
    auto* scrollingKeys = new QWidget(this);
    auto* scrollingKeysRow = new QHBoxLayout(scrollingKeys);
    scrollingKeysRow->addWidget(helpLabel(tr("Return: finish   Esc: cancel"), scrollingKeys));
    scrollingKeyboardShortcuts = scrollingKeys;
    // Both labels must exist by now, as the call writes to them unchecked. The screenshot wording
    // is just the starting state.
    setRecordingTexts(false);
    column->addWidget(defaultKeys);
    column->addWidget(scrollingKeys);

    auto* buttons = new QWidget(this);
    m_buttonRow = buttons;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->addStretch(1);
    lastSelectionButton = hudButton(tr("Previous area"), QStringLiteral("lastSelectionButton"), buttons);
    windowSelectionButton = hudButton(tr("Window"), QStringLiteral("windowSelectionButton"), buttons);
    cancelButton = hudButton(tr("Cancel"), QStringLiteral("cancelButton"), buttons);
    settingsButton = hudButton(tr("Settings"), QStringLiteral("settingsButton"), buttons);
    for (QPushButton* button : {lastSelectionButton.data(), windowSelectionButton.data(), cancelButton.data(),
                                settingsButton.data()})
        buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    column->addWidget(buttons);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("settingsPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name so that the white background does not spread to the
    // button inside the panel.
    panel->setStyleSheet(QStringLiteral("#settingsPanel { background: white; border-radius: 6px; }"));
    auto* panelColumn = new QVBoxLayout(panel);
    disableOverlayButton = new QPushButton(tr("Use the plain selection instead of this overlay"), panel);
    disableOverlayButton->setObjectName(QStringLiteral("disableOverlayButton"));
    disableOverlayButton->setFocusPolicy(Qt::NoFocus);
    panelColumn->addWidget(disableOverlayButton);
    panel->hide();
    settings = panel;
    column->addWidget(panel, 0, Qt::AlignHCenter);
    // This stretch and the one at the top share the spare height, which centres the block in the
    // space above the strip kept for the mode switch.
    column->addStretch(1);
    // Room for the mode switch below the buttons.
    column->addSpacing(SegmentControlView::Height + kControlBottomMargin + 20);

    // The handlers are named after keys in the hint line: Return for the previous area, Space for
    // the window, Esc for cancel.
    connect(lastSelectionButton, &QPushButton::clicked, this, &KivraSelectionView::enterButtonTapped);
    connect(windowSelectionButton, &QPushButton::clicked, this, &KivraSelectionView::spaceButtontapped);
    connect(cancelButton, &QPushButton::clicked, this, &KivraSelectionView::escButtonTapped);
    connect(settingsButton, &QPushButton::clicked, this, &KivraSelectionView::settingsTapped);
    connect(disableOverlayButton, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->disableOverlay();
    });
}

void KivraSelectionView::setDelegate(KivraSelectionViewDelegate* delegate)
{
    // The pointer is not owned. Whoever destroys the delegate while the view lives must pass null
    // here first, since later taps call through it.
    m_delegate = delegate;
}

void KivraSelectionView::setShowsModeSwitch(bool shows)
{
    if (!shows) {
        m_control->hide();
        // Clearing the flag lets a later call with true install the switch again, and stops
        // resizeEvent from placing it meanwhile.
        m_controlInstalled = false;
        updateMask();
        return;
    }
    if (m_controlInstalled || !settings)
        return;
    m_controlInstalled = true;
    m_control->show();
    // Outside the layout the switch may overlap other children in a low window, so it goes on top.
    m_control->raise();
    // Placing comes before the mask, which is cut from the switch's current geometry.
    placeControl();
    updateMask();
}

void KivraSelectionView::setRecordingTexts(bool recording)
{
    // A recording's area starts with Return (or its Record button).
    if (recording) {
        m_defaultHelp->setText(tr("Drag to choose the area to record, or click to record the whole screen"));
        m_defaultKeys->setText(tr("Return: record   Space: window   Esc: cancel"));
    } else {
        m_defaultHelp->setText(tr("Drag to capture an area, or click to capture the whole screen"));
        m_defaultKeys->setText(tr("Return: previous area   Space: window   Esc: cancel"));
    }
}

void KivraSelectionView::placeControl()
{
    // In a view 1000 wide and 800 high the switch is 765 wide at x = (1000 - 765) / 2 = 117 and y
    // = 800 - 30 - 50 = 720. In a view 600 wide it shrinks to 600 at x = 0.
    const int width = std::min(SegmentControlView::Width, this->width());
    m_control->setGeometry((this->width() - width) / 2,
                           height() - kControlBottomMargin - SegmentControlView::Height, width,
                           SegmentControlView::Height);
}

void KivraSelectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_controlInstalled)
        placeControl();
    // The mask is in the view's own coordinates, so it is out of date as soon as the children
    // move.
    updateMask();
}

bool KivraSelectionView::event(QEvent* event)
{
    // The base class runs first, so the mask reflects the state after the event. The controller
    // hides buttons and hints without touching the mask; the layout request that follows is what
    // refreshes it.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        updateMask();
    return handled;
}

void KivraSelectionView::updateMask()
{
    QRegion region;
    QList<QWidget*> parts{settings.data(), m_control};
    // The hints' text is drawn too (presses on it go on to the overlay).
    for (QWidget* hints : {defaultHelpLabels.data(), scrollingHelpLabels.data(),
                           defaultKeyboardShortcuts.data(), scrollingKeyboardShortcuts.data()})
        if (hints && hints->isVisibleTo(this))
            for (const QLabel* label : hints->findChildren<QLabel*>()) {
                // The bounding box is laid out with the label's own alignment, so it covers the
                // words where they are drawn and not the empty width beside them.
                const QRect text =
                    label->fontMetrics().boundingRect(label->rect(), int(label->alignment()), label->text());
                // Two pixels of slack are added on each side before moving to view coordinates: a
                // text box at (100, 0) of 200 x 20 becomes (98, -2) of 204 x 24.
                region += text.adjusted(-2, -2, 2, 2).translated(label->mapTo(this, QPoint(0, 0)));
            }
    for (QPushButton* button : {lastSelectionButton.data(), windowSelectionButton.data(), cancelButton.data(),
                                settingsButton.data()})
        parts.append(button);
    // isVisibleTo asks whether a part would show if this view did, so the mask also comes out
    // right before the view is shown. Parts already destroyed are null and are skipped.
    for (QWidget* part : std::as_const(parts)) {
        if (part && part->isVisibleTo(this))
            region += QRect(part->mapTo(this, QPoint(0, 0)), part->size());
    }
    // An empty mask would mean none at all: keep one point.
    setMask(region.isEmpty() ? QRegion(0, 0, 1, 1) : region);
}

void KivraSelectionView::settingsTapped()
{
    if (settings)
        settings->setVisible(!settings->isVisible());
    // A panel just opened must join the mask, or it would be neither drawn nor clickable.
    updateMask();
}

void KivraSelectionView::spaceButtontapped()
{
    if (m_delegate)
        m_delegate->didSelectActionWithAction(WindowMode);
}

void KivraSelectionView::enterButtonTapped()
{
    if (m_delegate)
        m_delegate->didSelectActionWithAction(PreviousArea);
}

void KivraSelectionView::escButtonTapped()
{
    if (m_delegate)
        m_delegate->didSelectActionWithAction(Cancel);
}
