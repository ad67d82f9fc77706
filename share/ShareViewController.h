#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Pasteboard;

// Hands one shared item over to Kivra. The command line names the item:
//   kivrashare FILE            a copy of the file (a folder is copied whole)
//   kivrashare FILE FILE...    copies in one folder "Archive <date>"
//   kivrashare URL             an http or https link
//   kivrashare --text TEXT     the text
//   kivrashare --image         PNG or JPEG bytes on standard input
// Files, folders and images are copied into a new folder of their own inside
// the hand-over folder of the pasteboard "KivraPasteboard"; the pasteboard then
// holds that copy's address (or the text) as its one item, and Kivra is told
// through "orvane://uploadFromPasteboard". A link goes to Kivra inside
// "orvane://createBookmark?url=..." and the pasteboard is left alone. Kivra
// removes each hand-over's folder once its upload has ended.
class ShareViewController : public QObject
{
    Q_OBJECT
public:
    // The pasteboard and standard input are the caller's.
    ShareViewController(const QStringList& arguments, Pasteboard* pasteboard, int input,
                        QObject* parent = nullptr);

    // Chooses the kind of item and hands it over. Answers 0 once Kivra is being
    // opened (finished() follows 1.5 s later), or 1 when nothing was handed
    // over (the reason is on standard error).
    int loadView();

    bool hasMultipleFiles() const;
    // The folder name for several files: "Archive" and the time in the user's
    // locale, e.g. "Archive 2024-03-05 at 02.07 PM".
    static QString newTempFolderName();
    // "orvane://createBookmark?url=" and the link, percent-encoded as a path.
    static QString bookmarkAddress(const QString& link);

signals:
    void finished();

private:
    int handleMultipleFiles();
    int handleFile(const QString& argument);
    int handleImage();
    int handleText(const QString& text);
    int handleURL(const QString& link);
    int unsupported(const QString& description);
    // A new private folder for one hand-over; empty (logged) when none can be made.
    QString newHandoverFolder();
    int handOver(const QString& handoverFolder, const QString& copy);
    int openApplication(const QString& address);
    static void log(const QString& message);

    QStringList m_arguments;
    Pasteboard* m_pasteboard;
    int m_input;
};
