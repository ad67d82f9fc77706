#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QProgressBar;

// The dark rounded notice panel shown over a window's content: a 32-point icon
// or a spinner, a one-line white message and an optional smaller second line,
// which is a link when one is given. It sizes itself to its content and keeps
// itself centred in its parent.
class OverlayView : public QWidget
{
    Q_OBJECT
public:
    enum IconType
    {
        IconSpinner = 0,
        IconDone = 1,
        IconDrag = 2,
        IconFailed = 3,
        IconNetwork = 4,
    };
    static constexpr int CornerRadius = 10;

    explicit OverlayView(QWidget* parent = nullptr);
    ~OverlayView() override;

    // Lays the panel out; safe to call from any thread (the work runs on the main thread).
    void setMessage(const QString& message, int iconType, const QString& subMessage, const QUrl& subMessageLink,
                    bool isDraggable);

    QString message() const { return m_message; }
    int iconType() const { return m_iconType; }
    QString subMessage() const { return m_subMessage; }
    QUrl subMessageLink() const { return m_subMessageLink; }
    bool isDraggable() const { return m_isDraggable; }
    // The image named for an icon type ("overlay-done", "overlay-drag",
    // "overlay-failed", "overlay-network"); empty for the spinner and others.
    static QString imageNameForIconType(int iconType);
    QLabel* messageLabel() const { return m_messageLabel; }
    QLabel* subMessageLabel() const { return m_subMessageLabel; }
    QLabel* iconLabel() const { return m_iconLabel; }
    QProgressBar* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyMessage();
    void centreInParent();

    QString m_message;
    int m_iconType = IconSpinner;
    QString m_subMessage;
    QUrl m_subMessageLink;
    bool m_isDraggable = false;
    QLabel* m_iconLabel = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_subMessageLabel = nullptr;
};
