#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

// The title view of modal panels: a title and, below it, the name of the drop
// the panel is about.
class VeskModalTitleView : public QWidget
{
    Q_OBJECT

public:
    static inline const QString DropNameAccessibilityLabel = QStringLiteral("Modal Drop Name");

    explicit VeskModalTitleView(QWidget* parent = nullptr);

    // A new title view with its labels styled.
    static VeskModalTitleView* loadFromNibFile(QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* dropNameLabel() const { return m_dropNameLabel; }

    void customizeViewWithTitle(const QString& title, const QString& dropName);

private:
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_dropNameLabel;
};
