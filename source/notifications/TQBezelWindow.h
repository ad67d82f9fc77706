#pragma once

#include "notifications/BezelParameters.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>

class TQBezelContentView;

// The borderless panel of a bezel notice: stays above other windows, never
// takes focus or activation, lets every click through to what lies below, and
// is cut to its rounded shape (no blur: without a compositor a translucent
// window would paint opaque).
class TQBezelWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TQBezelWindow(const BezelParameters& parameters);

    const BezelParameters& parameters() const { return m_parameters; }
    // Made on first use.
    TQBezelContentView* bezelContentView();

    // The panel's frame on the screen (null: no screen, the frame starts at
    // (48, 48)), of the size its texts need (TQBezelContentView::panelSizeFor).
    // normal: centred horizontally, bottom 140 above the screen's bottom;
    // center: centred.
    static QRect frameFor(const BezelParameters& parameters, const QScreen* screen);
    // The main screen: the primary one, else the first.
    static QScreen* mainScreen();

private:
    const BezelParameters m_parameters;
    QPointer<TQBezelContentView> m_contentView;
};
