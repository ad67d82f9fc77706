#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class ZoomOptionsDelegate;

// The zoom popover: three buttons for 50 %, 100 % and 200 % (tags 1, 2 and 3)
// and one to fit the picture (any other tag). The button of the magnification
// the canvas has when the popover opens is marked. A new one is made at every
// opening; the opener sets the delegate, the canvas window and the current
// magnification before showing it.
class ZoomOptionsView : public QWidget
{
    Q_OBJECT
public:
    static inline const QColor markColor = QColor::fromRgbF(0.35f, 0.56f, 0.86f, 1.0f);

    explicit ZoomOptionsView(QWidget* parent = nullptr);

    void setDelegate(ZoomOptionsDelegate* delegate) { m_delegate = delegate; }
    void setCanvasView(QWidget* canvasWindow) { m_canvasWindow = canvasWindow; }
    double currentMagnification() const { return m_currentMagnification; }
    // Marks the button of exactly 0.5, 1.0 or 2.0; no button for other values.
    void setCurrentMagnification(double magnification);

    QPushButton* zoom1() const { return m_zoom1; }
    QPushButton* zoom2() const { return m_zoom2; }
    QPushButton* zoom3() const { return m_zoom3; }
    QPushButton* fitButton() const { return m_fit; }
    // The button with this tag is marked.
    bool isMarked(const QPushButton* button) const;

    // A button's action: its tag gives 0.5, 1.0, 2.0, or 0 (fit).
    void maginificationChanged(int tag);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPushButton* addButton(const QString& title, int tag);

    ZoomOptionsDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_canvasWindow;
    double m_currentMagnification = 0;
    QPushButton* m_zoom1 = nullptr;
    QPushButton* m_zoom2 = nullptr;
    QPushButton* m_zoom3 = nullptr;
    QPushButton* m_fit = nullptr;
};
