/*
 * Keeps three callbacks in one process-wide holder and answers each question by calling the
 * matching one. Installing replaces all three together, and a question whose callback is empty is
 * answered with false.
 */
#include "dropsui/list/VeskDropsRecordingState.h"

namespace {
struct Queries
{
    VeskDropsRecordingState::Query isRecording;
    VeskDropsRecordingState::Query isProcessing;
    VeskDropsRecordingState::Query isRecordingNonHLS;
};

Queries& installed()
{
    // Built on first use, so install also works while other static objects are still being
    // constructed.
    static Queries queries;
    return queries;
}

bool ask(const VeskDropsRecordingState::Query& query)
{
    return query && query();
}
} // namespace

bool VeskDropsRecordingState::isRecording()
{
    return ask(installed().isRecording);
}

bool VeskDropsRecordingState::isProcessing()
{
    return ask(installed().isProcessing);
}

bool VeskDropsRecordingState::isRecordingNonHLS()
{
    return ask(installed().isRecordingNonHLS);
}

void VeskDropsRecordingState::install(Query isRecording, Query isProcessing, Query isRecordingNonHLS)
{
    installed() = {std::move(isRecording), std::move(isProcessing), std::move(isRecordingNonHLS)};
}
