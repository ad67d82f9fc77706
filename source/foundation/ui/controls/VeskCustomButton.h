#pragma once

#include "foundation/ui/controls/VeskButton.h"

// A button with spaced-out title letters that shows the pointing hand while
// the mouse is over it (and does not fade: it handles hovering itself).
class VeskCustomButton : public VeskButton
{
    Q_OBJECT

public:
    explicit VeskCustomButton(QWidget* parent = nullptr);
    explicit VeskCustomButton(const QString& title, QWidget* parent = nullptr);

    // Points between letters. 1 at creation, not applied until set.
    qreal characterSpacing() const { return m_characterSpacing; }
    void setCharacterSpacing(qreal spacing);
    // Whether the title carries spacing of its own (set once characterSpacing is).
    bool hasSpacedTitle() const { return m_spacedTitle; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal m_characterSpacing = 1;
    bool m_spacedTitle = false;
};
