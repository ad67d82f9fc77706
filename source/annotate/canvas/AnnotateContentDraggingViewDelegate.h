#pragma once

#include <QUrl>

#include <functional>

// The owner of a drag handle: it makes the file a drag hands out and steps its
// window aside while the drag is under way.
class AnnotateContentDraggingViewDelegate
{
public:
    virtual ~AnnotateContentDraggingViewDelegate() = default;
    // Makes or finds the file to drag and calls the completion with its URL
    // (or an empty URL) before returning; a later call is not used.
    virtual void
    imageForDraggingViewWithCompletion(const std::function<void(const QUrl& file)>& completion) = 0;
    // (false, false) when a drag starts; (true, whether the drop copied the
    // file) half a second after the drag has ended.
    virtual void toggleWindowFocus(bool focus, bool close) = 0;
};
