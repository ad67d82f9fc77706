#pragma once

#include <QLineEdit>

// A text field whose line is drawn and edited in the same rectangle: its
// natural height, centred vertically in the field's text area, so the text does
// not move when editing begins.
class VeskTextFieldVerticalCell : public QLineEdit
{
    Q_OBJECT

public:
    explicit VeskTextFieldVerticalCell(QWidget* parent = nullptr);

    // The field's own text area (inside its frame), before centring.
    QRect titleRect() const;
    // Where the text is drawn and edited.
    QRect centredTextRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTextMargins();
};
