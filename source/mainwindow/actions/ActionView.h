#pragma once

#include "foundation/ui/controls/VeskHoverButton.h"
#include "mainwindow/actions/ClickThroughTextField.h"
#include <QLabel>

#include "foundation/ui/controls/Action.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// One tile of the actions toolbar: the action's image, its label and a "new"
// badge under a hover button that covers the whole tile and runs the action.
// The tile itself announces its tooltip while the pointer is over it, and
// shows an enabled or a dimmed look.
class ActionView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TileWidth = 68;
    static constexpr int TileHeight = 68;
    // The label below the image: its top and its distance from the sides and
    // the bottom of the tile, and the smallest size its font shrinks to.
    static constexpr int TitleTop = 40;
    static constexpr int TitleMargin = 2;
    static constexpr int SmallestTitlePixels = 8;

    explicit ActionView(QWidget* parent = nullptr);

    VeskHoverButton* actionButton() const { return m_actionButton; }
    ClickThroughTextField* title() const { return m_title; }
    QLabel* imageView() const { return m_imageView; }
    QLabel* newBadgeView() const { return m_newBadgeView; }
    QColor textColor() const { return m_textColor; }
    std::optional<Action> action() const { return m_action; }
    void setAction(const std::optional<Action>& action) { m_action = action; }
    // The tile's own tag (not its button's); announced with the tooltip.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    // Shows the assigned action: label, image, and a button that leaves the
    // hover look and the tooltip to the tile. Nothing without an action.
    virtual void configure();
    // Label and image at full or half opacity; the button follows.
    virtual void setTileEnabled(bool enabled);
    bool isTileEnabled() const;
    // The label's font at its largest (by default the 9-point font); a title
    // is drawn in it, or smaller until it fits the label.
    void setTitleFont(const QFont& font);

    // The background currently shown (normal or hover colour).
    QColor backgroundColor() const { return m_background; }

    // Pointer over and away from the tile (also sent by the toolbar to clear
    // the hover look).
    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setBackground(const QColor& colour);
    void fitTitle();

    QPointer<VeskHoverButton> m_actionButton;
    QPointer<ClickThroughTextField> m_title;
    QPointer<QLabel> m_imageView;
    QPointer<QLabel> m_newBadgeView;
    const QColor m_textColor;
    std::optional<Action> m_action;
    QFont m_titleFont;
    QColor m_background;
    int m_tag = 0;
};
