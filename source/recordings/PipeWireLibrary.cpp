/*
 * Binds PipeWire at run time: the first call opens the shared library, fills a table of function
 * pointers by symbol name and initialises PipeWire. The outcome, either the table or the reason it
 * could not be had, stays in function-local statics, so later calls give the same answer without
 * trying again. Callers share that one table and have nothing to free.
 */
#include "recordings/PipeWireLibrary.h"

#include "platform/Log.h"

#include <dlfcn.h>

#include <mutex>

namespace {
constexpr const char* libraryName = "libpipewire-0.3.so.0";

// Function is deduced from the field passed in, so the cast gives the type the header declares.
// `missing` keeps the first absent name, which lets a run of lookups go to the end and be judged
// once.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function, QString* missing)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function && missing->isEmpty())
        *missing = QString::fromLatin1(name);
    return function != nullptr;
}
} // namespace

const PipeWireLibrary* PipeWireLibrary::load(QString* error)
{
    static std::once_flag once;
    static PipeWireLibrary library;
    static bool loaded = false;
    static QString reason;
    // Threads that arrive during the first load wait here, so they read `loaded` and `reason`
    // after both are settled. An early return counts as done too: a failure lasts until the
    // program restarts.
    std::call_once(once, [] {
        // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
        void* handle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reason = QStringLiteral("PipeWire is not installed (%1)").arg(QString::fromLocal8Bit(dlerror()));
            return;
        }
        QString missing;
        PipeWireLibrary& l = library;
        resolve(handle, "pw_init", l.init, &missing);
        resolve(handle, "pw_thread_loop_new", l.threadLoopNew, &missing);
        resolve(handle, "pw_thread_loop_destroy", l.threadLoopDestroy, &missing);
        resolve(handle, "pw_thread_loop_start", l.threadLoopStart, &missing);
        resolve(handle, "pw_thread_loop_stop", l.threadLoopStop, &missing);
        resolve(handle, "pw_thread_loop_lock", l.threadLoopLock, &missing);
        resolve(handle, "pw_thread_loop_unlock", l.threadLoopUnlock, &missing);
        resolve(handle, "pw_thread_loop_signal", l.threadLoopSignal, &missing);
        resolve(handle, "pw_thread_loop_timed_wait", l.threadLoopTimedWait, &missing);
        resolve(handle, "pw_thread_loop_get_loop", l.threadLoopGetLoop, &missing);
        resolve(handle, "pw_context_new", l.contextNew, &missing);
        resolve(handle, "pw_context_destroy", l.contextDestroy, &missing);
        resolve(handle, "pw_context_connect_fd", l.contextConnectFd, &missing);
        resolve(handle, "pw_core_disconnect", l.coreDisconnect, &missing);
        resolve(handle, "pw_proxy_destroy", l.proxyDestroy, &missing);
        resolve(handle, "pw_properties_new", l.propertiesNew, &missing);
        resolve(handle, "pw_stream_new", l.streamNew, &missing);
        resolve(handle, "pw_stream_destroy", l.streamDestroy, &missing);
        resolve(handle, "pw_stream_add_listener", l.streamAddListener, &missing);
        resolve(handle, "pw_stream_connect", l.streamConnect, &missing);
        resolve(handle, "pw_stream_disconnect", l.streamDisconnect, &missing);
        resolve(handle, "pw_stream_update_params", l.streamUpdateParams, &missing);
        resolve(handle, "pw_stream_dequeue_buffer", l.streamDequeueBuffer, &missing);
        resolve(handle, "pw_stream_queue_buffer", l.streamQueueBuffer, &missing);
        resolve(handle, "pw_stream_state_as_string", l.streamStateAsString, &missing);
        if (!missing.isEmpty()) {
            reason =
                QStringLiteral("the PipeWire library %1 has no %2").arg(QLatin1String(libraryName), missing);
            // The pointers already filled in dangle after this; `loaded` stays false, so the table
            // is not handed out.
            dlclose(handle);
            return;
        }
        // Kept loaded: its threads may outlive any one recording.
        l.init(nullptr, nullptr);
        // Set after pw_init has returned, so a non-null result means a complete, initialised
        // table.
        loaded = true;
        Log::info(QStringLiteral("[re] loaded %1").arg(QLatin1String(libraryName)));
    });
    if (!loaded && error)
        *error = reason;
    return loaded ? &library : nullptr;
}
