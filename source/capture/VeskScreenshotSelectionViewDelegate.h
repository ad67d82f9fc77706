#pragma once

#include <QPointF>
#include <QRectF>

class VeskScreenshotSelectionView;

// What a selection overlay tells the screenshot controller. Points are in the
// overlay's own coordinates (origin at its top left); the reselected rectangle
// is already a capture rectangle (global, origin at the top left of the first
// screen).
class VeskScreenshotSelectionViewDelegate
{
public:
    virtual ~VeskScreenshotSelectionViewDelegate() = default;
    virtual void selectionViewDidStartSelection(VeskScreenshotSelectionView* view, const QPointF& point) = 0;
    virtual void selectionViewDidChangeSelection(VeskScreenshotSelectionView* view, const QPointF& point) = 0;
    virtual void selectionViewDidEndSelection(VeskScreenshotSelectionView* view, const QPointF& point) = 0;
    virtual void selectionViewDidSelectWholeArea(VeskScreenshotSelectionView* view) = 0;
    virtual void selectionViewDidChooseToReselect(VeskScreenshotSelectionView* view, const QRectF& rect) = 0;
    virtual void didChooseToSelectWindow(VeskScreenshotSelectionView* view) = 0;
    // A segment of the HUD's mode switch.
    virtual void didChangeOption(int segment) = 0;
    // Escape and cancel (true), or a plain close (false).
    virtual void closeSelectionViewWithKeyDown(bool keyDown) = 0;
    // The overlay setting was switched off from the HUD: fall back to the
    // capture tool's own selection.
    virtual void overlayDisabled() {}
};
