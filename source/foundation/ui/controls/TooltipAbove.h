#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QLabel;
class QPoint;
class QWidget;

// Shows a widget's tooltip above the widget instead of under the pointer, and
// takes it away the moment the pointer leaves the widget. A tooltip under the
// pointer covers what lies just below the widget, and stays there a moment
// after the pointer has left: its window then takes the click meant for a
// button beneath it (a drop row's buttons under the row's name). For widgets
// whose neighbours below are clicked right after a look at the tooltip.
class TooltipAbove : public QObject
{
    Q_OBJECT

public:
    // From now on the widget's tooltip (its toolTip()) shows this way; the
    // handler is the widget's child.
    static void install(QWidget* widget);
    // The tooltip window of the widget, when it shows now; else null.
    static QLabel* shownTip(const QWidget* widget);

    // The time a tooltip stays while the pointer rests.
    static constexpr int ShownMs = 10000;
    // Between the tooltip's bottom and the widget's top.
    static constexpr int Gap = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TooltipAbove(QWidget* widget);
    void showTip(const QPoint& pointer);
    void hideTip();

    QWidget* m_widget = nullptr;
    // Made when first shown: a window of its own, the widget's child.
    QPointer<QLabel> m_tip;
    QTimer m_expiry;
};
