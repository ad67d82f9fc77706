#pragma once

#include "annotate/archive/Archivable.h"
#include "foundation/PlatformError.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class Document;
class KeyedUnarchiver;

// A document's output settings: the file name without extension and the output
// type (a type identifier), chosen from the user defaults by document kind. It
// writes the document's rendered data to a file, by default into a fresh
// temporary folder.
class Export : public Archivable
{
public:
    static inline const QString TypePNG = QStringLiteral("public.png");
    static inline const QString TypeJPEG = QStringLiteral("public.jpeg");
    static inline const QString TypeGIF = QStringLiteral("com.compuserve.gif");
    static inline const QString FileTypeKey = QStringLiteral("kExportFileTypeKey");
    static inline const QString GifFileTypeKey = QStringLiteral("kGifExportFileTypeKey");
    static inline const QString FilenameKey = QStringLiteral("kExportFilenameKey");

    // PNG for still pictures when full-resolution images are on, else JPEG;
    // GIF for animated ones. Read once, at registration.
    static void registerDefaults();
    static QStringList writableTypesForDocumentType(unsigned documentType);
    static QString fileTypeKeyForDocumentType(unsigned documentType);
    static QString defaultFileTypeForDocumentType(unsigned documentType);
    // "jpg" for JPEG, the usual extension for other types, else empty.
    static QString fileExtensionForType(const QString& type);

    Export();
    Export(const Export&);
    Export& operator=(const Export&);
    ~Export() override;
    Export(Document* document, const QString& filenameWithoutExtension);

    static inline const QString archiveName = QStringLiteral("Export");
    QString archiveClassName() const override { return archiveName; }
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    // Without a document; nothing when a key has the wrong type.
    static std::optional<Export> fromUnarchiver(const KeyedUnarchiver& unarchiver);

    QString filenameWithoutExtension() const { return m_filenameWithoutExtension; }
    void setFilenameWithoutExtension(const QString& name) { m_filenameWithoutExtension = name; }
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    Document* document() const;
    void setDocument(Document* document);
    QString fileExtension() const { return fileExtensionForType(m_fileType); }
    QString filename() const;

    // Writes the document's data for the file type to the file, atomically;
    // the completion gets the file, or an empty URL when nothing was written.
    // Runs the completion before returning.
    void writeExportedDataToURL(const QUrl& url, const std::function<void(const QUrl&)>& completion) const;
    // The same into a new folder of ExportFiles; the completion also gets the
    // error of making that folder.
    void writeForExportSignalwith(
        const std::function<void(const QUrl&, const std::optional<PlatformError>&)>& completion) const;

    bool operator==(const Export& other) const
    {
        return m_filenameWithoutExtension == other.m_filenameWithoutExtension &&
               m_fileType == other.m_fileType;
    }

private:
    QString m_filenameWithoutExtension;
    QString m_fileType;
    QPointer<Document> m_document;
};
