/*
 * Expands one macro list into a table of addresses and a table of names, and hands both out with
 * their count. Entry i of one belongs to entry i of the other, and the executable's installer
 * checks count and names before using the addresses.
 */
#include "media/MediaModulePlugin.h"

#include "media/MediaFunctionList.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

#define KIVRA_MEDIA_ADDRESS(name) reinterpret_cast<void*>(&name),
// Taking each address makes the module need every listed function when it is linked.
void* const addresses[] = {KIVRA_MEDIA_FUNCTIONS(KIVRA_MEDIA_ADDRESS)};

#define KIVRA_MEDIA_NAME(name) #name,
const char* const names[] = {KIVRA_MEDIA_FUNCTIONS(KIVRA_MEDIA_NAME)};

static_assert(sizeof(addresses) / sizeof(addresses[0]) == sizeof(names) / sizeof(names[0]));

} // namespace

int MediaModulePlugin::functionCount() const
{
    return int(sizeof(addresses) / sizeof(addresses[0]));
}

const char* const* MediaModulePlugin::functionNames() const
{
    return names;
}

void* const* MediaModulePlugin::functions() const
{
    return addresses;
}
