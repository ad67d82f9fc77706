#pragma once

#include <QMimeData>
#include <QString>

// The clipboard content of a drop's local file: its address as a URI list and
// as copied files for file managers, and the file's own bytes under its MIME
// type. The bytes are read only when a paste asks for them, and only for files
// up to MaxServedBytes; a larger file is offered by its address alone, so it is
// never read into memory whole.
class DropContentMimeData : public QMimeData
{
    Q_OBJECT

public:
    static constexpr qint64 MaxServedBytes = 64 * 1024 * 1024;
    static inline const QString CopiedFilesType = QStringLiteral("x-special/gnome-copied-files");

    // An empty object when the path names no readable file.
    explicit DropContentMimeData(const QString& filePath);

    QString filePath() const { return m_path; }
    // The MIME type the bytes are offered under; empty when they are not.
    QString contentType() const { return m_contentType; }
    // How many times the bytes were read for a paste.
    int contentReads() const { return m_reads; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QString m_path;
    QString m_contentType;
    mutable int m_reads = 0;
};
