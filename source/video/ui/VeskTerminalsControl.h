#pragma once

#include "video/ui/VeskTerminal.h"
#include "video/ui/VeskTerminalTimeline.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>

#include "foundation/ui/controls/GlowingNSView.h"
#include <QLabel>
class VeskTerminalsControlDelegate;

// The selection of the video editor: two terminals over a timeline, the
// shadows before, between and after them, and the playhead. It turns mouse
// positions into times and back, refuses (clamps) moves that would take a
// terminal outside the clip or closer than 0.01 s to the other one, and
// reports accepted moves to its delegate. Positions are x coordinates in the
// terminals' parent; the container's frame is the track (its left edge time
// zero, its right edge the clip's end). Times are integer milliseconds.
class VeskTerminalsControl : public QObject, public VeskTerminalDelegate, public VeskTerminalTimelineDelegate
{
    Q_OBJECT

public:
    static constexpr double GLOW_INTENSITY = 0.5;
    // The least gap between the terminals, in milliseconds.
    static constexpr qint64 minimumGap = 10;

    explicit VeskTerminalsControl(QObject* parent = nullptr);
    ~VeskTerminalsControl() override;

    VeskTerminal* rTerminal() const { return m_rTerminal; }
    void setRTerminal(VeskTerminal* terminal);
    VeskTerminal* lTerminal() const { return m_lTerminal; }
    void setLTerminal(VeskTerminal* terminal);
    VeskTerminalTimeline* timeline() const { return m_timeline; }
    void setTimeline(VeskTerminalTimeline* timeline);
    GlowingNSView* lTimelineShadow() const { return m_lShadow; }
    void setLTimelineShadow(GlowingNSView* view);
    GlowingNSView* rTimelineShadow() const { return m_rShadow; }
    void setRTimelineShadow(GlowingNSView* view);
    GlowingNSView* middleTimelineShadow() const { return m_middleShadow; }
    void setMiddleTimelineShadow(GlowingNSView* view);
    QLabel* playHead() const { return m_playHead; }
    void setPlayHead(QLabel* playHead) { m_playHead = playHead; }
    QWidget* containerView() const { return m_containerView; }
    void setContainerView(QWidget* view) { m_containerView = view; }
    VeskTerminalsControlDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskTerminalsControlDelegate* delegate) { m_delegate = delegate; }

    // The delegate's clip duration, or zero without a delegate.
    qint64 clipLength() const;

    void highlightForCrop();
    void highlightForCut();
    void clearHighlight();
    void movePlayHead(qint64 time);
    double xPosition(qint64 time, const QRectF& rect) const;
    // The time at that x of the track.
    qint64 timeForPosition(double x) const;
    bool isLegal(VeskTerminal* terminal, qint64 time) const;
    void resetTerminals();
    void moveTerminal(VeskTerminal* terminal, qint64 time, double deltaX, const QPointF& mousePoint,
                      double centerX);
    void clampTerminal(VeskTerminal* terminal, qint64 time);

    // From the terminals and the timeline.
    void terminalBeganDrag(VeskTerminal* terminal, const QPointF& point) override;
    void terminalDragged(VeskTerminal* terminal, const QPointF& point) override;
    void timelineClickedOrDraggedAtMousePoint(const QPointF& point) override;

    // Lays the shadows out between the terminals.
    void layoutShadows();

private:
    QRectF containerFrame() const;
    void showTime(VeskTerminal* terminal, qint64 time);

    std::unique_ptr<VeskTerminal> m_ownRight;
    std::unique_ptr<VeskTerminal> m_ownLeft;
    QPointer<VeskTerminal> m_rTerminal;
    QPointer<VeskTerminal> m_lTerminal;
    QPointer<VeskTerminalTimeline> m_timeline;
    QPointer<GlowingNSView> m_lShadow;
    QPointer<GlowingNSView> m_rShadow;
    QPointer<GlowingNSView> m_middleShadow;
    QPointer<QLabel> m_playHead;
    QPointer<QWidget> m_containerView;
    VeskTerminalsControlDelegate* m_delegate = nullptr;
};
