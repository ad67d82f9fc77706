#pragma once

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QScreen;
class VSKCountDownTimer;

// The large countdown numbers, in a borderless stay-on-top window of their own
// that takes no focus and lets clicks through. Follows its timer's ticks.
class VSKCountDownLabel : public QObject
{
    Q_OBJECT
public:
    // frame: where the numbers go, in global coordinates; the screen the
    // countdown shows on (null: the primary one).
    VSKCountDownLabel(VSKCountDownTimer* timer, QWidget* view, const QRect& frame, QScreen* screen,
                      QObject* parent = nullptr);
    ~VSKCountDownLabel() override;

    QWidget* visual() const { return m_window.get(); }
    QLabel* label() const { return m_label; }
    void setText(const QString& text);
    QString text() const;
    void show();
    void hide();
    bool isVisible() const;
    // Moves the label's window along, 10 points higher.
    void setFrameOrigin(const QPoint& origin);

private:
    std::unique_ptr<QWidget> m_window;
    QLabel* m_label = nullptr;
    QPointer<QWidget> m_view;
};
