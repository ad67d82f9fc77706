// The suite plays media with the backend the application chooses, and it is
// chosen before the test program makes its application object.
#include "video/VideoPlaybackBackend.h"

namespace {
const bool chosen = (VideoPlaybackBackend::chooseBeforeApplication(), true);
}
