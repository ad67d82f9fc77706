#pragma once

#include "drops/VSKDrop.h"

#include <QFileDialog>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// The link actions on drops shared by the lists, the viewer, the editor and the
// uploads: copy a drop's share, direct or download link, its GIF embed or its
// embed code; save its file through a save dialog; open it in the browser. Each
// sends its analytics event with the sender (the control or menu entry that
// started it) as source. Main thread.
class VeskDropMenuManager : public QObject
{
    Q_OBJECT
public:
    // Copy-content types: what was copied.
    enum CopyContentType
    {
        ShareLink = 0,
        Content = 1,
        DirectLink = 2,
        DownloadLink = 3,
        EmbedCode = 4,
        GifEmbedForMail = 5,
    };
    // "link_normal", "content", "link_direct", "link_download", "embed_code";
    // "content" for any other value.
    static QString copyContentTypeString(int type);

    static VeskDropMenuManager& sharedManager();

    // Each answers whether something reached the clipboard; a failed write is
    // reported to the user and sends no event.
    bool copyLinkForDrops(const QList<VSKDropRef>& drops, QObject* sender);
    bool copyDirectLinkForDrops(const QList<VSKDropRef>& drops, QObject* sender);
    bool copyDownloadLinkForDrops(const QList<VSKDropRef>& drops, QObject* sender);
    bool copyGifToMail(const VSKDropRef& drop, QObject* sender);
    bool copyEmbedCodeForDrop(const VSKDropRef& drop, QObject* sender);
    // Several drops: the notice for several links; one: its notice for the type.
    void notifyLinkCopiedForDrops(const QList<VSKDropRef>& drops, int copyContentType);

    // Asks for a place in a save dialog (kept in savePanel() while it runs),
    // then writes the drop's file there off the main thread and sends "Drop
    // Download". The window is not used.
    void downloadDrop(const VSKDropRef& drop, QWidget* window, QObject* sender);
    QFileDialog* savePanel() const { return m_savePanel; }

    // A collection opens at its share link, any other drop at the service's
    // address and its slug; both signed in. Nothing without a share link.
    // False when nothing was opened (no share address, or the browser refused).
    bool viewDropInBrowser(const VSKDropRef& drop, QObject* sender);
    void viewDropsInBrowser(const QList<VSKDropRef>& drops, QObject* sender);

    // The analytics source of a sender: its class name; empty without one.
    static QString eventSource(const QObject* sender);

signals:
    // A download's file was written (or not) at the path.
    void dropSaved(const VSKDropRef& drop, const QString& path, bool saved);

private:
    explicit VeskDropMenuManager(QObject* parent);
    void saveChosenFile(const VSKDropRef& drop, const QString& path, QObject* sender);

    QPointer<QFileDialog> m_savePanel;
};
