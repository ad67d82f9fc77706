#pragma once

#include "notifications/BezelDelegate.h"
#include "notifications/BezelParameters.h"

#include <QList>

#include <functional>
#include <memory>

class TQBezelWindow;

// Shows bezel notices: short-lived panels that fade in, stay for their time to
// live (counted from the show) and fade out. Main thread only.
class TQNotificationBezel
{
public:
    // Makes and shows one panel and answers its handle. The callback runs once,
    // when the panel is gone. Each call makes a new panel; panels overlap.
    static std::shared_ptr<BezelDelegate> show(const BezelParameters& parameters,
                                               std::function<void()> afterHideCallback = {});
    // The same with the standard baseline offset of 20.
    static std::shared_ptr<BezelDelegate>
    show(const QString& messageText, const QString& messageSubtitle, const QImage& icon,
         BezelLocation location, BezelSize size, BezelTimeToLive timeToLive, double fadeInAnimationDuration,
         double fadeOutAnimationDuration, double cornerRadius, const QColor& backgroundTint,
         const QFont& messageLabelFont, const QColor& messageLabelColor, const QFont& messageSubtitleFont,
         const QColor& messageSubtitleColor, std::function<void()> afterHideCallback = {});

    // The panels shown and not yet faded out, oldest first.
    static QList<TQBezelWindow*> shownWindows();
};
