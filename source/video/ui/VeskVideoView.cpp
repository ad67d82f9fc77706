/*
 * Sets up a video widget that keeps the picture's proportions and paints black around it.
 */
#include "video/ui/VeskVideoView.h"

VeskVideoView::VeskVideoView(QWidget* parent) : QVideoWidget(parent)
{
    setObjectName(QStringLiteral("videoView"));
    setAspectRatioMode(Qt::KeepAspectRatio);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
}
