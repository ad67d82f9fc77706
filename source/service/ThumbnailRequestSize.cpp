/*
 * Picks the thumbnail side, as text for the request, from the main screen's density.
 */
#include "service/ThumbnailRequestSize.h"

#include "foundation/MainScreenDensity.h"

QString ThumbnailRequestSize::side()
{
    return MainScreenDensity::isHighDensity() ? QStringLiteral("128") : QStringLiteral("64");
}
