/*
 * Supplies one shared anchor text for setting and comparing help anchors.
 */
#include "foundation/HelpLink.h"

QString HelpLink::kRecordingErrorHelpLink()
{
    return QStringLiteral("RecordingErrorHelpLink");
}
