/*
 * Turns a document into a picture file of a chosen type, names it and writes it to disk. The type
 * comes from the user defaults according to the kind of document, and the extension follows from
 * the type. writeForExportSignalwith makes a folder and a file name, then leaves the writing to
 * writeExportedDataToURL. Only the name and the type are archived, so a decoded export has no
 * document until setDocument is called.
 */
#include "annotate/export/Export.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"
#include "annotate/canvas/Document.h"
#include "annotate/export/ExportFiles.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

void Export::registerDefaults()
{
    const QStringList still = writableTypesForDocumentType(0);
    // The still types are picked by position: 0 is PNG, for full resolution uploads, and 1 is
    // JPEG. Reordering the list in writableTypesForDocumentType would swap these defaults.
    UserDefaults::standard().registerDefaults({
        {FileTypeKey, VeskPreferences::uploadFullResolutionImages() ? still.at(0) : still.at(1)},
        {GifFileTypeKey, TypeGIF},
    });
}

QStringList Export::writableTypesForDocumentType(unsigned documentType)
{
    switch (documentType) {
    case 0:
        return {TypePNG, TypeJPEG};
    case 1:
        return {TypeGIF};
    default:
        return {};
    }
}

QString Export::fileTypeKeyForDocumentType(unsigned documentType)
{
    switch (documentType) {
    case 0:
        return FileTypeKey;
    case 1:
        return GifFileTypeKey;
    default:
        return {};
    }
}

QString Export::defaultFileTypeForDocumentType(unsigned documentType)
{
    const QString key = fileTypeKeyForDocumentType(documentType);
    // A document type without a key gives an empty type, which in turn has no extension.
    return key.isEmpty() ? QString() : UserDefaults::standard().stringForKey(key);
}

QString Export::fileExtensionForType(const QString& type)
{
    if (type == TypeJPEG)
        return QStringLiteral("jpg");
    if (type == TypePNG)
        return QStringLiteral("png");
    if (type == TypeGIF)
        return QStringLiteral("gif");
    return {};
}

Export::Export() = default;
Export::Export(const Export&) = default;
Export& Export::operator=(const Export&) = default;
Export::~Export() = default;

Export::Export(Document* document, const QString& filenameWithoutExtension)
    : m_filenameWithoutExtension(filenameWithoutExtension), m_document(document)
{
    // Without a document the type is that of a still picture, document type 0.
    m_fileType = defaultFileTypeForDocumentType(document ? document->documentType() : 0);
}

Document* Export::document() const
{
    return m_document;
}

void Export::setDocument(Document* document)
{
    m_document = document;
}

QString Export::filename() const
{
    const QString extension = fileExtension();
    // For example, "shot" with the PNG type becomes "shot.png"; with an unknown type it stays
    // "shot", without a trailing dot.
    return extension.isEmpty() ? m_filenameWithoutExtension : m_filenameWithoutExtension + '.' + extension;
}

void Export::writeExportedDataToURL(const QUrl& url, const std::function<void(const QUrl&)>& completion) const
{
    // The callback fills this local variable and it is read right below, so dataOfType has to call
    // back before it returns. Its error is not passed on: a missing document or a failed encoding
    // shows as empty data.
    QByteArray data;
    if (m_document)
        m_document->dataOfType(m_fileType, [&data](const std::optional<PlatformError>&,
                                                   const QByteArray& bytes) { data = bytes; });
    // The completion is called exactly once on each path, before this method returns; an empty URL
    // means that nothing was written.
    if (!url.isValid() || !url.isLocalFile()) {
        Log::info(QStringLiteral("Export error: %1").arg(url.toString()));
        completion({});
        return;
    }
    if (data.isEmpty()) {
        completion({});
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit. After a short write
    // commit is skipped, so a file already there stays as it was.
    QSaveFile file(url.toLocalFile());
    const bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    completion(written ? url : QUrl());
}

void Export::writeForExportSignalwith(
    const std::function<void(const QUrl&, const std::optional<PlatformError>&)>& completion) const
{
    // A folder of its own, so the file can go with it once it has been used.
    const QString folder = ExportFiles::makeFolder();
    // Filled only when the folder could not be made. The URL is then empty too, so the writer
    // below reports an empty URL and this error goes with it; a failed encoding or write gives an
    // empty URL without an error.
    std::optional<PlatformError> folderError;
    if (folder.isEmpty())
        folderError =
            PlatformError{QStringLiteral("NSCocoaErrorDomain"),
                          513,
                          {{QStringLiteral("NSFilePath"), ExportFiles::root()}},
                          QStringLiteral("The folder “%1” could not be created.").arg(ExportFiles::root())};
    // The name is one file name: it never leads out of that folder.
    const QUrl url =
        folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder + '/' + ExportFiles::safeFileName(filename()));
    // Capturing by reference works because the writer calls back before it returns.
    writeExportedDataToURL(url, [&](const QUrl& written) {
        // Nothing written: the folder made for it goes again.
        if (written.isEmpty() && !folder.isEmpty())
            QDir(folder).removeRecursively();
        completion(written, folderError);
    });
}

void Export::encodeWithArchiver(KeyedArchiver& archiver) const
{
    archiver.encodeString(FilenameKey, m_filenameWithoutExtension);
    archiver.encodeString(FileTypeKey, m_fileType);
}

std::optional<Export> Export::fromUnarchiver(const KeyedUnarchiver& unarchiver)
{
    Export result;
    // A missing value becomes an empty string; whether the whole export is rejected depends on the
    // unarchiver's failed state alone.
    result.m_filenameWithoutExtension = unarchiver.decodeString(FilenameKey).value_or(QString());
    result.m_fileType = unarchiver.decodeString(FileTypeKey).value_or(QString());
    if (unarchiver.failed())
        return std::nullopt;
    return result;
}
