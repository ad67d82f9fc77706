#pragma once

#include <QByteArray>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;

class VeskErrorViewButton;

// The red error banner across the top of a window: a one-line message and an
// optional button. Presented, it slides down from above the host's top edge
// into view; dismissed (or clicked anywhere) it slides back up and deletes
// itself. A message wider than its label is cut at its end. The button's
// action has no target: it is sent along the responder chain from the focus
// widget. Main thread; presenting from another thread moves there.
class VeskErrorView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DefaultWidth = 300;
    static constexpr int Height = 47;
    static constexpr int ShadowHeight = 3;
    static constexpr int LabelX = 10;
    static constexpr int LabelWidth = 280;
    static constexpr int LabelWidthWithButton = 208;
    static constexpr int ButtonWidth = 62;
    static constexpr int ButtonHeight = 24;
    // The button's top edge (14 points above the banner's bottom).
    static constexpr int ButtonY = Height - 14 - ButtonHeight;
    static constexpr int PresentDurationMs = 250;
    static constexpr int DismissDurationMs = 150;

    VeskErrorView(const QString& message, const QString& buttonTitle, const QByteArray& action,
                  QWidget* parent = nullptr);
    ~VeskErrorView() override;

    static VeskErrorView* errorViewWithError(const QString& message);
    static VeskErrorView* errorViewWithError(const QString& message, const QString& buttonTitle,
                                             const QByteArray& action);

    // The message's font (the default medium font at 12 points) and colour.
    static QFont messageFont();
    static QColor messageColor();

    QLabel* textField() const { return m_textField; }
    VeskErrorViewButton* button() const { return m_button; }
    QString error() const { return m_message; }
    QByteArray action() const { return m_action; }
    void setError(const QString& message);

    // Slides in at the top of host, which takes it as a child.
    void presentInView(QWidget* host);
    // Slides out and then deletes itself. Again while leaving: nothing more.
    void dismiss();
    bool isDismissing() const { return m_dismissing; }
    // The current slide, or null.
    QParallelAnimationGroup* animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutContents();
    void updateShownText();
    void slide(int toY, qreal toOpacity, int durationMs, bool easeInOut);

    QString m_message;
    QByteArray m_action;
    QLabel* m_textField = nullptr;
    VeskErrorViewButton* m_button = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPointer<QParallelAnimationGroup> m_animation;
    bool m_dismissing = false;
};
