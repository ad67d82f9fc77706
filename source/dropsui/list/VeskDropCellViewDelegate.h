#pragma once

#include "drops/VSKDrop.h"

#include <QString>
#include <QUrl>

class QObject;
class QWidget;
class VeskDropCellView;

// What a drop row asks of the list that owns it. The row only reports what the
// user did; the list does the work. Implemented by the drops list controller;
// the row holds it weakly (the list outlives its rows).
//
// The comment of each operation says when the row itself calls it; "not called
// by the row" operations are part of the list's interface for its other views.
class VeskDropCellViewDelegate
{
public:
    virtual ~VeskDropCellViewDelegate() = default;

    // The link button, after selectDrop().
    virtual void copyLink(const VSKDropRef& drop) = 0;
    // The copy button.
    virtual void copyContent(const VSKDropRef& drop) = 0;
    // The annotate button.
    virtual void openInAnnotationMode(const VSKDropRef& drop) = 0;
    // Not called by the row.
    virtual void addComment(const VSKDropRef& drop) = 0;
    // The pointer enters the row; the link button.
    virtual void selectDrop(const VSKDropRef& drop) = 0;
    // Not called by the row.
    virtual void moveToTrash(const VSKDropRef& drop) = 0;
    // Not called by the row.
    virtual void shareDrop(const VSKDropRef& drop) = 0;
    // A failed upload is retried: the prepared cache file and the upload's id.
    virtual void createDropWithFileAndUUID(const QUrl& file, const QString& uuid) = 0;
    // Not called by the row.
    virtual void removeDropFromFailedUpload(const VSKDropRef& drop) = 0;
    // Not called by the row.
    virtual void shareWithDrop(QObject* sender, const VSKDropRef& drop) = 0;
    // The privacy button (the button is the sender, for placing a sheet).
    virtual void openSecurityModalWithDrop(QWidget* sender, const VSKDropRef& drop) = 0;
    // The collections button.
    virtual void openCollectionModal(const VSKDropRef& drop) = 0;
    // The disclosure button.
    virtual void disclosureButtonClicked(QObject* sender) = 0;
    // Not called by the row.
    virtual void renameDrop(QObject* sender) = 0;
    // An upload cancel or a permanent delete was confirmed.
    virtual void cancelUpload(const VSKDropRef& drop) = 0;
    // The star (the sender is the star button; its row is the sender's
    // VeskDropCellView ancestor, see VeskDropCellView::cellForSender).
    virtual void favoriteClicked(QObject* sender) = 0;
    // Asked when the action buttons are prepared.
    virtual bool isViewingReadonlyCollection() const = 0;
    // Asked when the pointer enters a row: while true nothing is revealed.
    virtual bool isRenamingDrop() const = 0;
    virtual bool isPreview() const = 0;
    // Renaming began in the row: its name field has the focus and is editable.
    // The list ends the rename (the field's editingFinished, or Escape).
    virtual void beganRenamingDrop(VeskDropCellView* cell) = 0;
    // Not called by the row.
    virtual void finishedRenamingDrop() = 0;
    // The preview button.
    virtual void quickLook(const VSKDropRef& drop) = 0;
};
