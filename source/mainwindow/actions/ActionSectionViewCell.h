#pragma once

#include <QWidget>

class QLabel;

// A section header row of the actions list ("Primary actions",
// "Additional actions").
class ActionSectionViewCell : public QWidget
{
    Q_OBJECT

public:
    explicit ActionSectionViewCell(const QString& text, QWidget* parent = nullptr);

    QLabel* titleName() const { return m_titleName; }

private:
    QLabel* m_titleName;
};
