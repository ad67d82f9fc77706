#pragma once

#include "drops/VSKDrop.h"

#include <QString>
#include <QStringList>

class QWidget;
class VideoEditor;
class VideoEditorFactory;

// Loads the video editor module ("kivra_videoeditor.so") when a movie is
// first shown in the trim editor, and makes editors with it. The module holds
// the editor and the player views, the only users of Qt Multimedia, so a Kivra
// that has shown no movie maps none of Qt Multimedia.
//
// The module resolves the application's own symbols against the executable,
// which exports them; a module that cannot be loaded (missing, damaged, of
// another build) is logged with the loader's reason, errorString() says it
// for the caller's alert, and the next editor tries again. A program that
// links the editor itself (the tests) hands its factory over with setFactory().
// Main thread only.
class VideoEditorLoader
{
public:
    static constexpr const char* ModuleName = "kivra_videoeditor";

    // Where the module is looked for, in order: beside the executable, then in
    // "../lib/kivra" from it (an installed copy).
    static QStringList searchPaths();

    // The factory, loading the module first; null when it cannot be loaded.
    static VideoEditorFactory* factory();
    static bool isLoaded();
    static QString errorString();
    // Makes editors with this factory from now on, without a module.
    static void setFactory(VideoEditorFactory* factory);

    // A new editor of the drop, its widget owned by the parent; null when the
    // module cannot be loaded.
    static VideoEditor* createVideoEditor(const VSKDropRef& drop, QWidget* parent);
};
