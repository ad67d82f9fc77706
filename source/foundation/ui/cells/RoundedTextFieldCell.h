#pragma once

#include <QLineEdit>

// A text field that shows its text centred vertically in its text area while it
// is not being edited; while editing, the line edit places the text itself.
class RoundedTextFieldCell : public QLineEdit
{
    Q_OBJECT

public:
    explicit RoundedTextFieldCell(QWidget* parent = nullptr);

    // The centred rectangle for a text area.
    QRect titleRectForBounds(const QRect& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
