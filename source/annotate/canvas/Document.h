#pragma once

#include "annotate/export/Export.h"
#include "annotate/graphics/Graphic.h"
#include "foundation/PlatformError.h"
#include "foundation/ui/windows/KivraAlert.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DocumentDelegate;
class Image;
class QPainter;
class QWidget;
class UndoManager;

// One open annotation: the base picture, the graphics drawn over it (bottom
// first) and the export settings. It records every change of a graphic's undo
// keys, counts changes, asks before closing, autosaves its own format into a
// private folder and renders the flattened picture or the annotated GIF.
//
// Graphics inserted here belong to the document from then on (removed ones are
// kept, so that undo can put them back). Main thread only.
class Document : public QObject
{
    Q_OBJECT
public:
    // The document's own type: the native format.
    static inline const QString NativeType = QStringLiteral("com.halvex.OrvaneMacOSX");
    static constexpr int NativeVersion = 2;
    enum ChangeType : unsigned
    {
        ChangeDone = 0,
        ChangeUndone = 1,
        ChangeCleared = 2,
        ChangeReadOtherContents = 3,
        ChangeAutosaved = 4,
        ChangeRedone = 5,
    };
    enum DocumentType : unsigned
    {
        StillImage = 0,
        AnimatedGif = 1,
    };

    // An untitled document of the native type.
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // ---- Filling (the annotate manager)
    // From a cached drop's file (a GIF or a picture), or from a picture in
    // memory (a fresh capture). False when the file does not decode.
    bool readImage(const QImage& image, const QString& name, const QUrl& localURL, int inputType, bool cached,
                   bool gif);
    bool readImageFromURL(const QUrl& url, int inputType);
    bool readGifFromURL(const QUrl& url, int inputType);
    // Takes the picture and records its changes for undo.
    void setImage(std::unique_ptr<Image> image);

    Image* image() const { return m_image.get(); }
    unsigned documentType() const { return m_documentType; }
    Export& exportSettings() { return m_export; }
    const Export& exportSettings() const { return m_export; }
    int inputType() const { return m_inputType; }
    QUrl fileURL() const { return m_fileURL; }
    // The file's name without its extension.
    QString displayName() const;
    bool createdFromAnnotate() const { return m_createdFromAnnotate; }
    void setCreatedFromAnnotate(bool created) { m_createdFromAnnotate = created; }
    DocumentDelegate* delegate() const { return m_delegate; }
    void setDelegate(DocumentDelegate* delegate) { m_delegate = delegate; }
    Graphic* lastGraphicAdded() const { return m_lastGraphicAdded; }
    void setLastGraphicAdded(Graphic* graphic) { m_lastGraphicAdded = graphic; }
    UndoManager* undoManager() const { return m_undoManager; }

    // ---- Graphics
    QList<Graphic*> graphics() const { return m_graphics; }
    // Inserts at the indexes (ascending, each an index of the resulting list)
    // and takes ownership; the insertion is undoable.
    void insertGraphics(const QList<Graphic*>& graphics, const QList<int>& indexes);
    void removeGraphicsAtIndexes(const QList<int>& indexes);
    // Undo of property changes: sets each recorded value back.
    using PropertyMap = QHash<Graphic*, QVariantMap>;
    void setGraphicProperties(const PropertyMap& properties);

    // ---- Output
    // The native format for NativeType, else the flattened picture (JPEG for
    // "public.jpeg", PNG otherwise) or the annotated GIF. Empty rendered data
    // gives the error of code 512; a native format that cannot be written gives
    // empty data without an error.
    QByteArray dataOfType(const QString& type, std::optional<PlatformError>* error = nullptr) const;
    void dataOfType(
        const QString& type,
        const std::function<void(const std::optional<PlatformError>&, const QByteArray&)>& completion) const;
    QByteArray annotationImageDataForTypeName(const QString& type) const;
    QByteArray annotationGifDataForTypeName(const QString& type) const;
    // "JPEG" for "public.jpeg", "PNG" for anything else.
    static QByteArray imageFileTypeFromUTIString(const QString& type);
    // Paints every graphic, bottom first, in the picture's points (y up).
    void drawGraphics(QPainter& painter) const;

    // ---- Change counting, autosave, closing
    void updateChangeCount(ChangeType change);
    bool isDocumentEdited() const { return m_changeCount != 0; }
    // Writes the native format into the private autosave folder (never over
    // fileURL()); marks the document clean when that worked.
    bool autosave();
    // The autosave file, once written; removed by close().
    QString autosavedFilePath() const { return m_autosavePath; }
    static QString autosaveDirectory();
    // Asks the close question on the window when the document is edited or
    // shows a fresh capture; the completion gets whether the window may close
    // (at once when no question is needed). "Save" hands over to the delegate's
    // saveAndClose and answers false, "Cancel" false, "Don't Save" true.
    void canCloseDocument(QWidget* window, const std::function<void(bool)>& completion);
    // The close question while it is up.
    KivraAlert* closeAlert() const { return m_closeAlert; }
    // Stops observing, removes the autosave file.
    void close();

signals:
    // After graphics went into or out of graphics() (by hand, undo or redo).
    void graphicsInserted(const QList<Graphic*>& graphics);
    void graphicsRemoved(const QList<Graphic*>& graphics);

private:
    void commonSetupForURL(const QUrl& url, int inputType);
    void startObserving(Graphic* graphic);
    void stopObserving(Graphic* graphic);
    void graphicValueChanged(Graphic* graphic, const QString& key, const QVariant& oldValue);
    void resetUndoGroup();

    QList<Graphic*> m_graphics;
    bool m_createdFromAnnotate = false;
    unsigned m_documentType = StillImage;
    std::unique_ptr<Image> m_image;
    Export m_export;
    int m_inputType = 0;
    DocumentDelegate* m_delegate = nullptr;
    QPointer<Graphic> m_lastGraphicAdded;
    QSet<Graphic*> m_undoGroupInsertedGraphics;
    std::shared_ptr<PropertyMap> m_undoGroupOldPropertiesPerGraphic;
    QHash<Graphic*, QSet<QString>> m_observedKeys;
    UndoManager* m_undoManager = nullptr;
    QUrl m_fileURL;
    int m_changeCount = 0;
    QString m_autosavePath;
    QPointer<KivraAlert> m_closeAlert;
    bool m_closed = false;
    mutable bool m_painting = false;
};
