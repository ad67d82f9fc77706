#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// The files an editor writes for a share, a drag or a copy: each in a folder
// of its own, "<temporary folder>/exports/<UUID>/<name>". A folder goes when
// its file has been used (its upload ended, its drag was dropped, the
// clipboard moved on); what a crash or a quit left behind goes at the next
// launch once it is a day old (the upload folders' clean-up, run on root).
class ExportFiles
{
public:
    ExportFiles() = delete;

    // "<temporary folder>/exports"; not made here.
    static QString root();
    // A new, empty folder (0700) under root; empty when it cannot be made.
    static QString makeFolder();
    // The name as one file name: no separator, never "." or ".." or empty.
    static QString safeFileName(const QString& name);

    // A copy of the file under the same name in a new folder of its own, for
    // a use that outlives the original (a copy to the clipboard of what an
    // upload takes); empty when it cannot be made.
    static QUrl duplicate(const QUrl& file);
    // True for a file inside a folder directly under root.
    static bool isExport(const QUrl& file);
    // Removes the folder of an export (anything else is left alone).
    static void remove(const QUrl& file);
    // The same after the delay, on the main thread.
    static void removeLater(const QUrl& file, int delayMs);
    // The same once the clipboard no longer offers the file (it is kept while
    // it can still be pasted).
    static void removeWhenClipboardLetsGo(const QUrl& file);
};
