/*
 * Keeps one record per process of the last selected areas and their screen, created on first use
 * and updated from the selection view it is handed.
 */
#include "capture/VeskSessionPreferences.h"

#include <QScreen>
#include <QVariant>
#include <QWidget>

VeskSessionPreferences& VeskSessionPreferences::sessionPreferences()
{
    static VeskSessionPreferences preferences;
    return preferences;
}

void VeskSessionPreferences::clear()
{
    m_lastSelectionRectVideo = QRectF();
    m_lastSelectionRectImage = QRectF();
    m_lastSelectionScreen = nullptr;
}

void VeskSessionPreferences::setLastScreenSelection(const QWidget* selectionView)
{
    if (!selectionView)
        return;
    // A recording selection says so by carrying its rectangle.
    const QVariant recordingRect = selectionView->property("recordingSelectionRect");
    // Without the property the stored video rectangle stays as it was, so a screenshot selection
    // changes only the screen.
    if (recordingRect.isValid())
        m_lastSelectionRectVideo = recordingRect.toRectF();
    if (const QWidget* window = selectionView->window())
        m_lastSelectionScreen = window->screen();
}
