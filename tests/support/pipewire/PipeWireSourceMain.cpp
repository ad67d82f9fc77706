// A PipeWire video source of the tests' own, standing in for a desktop's
// screen cast: a node that plays a known moving picture from which every
// recorded frame tells its number and which part of the screen it shows.
//
//   kivra-test-pipewire-source <width>x<height> [--fps N] [--stop-after SECONDS]
//
// It connects to the PipeWire daemon its environment names (XDG_RUNTIME_DIR,
// PIPEWIRE_RUNTIME_DIR, PIPEWIRE_REMOTE), offers BGRx at that size and N
// frames a second (30 unless told) in shared-memory buffers (MemFd, or MemPtr
// where a consumer asks for it), each with a header whose pts is the
// monotonic clock in nanoseconds and whose seq is the frame number. Once the
// node is ready it prints one line, "node <id> serial <object.serial>", and
// then plays until SIGTERM or SIGINT (exit 0). SIGUSR1, or --stop-after
// (that many seconds after it started), ends the stream early, as a
// desktop's stop would: the node goes away and the program prints "stopped"
// and exits 0.
//
// The picture: the screen is cut into tiles of 128x128 pixels; tile (tx, ty)
// covers x in [128 tx, 128 tx + 128), y in [128 ty, 128 ty + 128).
//  - Its top half (64 rows) is a black seam 4 pixels wide along the tile's
//    top and left, and within it one flat colour,
//    R = 64 + 8 tx, G = 64 + 8 ty, B = 200 (tx and ty up to 15), whose top
//    left corner, at (128 tx + 4, 128 ty + 4), shows where the tile starts.
//  - Its bottom half holds 32 blocks of 16x16 pixels in four rows of eight,
//    white for 1 and black for 0: block i is at column i % 8, row i / 8, so
//    its middle is at x = 128 tx + 16 (i % 8) + 8, y = 128 ty + 64 + 16 (i / 8) + 8.
//    Blocks 0-15 are the frame number (counting from 0, modulo 65536), 16-23
//    tx and 24-31 ty, each with its least significant bit first.
// Every tile shows the same number, so any recorded area of at least 264x264
// pixels holds one whole tile: its blocks give the frame and the tile, its
// seam where the area sits on the screen. Only black, white and the seam's
// edge are read, which survive lossy compression and colour conversions;
// tests/support/pipewire/read_test_frames.py reads decoded frames back.

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 128;
constexpr int kSeam = 4;
constexpr int kBlock = 16;

struct Source
{
    pw_main_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_source* timer = nullptr;
    spa_source* stopTimer = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    int width = 0;
    int height = 0;
    int fps = 30;
    uint32_t frame = 0;
    uint32_t nodeId = SPA_ID_INVALID;
    bool told = false;
    bool stopped = false;
    // The static part of the picture (the tiles' colours), BGRx, copied into
    // every buffer before the frame number is drawn over it.
    std::vector<uint8_t> background;
};

uint32_t pixel(int r, int g, int b)
{
    // BGRx in memory order on a little-endian machine: B, G, R, x.
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | 0xffu << 24;
}

void drawBackground(Source& source)
{
    source.background.resize(size_t(source.width) * size_t(source.height) * 4);
    auto* pixels = reinterpret_cast<uint32_t*>(source.background.data());
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const int tx = x / kTile;
            const int ty = y / kTile;
            // The seams and the bottom halves start black; the frame's blocks
            // are drawn over them later.
            const int inX = x % kTile;
            const int inY = y % kTile;
            const bool colour = inY < kTile / 2 && inX >= kSeam && inY >= kSeam;
            pixels[size_t(y) * size_t(source.width) + size_t(x)] =
                colour ? pixel(std::min(255, 64 + 8 * tx), std::min(255, 64 + 8 * ty), 200) : pixel(0, 0, 0);
        }
    }
}

void drawFrame(const Source& source, uint8_t* data, int stride, uint32_t number)
{
    const int rowBytes = source.width * 4;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride),
                    source.background.data() + size_t(y) * size_t(rowBytes), size_t(rowBytes));
    const uint32_t white = pixel(255, 255, 255);
    for (int tileY = 0; tileY < source.height; tileY += kTile) {
        for (int tileX = 0; tileX < source.width; tileX += kTile) {
            const uint32_t word = number | uint32_t(tileX / kTile) << 16 | uint32_t(tileY / kTile) << 24;
            for (int bit = 0; bit < 32; ++bit) {
                if (!(word >> bit & 1u))
                    continue;
                const int left = tileX + kBlock * (bit % 8);
                const int top = tileY + kTile / 2 + kBlock * (bit / 8);
                const int right = std::min(left + kBlock, source.width);
                const int bottom = std::min(top + kBlock, source.height);
                for (int y = top; y < bottom; ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
                    std::fill(row + left, row + std::max(left, right), white);
                }
            }
        }
    }
}

uint64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

void onProcess(void* data)
{
    auto& source = *static_cast<Source*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(source.stream);
    if (!buffer)
        return;
    spa_buffer* buf = buffer->buffer;
    spa_data& plane = buf->datas[0];
    if (!plane.data) {
        pw_stream_queue_buffer(source.stream, buffer);
        return;
    }
    const int stride = source.width * 4;
    if (plane.maxsize < uint32_t(stride) * uint32_t(source.height)) {
        std::fprintf(stderr, "kivra-test-pipewire-source: a buffer of %u bytes is too small\n",
                     plane.maxsize);
        pw_stream_queue_buffer(source.stream, buffer);
        return;
    }
    const uint32_t number = source.frame++;
    drawFrame(source, static_cast<uint8_t*>(plane.data), stride, number & 0xffffu);
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->offset = 0;
        header->pts = int64_t(monotonicNanoseconds());
        header->dts_offset = 0;
        header->seq = number;
    }
    plane.chunk->offset = 0;
    plane.chunk->size = uint32_t(stride) * uint32_t(source.height);
    plane.chunk->stride = stride;
    plane.chunk->flags = 0;
    pw_stream_queue_buffer(source.stream, buffer);
}

void onTimer(void* data, uint64_t)
{
    auto& source = *static_cast<Source*>(data);
    pw_stream_trigger_process(source.stream);
}

void tellReady(Source& source, uint32_t serial)
{
    if (source.told)
        return;
    source.told = true;
    std::printf("node %u serial %u\n", source.nodeId, serial);
    std::fflush(stdout);
}

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto& source = *static_cast<Source*>(data);
    if (id != source.nodeId || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0)
        return;
    const char* serial = props ? spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL) : nullptr;
    tellReady(source, serial ? uint32_t(std::strtoul(serial, nullptr, 10)) : id);
}

void watchForNode(Source& source)
{
    if (source.registry)
        return;
    // The registry announces the node with its serial once the daemon has it.
    static const pw_registry_events events = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = onGlobal;
        return e;
    }();
    source.registry = pw_core_get_registry(source.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(source.registry, &source.registryListener, &events, &source);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto& source = *static_cast<Source*>(data);
    switch (state) {
    case PW_STREAM_STATE_ERROR:
        std::fprintf(stderr, "kivra-test-pipewire-source: stream error: %s\n", error ? error : "unknown");
        pw_main_loop_quit(source.loop);
        break;
    case PW_STREAM_STATE_PAUSED:
        source.nodeId = pw_stream_get_node_id(source.stream);
        watchForNode(source);
        pw_loop_update_timer(pw_main_loop_get_loop(source.loop), source.timer, nullptr, nullptr, false);
        break;
    case PW_STREAM_STATE_STREAMING: {
        timespec interval{0, long(1000000000 / source.fps)};
        timespec start{0, 1};
        pw_loop_update_timer(pw_main_loop_get_loop(source.loop), source.timer, &start, &interval, false);
        break;
    }
    default:
        break;
    }
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto& source = *static_cast<Source*>(data);
    if (!param || id != SPA_PARAM_Format)
        return;
    const int stride = source.width * 4;
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_pod* params[2];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(stride * source.height), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(source.stream, params, 2);
}

void stopStream(Source& source)
{
    if (source.stopped)
        return;
    source.stopped = true;
    pw_stream_disconnect(source.stream);
    std::printf("stopped\n");
    std::fflush(stdout);
    pw_main_loop_quit(source.loop);
}

void onStopTimer(void* data, uint64_t)
{
    stopStream(*static_cast<Source*>(data));
}

void onStopSignal(void* data, int)
{
    stopStream(*static_cast<Source*>(data));
}

void onQuitSignal(void* data, int)
{
    pw_main_loop_quit(static_cast<Source*>(data)->loop);
}

void onCoreError(void* data, uint32_t id, int, int res, const char* message)
{
    auto& source = *static_cast<Source*>(data);
    std::fprintf(stderr, "kivra-test-pipewire-source: error on %u: %s (%s)\n", id, message,
                 spa_strerror(res));
    if (id == PW_ID_CORE)
        pw_main_loop_quit(source.loop);
}

bool parseSize(const char* text, int& width, int& height)
{
    char* end = nullptr;
    const long w = std::strtol(text, &end, 10);
    if (!end || *end != 'x')
        return false;
    const long h = std::strtol(end + 1, &end, 10);
    if (!end || *end != '\0' || w < 16 || h < 16 || w > 8192 || h > 8192)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: kivra-test-pipewire-source WIDTHxHEIGHT [--fps N] [--stop-after SECONDS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Source source;
    double stopAfter = 0;
    if (argc < 2 || !parseSize(argv[1], source.width, source.height))
        return usage();
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--fps" && i + 1 < argc)
            source.fps = std::atoi(argv[++i]);
        else if (option == "--stop-after" && i + 1 < argc)
            stopAfter = std::atof(argv[++i]);
        else
            return usage();
    }
    if (source.fps < 1 || source.fps > 240 || stopAfter < 0)
        return usage();
    drawBackground(source);

    pw_init(&argc, &argv);
    source.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(source.loop);
    pw_loop_add_signal(loop, SIGINT, onQuitSignal, &source);
    pw_loop_add_signal(loop, SIGTERM, onQuitSignal, &source);
    pw_loop_add_signal(loop, SIGUSR1, onStopSignal, &source);
    source.timer = pw_loop_add_timer(loop, onTimer, &source);
    source.context = pw_context_new(loop, nullptr, 0);
    source.core = source.context ? pw_context_connect(source.context, nullptr, 0) : nullptr;
    if (!source.core) {
        std::fprintf(stderr, "kivra-test-pipewire-source: no PipeWire daemon: %s\n", std::strerror(errno));
        return 1;
    }
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.error = onCoreError;
        return e;
    }();
    pw_core_add_listener(source.core, &source.coreListener, &coreEvents, &source);

    source.stream =
        pw_stream_new(source.core, "kivra-test-pipewire-source",
                      pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                        PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen",
                                        PW_KEY_NODE_DESCRIPTION, "Kivra test screen", nullptr));
    static const pw_stream_events streamEvents = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = onStateChanged;
        e.param_changed = onParamChanged;
        e.process = onProcess;
        return e;
    }();
    pw_stream_add_listener(source.stream, &source.streamListener, &streamEvents, &source);

    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    const spa_rectangle size = SPA_RECTANGLE(uint32_t(source.width), uint32_t(source.height));
    const spa_fraction rate = SPA_FRACTION(uint32_t(source.fps), 1);
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size,
        SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_Fraction(&rate)));
    const int connected = pw_stream_connect(
        source.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
    if (connected < 0) {
        std::fprintf(stderr, "kivra-test-pipewire-source: cannot connect: %s\n", spa_strerror(connected));
        return 1;
    }
    if (stopAfter > 0) {
        source.stopTimer = pw_loop_add_timer(loop, onStopTimer, &source);
        const auto whole = std::chrono::duration<double>(stopAfter);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(whole);
        const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(whole - seconds);
        timespec at{time_t(seconds.count()), long(rest.count())};
        pw_loop_update_timer(loop, source.stopTimer, &at, nullptr, false);
    }

    pw_main_loop_run(source.loop);

    pw_stream_destroy(source.stream);
    if (source.registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(source.registry));
    pw_core_disconnect(source.core);
    pw_context_destroy(source.context);
    pw_main_loop_destroy(source.loop);
    pw_deinit();
    return 0;
}
