#pragma once

#include "drops/VSKDrop.h"

#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QString>

class QAction;

// The "Item" menu of a drops list: the commands on the selected drops, built in
// code and shown as the rows' context menu. Each entry knows its command; the
// list connects the entries to its operations and validates them every time
// the menu is about to show (validate() below, a pure function of the
// selection so that it can be checked without a list).
class VeskDropsItemMenu : public QMenu
{
    Q_OBJECT

public:
    static inline const QString Title = QStringLiteral("Item");

    enum Command
    {
        Copy, // Copy Link(s)
        CopyDirectLink,
        CopyDownloadLink,
        CopyEmbedCode,
        CopyGifToMail,
        CopyContent,
        ViewInBrowser,
        QuickLook,
        Annotate,
        Rename,
        Privacy,
        Download,
        Overwrite,
        MoveToTrash,
    };
    Q_ENUM(Command)

    // What validation looks at: the selection and, for one selected drop, that
    // drop and whether its row is on screen.
    struct State
    {
        int selectedCount = 0;
        bool hasRowView = false;
        bool isGif = false;
        bool isAudio = false;
        bool isVideo = false;
        bool isImage = false;
        bool isLiveStream = false;  // the one drop
        bool anyLiveStream = false; // any selected drop
        bool hasDownloadURL = false;
        bool hasDirectURL = false;
        bool isCached = false;
        bool uploading = false;
        bool isLocked = false;
        bool viewingReadOnlyCollection = false;
        bool isProAccount = false;
        // The "copyDirectLinkEnabled" setting (the service's direct-link flag):
        // without it no menu offers "Copy Direct Link".
        bool copyDirectLinkEnabled = false;

        // Facts of the first drop (null entries are skipped); isCached looks at
        // the disk.
        static State forSelection(const QList<VSKDropRef>& selected, bool hasRowView,
                                  bool viewingReadOnlyCollection, bool isProAccount);
    };

    struct Validation
    {
        bool visible = true;
        bool enabled = true;
        QString title; // empty: the title stays
    };

    static Validation validate(Command command, const State& state);
    // The English title the entry starts with.
    static QString defaultTitle(Command command);
    // The direct link goes nowhere on a free plan or for a live stream.
    static bool canCopyDirectLink(const QList<VSKDropRef>& drops, bool isProAccount);

    explicit VeskDropsItemMenu(QWidget* parent = nullptr);

    QAction* action(Command command) const { return m_actions.value(command); }
    // The command of one of this menu's entries; -1 for any other action.
    static int commandOf(const QAction* action);
    // Applies validate() to every entry.
    void validateItems(const State& state);

    // The row the menu was opened for (none: the selection's first drop).
    QObject* representedObject() const { return m_representedObject; }
    void setRepresentedObject(QObject* object) { m_representedObject = object; }

private:
    QMap<Command, QAction*> m_actions;
    QPointer<QObject> m_representedObject;
};
