#pragma once

#include <QMimeData>
#include <QUrl>

// A drop's content on the clipboard: the file's address, and its bytes under
// the file's MIME type, read from the file only when a paste asks for them.
// Files above MaxServedBytes are offered by address only.
class VeskDropContentMimeData : public QMimeData
{
    Q_OBJECT

public:
    static constexpr qint64 MaxServedBytes = 64LL * 1024 * 1024;

    // Null when the file cannot be read.
    static VeskDropContentMimeData* forFile(const QUrl& fileURL);

    QUrl fileURL() const { return m_fileURL; }
    QString contentType() const { return m_contentType; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    VeskDropContentMimeData(const QUrl& fileURL, const QString& contentType);

    QUrl m_fileURL;
    QString m_contentType;
};
