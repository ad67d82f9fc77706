#pragma once

#include <QLineEdit>

// The one-line title of the drop header: no frame, clear background, and,
// while it is not being edited, its text truncated in the middle when it does
// not fit.
class DropTitleField : public QLineEdit
{
    Q_OBJECT

public:
    explicit DropTitleField(QWidget* parent = nullptr);

    // What the field shows while it is not edited.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isEditing() const;
};
