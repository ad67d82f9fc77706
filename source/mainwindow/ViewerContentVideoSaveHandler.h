#pragma once

#include "mainwindow/AnnotateContentSaveHandler.h"

#include <QPointer>

class VeskVideoEditController;

// The trim and cut editor as the save delegate of the drop viewer that hosts it.
class ViewerContentVideoSaveHandler : public AnnotateContentSaveHandler
{
public:
    explicit ViewerContentVideoSaveHandler(VeskVideoEditController* editor);

    VeskVideoEditController* editor() const { return m_editor; }
    void saveTapped(bool newContent) override;
    void saveTappedCopyContent(bool newContent, bool copyContent) override;

private:
    QPointer<VeskVideoEditController> m_editor;
};
