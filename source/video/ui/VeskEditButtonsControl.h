#pragma once

#include <QObject>
#include <QPointer>

#include <QAbstractButton>

// Told when the pointer enters an enabled edit button or leaves it.
class VeskEditButtonsDelegate
{
public:
    virtual ~VeskEditButtonsDelegate() = default;
    virtual void hoveredOverCrop() = 0;
    virtual void hoveredOverCut() = 0;
    virtual void hoverStopped() = 0;
};

// The crop (keep the selection) and cut (remove the selection) buttons: each
// is enabled only when its edit makes sense, and hovering an enabled one lets
// the timeline preview the edit. The cut button is the field trimButton.
class VeskEditButtonsControl : public QObject
{
    Q_OBJECT

public:
    explicit VeskEditButtonsControl(QObject* parent = nullptr);

    QAbstractButton* cropButton() const { return m_cropButton; }
    void setCropButton(QAbstractButton* button) { m_cropButton = button; }
    QAbstractButton* trimButton() const { return m_trimButton; }
    void setTrimButton(QAbstractButton* button) { m_trimButton = button; }
    VeskEditButtonsDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskEditButtonsDelegate* delegate) { m_delegate = delegate; }
    // The area the pointer last entered over an enabled button (a button, or null).
    QObject* lastAreaEntered() const { return m_lastAreaEntered; }

    // Whether a button was made transparent (the editor hides the cut button so).
    static bool isTransparent(const QAbstractButton* button);
    static void setTransparent(QAbstractButton* button, bool transparent);

    // Watches the pointer entering and leaving both buttons.
    void installTrackingAreas();
    // Crop needs a selection of at least 1 s; cut at least 1 s outside it.
    void updateEnabled(double clipSeconds, double selectionSeconds);

    // The pointer entered or left the area of that button.
    void mouseEntered(QObject* area);
    void mouseExited(QObject* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractButton> m_cropButton;
    QPointer<QAbstractButton> m_trimButton;
    VeskEditButtonsDelegate* m_delegate = nullptr;
    QPointer<QObject> m_cropArea;
    QPointer<QObject> m_trimArea;
    QPointer<QObject> m_lastAreaEntered;
};
