#include "HelpLink.h"

QString HelpLink::kRecordingErrorHelpLink()
{
    return QStringLiteral("RecordingErrorHelpLink");
}
