#pragma once

#include <QString>

#include <memory>

// The private folder of one video editor: every trim or cut it runs writes
// there, so two editors (two drops of the same name, or one drop open twice)
// never read or replace each other's results. It lies in "<temporary
// folder>/videoedits/", is named after the drop's uuid with a random tail, has
// mode 0700, and goes with everything in it when the last holder lets go (the
// editor, and a save whose upload still reads a result).
class VideoEditWorkFolder
{
public:
    // "<temporary folder>/videoedits"; not made here.
    static QString root();

    // Makes a new folder for the drop with this uuid (any text: only letters,
    // digits, "-" and "_" of it are kept). Null when it cannot be made.
    static std::shared_ptr<VideoEditWorkFolder> create(const QString& dropUuid);

    ~VideoEditWorkFolder();
    VideoEditWorkFolder(const VideoEditWorkFolder&) = delete;
    VideoEditWorkFolder& operator=(const VideoEditWorkFolder&) = delete;

    // The folder's path, without a trailing "/".
    QString path() const { return m_path; }
    // True when the file lies directly in this folder.
    bool holds(const QString& file) const;

private:
    explicit VideoEditWorkFolder(QString path);

    QString m_path;
};
