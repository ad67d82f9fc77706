/*
 * Turns a QScreen into a number in two steps. It first asks the X server's RandR extension for an
 * output whose name equals the screen's name, and falls back to a hash of that name when there is
 * no X11 connection, no RandR or no match. Inside the lookup 0 means "not found", so the hash is
 * kept away from 0 and a non-null screen gets a non-zero number.
 */
#include "platform/desktop/DisplayIdentity.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb replies are allocated with malloc, so they are released with free, not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The extension data belongs to xcb's own cache and must not be freed. Asking first matters
// because xcb shuts down a connection on which a request for an absent extension is sent.
bool hasRandr(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    return randr && randr->present;
}

} // namespace

quint32 DisplayIdentity::displayID(const QScreen* screen)
{
    if (!screen)
        return 0;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen plugin answers the interface without a connection.
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        // Takes the first root window of the setup; outputs are looked up on that root only.
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (root) {
            if (const quint32 output = randrOutput(connection, root->root, screen->name()))
                return output;
        }
    }
    return idFromName(screen->name());
}

quint32 DisplayIdentity::randrOutput(xcb_connection_t* connection, quint32 root, const QString& name)
{
    if (!connection || !root || name.isEmpty() || !hasRandr(connection))
        return 0;
    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr),
        &std::free);
    if (!resources)
        return 0;
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    const QByteArray wanted = name.toUtf8();
    for (int i = 0; i < count; ++i) {
        const Reply<xcb_randr_get_output_info_reply_t> info(
            xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, outputs[i], resources->config_timestamp),
                nullptr),
            &std::free);
        // An output that gives no information is skipped, so that the others are still compared.
        if (!info)
            continue;
        // The name in the reply has no terminating zero, so its length must be passed along.
        const QByteArray outputName(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                    xcb_randr_get_output_info_name_length(info.get()));
        if (outputName == wanted)
            return outputs[i];
    }
    return 0;
}

// An empty name runs no round and gives the start value 2166136261.
quint32 DisplayIdentity::idFromName(const QString& name)
{
    // FNV-1a over the UTF-8 bytes: unseeded, so stable across runs.
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // 0 means "no display" to callers of displayID, so a hash of 0 becomes 1.
    return hash ? hash : 1;
}
