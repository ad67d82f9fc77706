#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class MediaLibrary;
class QObject;

// Loads the media module ("kivra_media.so") when the media libraries are first
// needed: the first recording, camera, video edit or GIF. The executable calls
// them through forwarders that the loaded module fills in, so a Kivra that has
// not recorded or edited a video maps none of them. A program that links the
// media libraries itself (the tests) installs no forwarders, and load() is
// true at once.
//
// A feature calls load() (or loadInBackground(), from the main thread) before
// its first media call and shows its own
// failure alert when it is false; errorString() (also logged) says why. A media
// call that comes before any load() loads the module itself, and a module that
// cannot be loaded then ends the process with the reason in the log.
// Thread-safe.
class MediaModule
{
public:
    static constexpr const char* ModuleName = "kivra_media";

    // Hands the loaded module's functions to the forwarders; false, with the
    // reason, when they do not fit (a module of another build).
    using Installer = bool (*)(const MediaLibrary& library, QString* error);

    // Where the module is looked for, in order: beside the executable, then in
    // "../lib/kivra" from it (an installed copy).
    static QStringList searchPaths();

    // True when the media libraries can be called, loading the module first
    // when the program calls them through it. A failed load is tried again on
    // the next call.
    static bool load();
    // load() on a thread of its own, then done(loaded) on the context's thread
    // (not at all when the context is gone by then).
    static void loadInBackground(QObject* context, std::function<void(bool loaded)> done);
    static bool isLoaded();
    static QString errorString();

    // Set once by the executable, before main(), when it calls the media
    // libraries through the module.
    static void setInstaller(Installer installer);
};
