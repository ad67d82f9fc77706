#pragma once

#include <QList>

class Graphic;

// Copies annotation graphics to the clipboard, as one item of our own type
// holding each graphic's archive in order, through the application's
// pasteboard controller (which clears the clipboard and posts the copy
// notification first). Nothing for an empty list.
class GraphicClipboard
{
public:
    GraphicClipboard() = delete;

    static void copyGraphicsToClipboard(const QList<const Graphic*>& graphics);
};
