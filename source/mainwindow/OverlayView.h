#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class AnnotateContentDraggingView;
class AnnotateContentDraggingViewDelegate;
class OverlaySpinner;
class QLabel;

// The dark rounded notice panel shown over a window's content: a 32-point icon
// or a spinner at the top, a one-line white message below it and an optional
// smaller second line, which is a link when one is given. A draggable fill lays
// a drag handle over the whole panel. The panel sizes itself to its content and
// sits just above the middle of its parent.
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
    static constexpr int IconSide = 32;
    static constexpr int BottomMargin = 20;
    static constexpr int TopMargin = 20;
    static constexpr int SubMessageGap = 4;
    static constexpr int MessageGap = 10;
    static constexpr int MinimumWidth = 110;
    static constexpr int NarrowContent = 66;
    static constexpr int SideMargins = 44;
    static constexpr qreal DrawnCornerRadius = 5;
    static constexpr int MessagePixelSize = 15;
    static constexpr int SubMessagePixelSize = 13;
    static inline const QColor LinkColor = QColor(57, 146, 241);

    explicit OverlayView(QWidget* parent = nullptr);
    ~OverlayView() override;

    // Fills and lays the panel out; safe to call from any thread (the work runs
    // on the main thread, at once when called there).
    void setMessage(const QString& message, int iconType, const QString& subMessage,
                    const QUrl& subMessageLink, bool isDraggable);

    // The owner's rounded clip (its "layer"): once set, the panel's corners are
    // cut at that radius and a fill paints a black background under the drawn panel.
    void setLayerCornerRadius(qreal radius);
    qreal layerCornerRadius() const { return m_layerCornerRadius; }
    bool hasBlackBackground() const { return m_blackBackground; }

    // Handed to the drag handle, now and whenever a draggable fill makes one.
    void setDraggingDelegate(AnnotateContentDraggingViewDelegate* delegate);
    AnnotateContentDraggingViewDelegate* draggingDelegate() const { return m_draggingDelegate; }

    QString message() const { return m_message; }
    int iconType() const { return m_iconType; }
    QString subMessage() const { return m_subMessage; }
    QUrl subMessageLink() const { return m_subMessageLink; }
    bool isDraggable() const { return m_isDraggable; }
    // The image named for an icon type ("overlay-done", "overlay-drag",
    // "overlay-failed", "overlay-network"); empty for the spinner and others.
    static QString imageNameForIconType(int iconType);

    QLabel* messageTextField() const { return m_messageTextField; }
    QLabel* subMessageTextView() const { return m_subMessageTextView; }
    QLabel* iconImageView() const { return m_iconImageView; }
    OverlaySpinner* throbber() const { return m_throbber; }
    AnnotateContentDraggingView* draggingView() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyMessage();
    void placeInParent();

    QString m_message;
    int m_iconType = IconSpinner;
    QString m_subMessage;
    QUrl m_subMessageLink;
    bool m_isDraggable = false;
    bool m_blackBackground = false;
    qreal m_layerCornerRadius = 0;
    AnnotateContentDraggingViewDelegate* m_draggingDelegate = nullptr;
    QLabel* m_messageTextField = nullptr;
    QLabel* m_subMessageTextView = nullptr;
    QLabel* m_iconImageView = nullptr;
    OverlaySpinner* m_throbber = nullptr;
    QPointer<AnnotateContentDraggingView> m_draggingView;
};
