#pragma once

// What saves the content a drop viewer shows: the editor window's controller
// for pictures and fresh captures, the trim and cut editor for videos.
class AnnotateContentSaveHandler
{
public:
    virtual ~AnnotateContentSaveHandler() = default;
    // Saves (and, with new content, uploads) what the viewer shows.
    virtual void saveTapped(bool newContent) = 0;
    // The same, then copies the content; by default only saves.
    virtual void saveTappedCopyContent(bool newContent, bool copyContent)
    {
        (void)copyContent;
        saveTapped(newContent);
    }
};
