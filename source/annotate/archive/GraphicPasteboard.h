#pragma once

#include "platform/desktop/PasteboardItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class Graphic;
class QMimeData;

// How graphics travel over the clipboard. They go only under our own MIME type,
// never under a generic one another program might fill: the entry is one bplist
// array holding each graphic's own archive (data), in order. Reading it back
// accepts only archives of the graphic classes with their typed keys; when the
// entry is malformed, too large, or any archive in it does not decode, the
// answer is empty, so a damaged or foreign entry pastes nothing. Any program
// can fill the clipboard, and a paste decodes on the main thread, so the whole
// entry shares one budget: at most entryValues values read, entryPixels image
// pixels and entryTime of decoding, however many archives it holds; past it
// the entry is refused and `error` says why.
class GraphicPasteboard
{
public:
    static inline const QString mimeType = QStringLiteral("application/x-kivra-annotation-graphics");
    static constexpr int maximumGraphics = 10000;
    static constexpr qint64 entryValues = 1000 * 1000;
    static constexpr qint64 entryPixels = 100LL * 1000 * 1000;
    static constexpr std::chrono::milliseconds entryTime{750};

    // The entry for the graphics, in their order (empty for no graphics).
    static QByteArray entryData(const QList<const Graphic*>& graphics);
    // The graphics of an entry, each of its own class and without a window.
    static std::vector<std::unique_ptr<Graphic>> graphicsFromEntry(const QByteArray& data,
                                                                   QString* error = nullptr);

    // One pasteboard item carrying the entry under our MIME type (what a copy
    // writes: one item for all the graphics), and the graphics of the first item
    // that carries such an entry.
    static PasteboardItem pasteboardItem(const QList<const Graphic*>& graphics);
    static std::vector<std::unique_ptr<Graphic>> graphicsFromItems(const QList<PasteboardItem>& items);

    // The same over clipboard data: only our MIME type is looked at.
    static bool hasGraphics(const QMimeData* mimeData);
    static std::vector<std::unique_ptr<Graphic>> graphicsFromMimeData(const QMimeData* mimeData,
                                                                      QString* error = nullptr);
};
