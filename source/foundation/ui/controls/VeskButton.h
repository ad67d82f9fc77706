#pragma once

#include <QIcon>
#include <QPushButton>

#include <memory>

class ButtonCell;

// A push button that may hand its drawing to a cell. Without a cell it draws as
// any QPushButton does (the plain cell), and the style setters of
// VeskButtonStyleHelper leave it alone. It also keeps an alternate image,
// shown while pressed or, for a checkable button, while on.
class VeskButton : public QPushButton
{
    Q_OBJECT

public:
    explicit VeskButton(QWidget* parent = nullptr);
    explicit VeskButton(const QString& title, QWidget* parent = nullptr);
    ~VeskButton() override;

    ButtonCell* cell() const { return m_cell.get(); }
    void setCell(std::unique_ptr<ButtonCell> cell);

    QIcon alternateIcon() const { return m_alternateIcon; }
    void setAlternateIcon(const QIcon& icon);

    // A button with a cell is pressed while the mouse holds it down.
    bool isHighlighted() const { return isDown(); }

    // What a push button asks for, as the cell, when there is one, widens it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<ButtonCell> m_cell;
    QIcon m_alternateIcon;
};
