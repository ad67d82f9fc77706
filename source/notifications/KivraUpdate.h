#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// One update offered by the update feed: the archive's address, its build
// number (from that address), the item's title and the signer the feed
// announces for it. A plain value; "KivraUpdateReady" carries one in a QVariant.
class KivraUpdate
{
public:
    KivraUpdate() = default;

    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl& url) { m_fileURL = url; }
    QString versionString() const { return m_versionString; }
    void setVersionString(const QString& version) { m_versionString = version; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    // Null when the feed names no signer.
    QString cert() const { return m_cert; }
    void setCert(const QString& cert) { m_cert = cert; }

    // The title, in lower case, contains "security".
    bool isSecurityUpdate() const;
    // The leading digits of the version string as a number; 0 without any.
    qint64 leadingBuildNumber() const;

private:
    QUrl m_fileURL;
    QString m_versionString;
    QString m_title;
    QString m_cert;
};

Q_DECLARE_METATYPE(KivraUpdate)
