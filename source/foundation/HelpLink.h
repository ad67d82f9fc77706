#pragma once

#include <QString>

// Help-anchor names that alerts carry on their help button. The alert's handler
// compares the anchor with these names to choose the page it opens.
class HelpLink
{
public:
    // The anchor of the recording-error alert; its page is
    // SupportURLConstants::RecordingErrorHelpLink().
    static QString kRecordingErrorHelpLink();
};
