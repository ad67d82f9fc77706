#pragma once

#include <QString>
#include <QStringList>

// Reads kivra's command line before anything else is started: no application
// object, no display and no running instance are needed to answer --help or
// --version, or to refuse an unknown option.
//
// Everything that is not an option is an address for the application: an
// address with a scheme ("orvane://…", "file://…") as it is, a file path as the
// "file://" address of its absolute path, so that a running instance in
// another working folder finds the same file.
class KivraCommandLine
{
public:
    enum class Action
    {
        Run,     // start, or hand the addresses to the running instance
        Help,    // print usage() and end
        Version, // print versionText() and end
        Error    // print error and the hint to --help, end with ExitUsage
    };

    // The exit code of a command line that cannot be run.
    static constexpr int ExitUsage = 2;
    // The exit code when a file named on the command line does not exist.
    static constexpr int ExitMissingFile = 1;

    Action action = Action::Run;
    QStringList addresses;
    // One line naming what is wrong, without the program's name.
    QString error;
    // "--upload": the files go up as "Upload with Kivra" does; with none, the
    // desktop's current selection does.
    bool upload = false;
    // Marks a hand-over of an upload: the first of the handed-over addresses.
    static inline const QString UploadMarker = QStringLiteral("--upload");
    // "--shortcut KEY": runs the action of the global shortcut stored under
    // KEY (takeScreenshotShortcut, ...) as its keys would, in the running
    // Kivra; for desktops that let no application take keys, where the user
    // binds this command in the desktop's keyboard settings.
    QString shortcut;
    static inline const QString ShortcutMarker = QStringLiteral("--shortcut");
    // The addresses to hand to the application (with UploadMarker first for
    // --upload; ShortcutMarker and the key alone for --shortcut).
    QStringList handOver() const;
    // The files named (as paths or "file:" addresses) that do not exist, as
    // plain paths: nothing is started or handed over then.
    QStringList missingFiles;
    // The command line chooses Qt's platform itself ("-platform offscreen").
    bool platformGiven = false;

    static KivraCommandLine parse(const QStringList& arguments, const QString& workingFolder);

    // The text printed for --help, ending in a line break.
    static QString usage();
    // The line printed for --version, without a line break.
    static QString versionText();
};
