#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class ScrollCaptureManager;
#include "foundation/ui/controls/VeskHoverButton.h"

// The small window with Done, Cancel and Help that sits under the selection
// of a running scrolling capture (or, without room there, inside it above its
// bottom edge). Left out of the capture's grabs. Main thread.
class ScrollingScreenshotActionsPanel : public QWidget
{
    Q_OBJECT
public:
    enum class ActionPanelPosition
    {
        bottom = 0,
        bottomRaised = 1,
    };
    static constexpr int PanelWidth = 240;
    static constexpr int PanelHeight = 44;

    explicit ScrollingScreenshotActionsPanel(QWidget* parent = nullptr);

    void setDelegate(ScrollCaptureManager* delegate) { m_delegate = delegate; }
    ScrollCaptureManager* delegate() const { return m_delegate; }
    ActionPanelPosition position() const { return m_position; }

    // Where a panel of this size goes for a selection; both rectangles in
    // global coordinates (top-left origin), the view being the overlay's.
    // `adjustments` receives the log lines of the placement.
    static QRect placement(const QRect& selection, const QRect& view, const QSize& panel,
                           ActionPanelPosition* position, QStringList* adjustments = nullptr);
    // Places the panel by placement() and logs its adjustments.
    void placeBelowSelection(const QRect& selection, const QRect& view);
    void applyPanelStyle();
    // Fades in over 0.4 s.
    void fadeIn();

    VeskHoverButton* stopResumeButton() const { return m_done; }
    VeskHoverButton* cancelButton() const { return m_cancel; }
    VeskHoverButton* helpButton() const { return m_help; }

    void doneClicked();
    void cancelClicked();
    void helpClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ScrollCaptureManager* m_delegate = nullptr;
    ActionPanelPosition m_position = ActionPanelPosition::bottom;
    QPointer<VeskHoverButton> m_done;
    QPointer<VeskHoverButton> m_cancel;
    QPointer<VeskHoverButton> m_help;
};
