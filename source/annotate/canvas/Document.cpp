/*
 * Turns the signals of the graphics and of the base picture into undo steps, and the undo
 * manager's own signals into a change count that the close question reads. Inserting and removing
 * graphics register each other as their inverse, while property changes are gathered per undo
 * group into one map of old values. Output goes through dataOfType(), which either archives the
 * parts or renders them with drawGraphics(). That painting moves graphics for a moment, so
 * m_painting keeps the moves out of the undo records. close() ends the observing and must come
 * before the members go away, which the destructor sees to.
 */
#include "annotate/canvas/Document.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/PropertyListWriter.h"
#include "annotate/canvas/AnnotationWindow.h"
#include "annotate/canvas/DocumentDelegate.h"
#include "annotate/canvas/UndoManager.h"
#include "annotate/export/GifImage.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Image.h"
#include "annotate/graphics/Overlay.h"
#include "annotate/graphics/Pixelate.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"
#include "foundation/VeskPath.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Log.h"
#include "platform/desktop/PngStripEncoder.h"

#include <QApplication>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

Document::Document(QObject* parent) : QObject(parent), m_undoManager(new UndoManager(this))
{
    // Graphics of these classes come back from the clipboard.
    Text::registerArchiveClass();
    VeskImage::registerArchiveClass();
    // A checkpoint drops the records of the current group, so the next property change starts a
    // fresh map of old values.
    connect(m_undoManager, &UndoManager::checkpoint, this, &Document::resetUndoGroup);
    // Two closed groups bring the count to 2 and two undos bring it back to 0, which counts as
    // unedited. An undo just after an autosave gives -1, which counts as edited.
    connect(m_undoManager, &UndoManager::didCloseUndoGroup, this, [this] { updateChangeCount(ChangeDone); });
    connect(m_undoManager, &UndoManager::didUndo, this, [this] { updateChangeCount(ChangeUndone); });
    connect(m_undoManager, &UndoManager::didRedo, this, [this] { updateChangeCount(ChangeRedone); });
}

Document::~Document()
{
    // Disconnects the graphics and the picture first, so that nothing they emit during teardown
    // registers another undo step.
    close();
    // The undo steps hold closures over this document.
    m_undoManager->removeAllActions();
}

// ---- Filling

bool Document::readImage(const QImage& image, const QString& name, const QUrl& localURL, int inputType,
                         bool cached, bool gif)
{
    // The flag matters to canCloseDocument(): a document read from a cached file closes without a
    // question until it is edited, a picture from memory does not.
    if (cached) {
        m_createdFromAnnotate = false;
        return gif ? readGifFromURL(localURL, inputType) : readImageFromURL(localURL, inputType);
    }
    m_createdFromAnnotate = true;
    if (!image.isNull())
        setImage(std::make_unique<Image>(image));
    // "shot.v2.png" gives the export name "shot.v2". A name such as ".png" has an empty base name
    // and is used whole.
    m_export = Export(
        this, QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName());
    m_inputType = inputType;
    return !image.isNull();
}

bool Document::readImageFromURL(const QUrl& url, int inputType)
{
    m_documentType = StillImage;
    auto picture = Image::fromFile(url.toLocalFile());
    const bool read = picture != nullptr;
    if (picture)
        setImage(std::move(picture));
    // Runs after a failed read too, so the export name, input type and URL are set even when the
    // result is false.
    commonSetupForURL(url, inputType);
    return read;
}

bool Document::readGifFromURL(const QUrl& url, int inputType)
{
    m_documentType = AnimatedGif;
    QFile file(url.toLocalFile());
    std::unique_ptr<GifImage> gif;
    if (file.open(QIODevice::ReadOnly))
        gif = GifImage::initWithData(file.readAll());
    const bool read = gif != nullptr;
    if (gif)
        setImage(std::move(gif));
    commonSetupForURL(url, inputType);
    return read;
}

void Document::commonSetupForURL(const QUrl& url, int inputType)
{
    m_export = Export(this, QFileInfo(url.toLocalFile()).completeBaseName());
    m_inputType = inputType;
    m_fileURL = url;
}

void Document::setImage(std::unique_ptr<Image> image)
{
    // The old picture must stop reporting to this document before the assignment below destroys
    // it.
    if (m_image)
        disconnect(m_image.get(), nullptr, this, nullptr);
    m_image = std::move(image);
    if (!m_image)
        return;
    Image* picture = m_image.get();
    connect(picture, &Image::imageChanged, this,
            [this, picture](const QImage& oldImage, const QSizeF& oldSize) {
                // The shadow flag is read when the change is reported and set again after the old
                // image, so one undo step restores both.
                const bool shadow = picture->hasShadow();
                m_undoManager->registerUndo(picture, [picture, oldImage, oldSize, shadow] {
                    picture->setImage(oldImage, oldSize);
                    picture->setHasShadow(shadow);
                });
            });
    connect(picture, &Image::scaleChanged, this, [this, picture](int oldScale) {
        m_undoManager->registerUndo(picture, [picture, oldScale] { picture->setScale(oldScale); });
    });
}

QString Document::displayName() const
{
    return QFileInfo(m_fileURL.toLocalFile()).completeBaseName();
}

// ---- Graphics

void Document::insertGraphics(const QList<Graphic*>& graphics, const QList<int>& indexes)
{
    if (graphics.size() != indexes.size())
        return;
    for (int i = 0; i < graphics.size(); ++i) {
        // An index past the end appends. Each insertion shifts what follows, which is why the
        // indexes have to ascend and refer to the resulting list.
        const int at = std::clamp(indexes[i], 0, int(m_graphics.size()));
        graphics[i]->setParent(this);
        m_graphics.insert(at, graphics[i]);
    }
    m_undoManager->registerUndo(this, [this, indexes] { removeGraphicsAtIndexes(indexes); });
    // Undoing this group takes the new graphics out whole, so graphicValueChanged() skips their
    // property changes until the next checkpoint. With registration disabled there is no such
    // step, and they are not noted.
    if (m_undoManager->isUndoRegistrationEnabled())
        for (Graphic* graphic : graphics)
            m_undoGroupInsertedGraphics.insert(graphic);
    for (Graphic* graphic : graphics)
        startObserving(graphic);
    emit graphicsInserted(graphics);
}

void Document::removeGraphicsAtIndexes(const QList<int>& indexes)
{
    QList<int> sorted = indexes;
    // Sorting and dropping duplicates makes 3, 1, 1 into 1, 3: no graphic is removed twice, and
    // the list is in the ascending order insertGraphics() needs for the undo.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QList<Graphic*> removed;
    QList<int> removedIndexes;
    for (const int index : sorted)
        if (index >= 0 && index < m_graphics.size()) {
            removed << m_graphics[index];
            removedIndexes << index;
        }
    for (Graphic* graphic : removed)
        stopObserving(graphic);
    // The step keeps plain pointers. They stay valid because a removed graphic still has this
    // document as its parent, and the indexes are those from before the removal.
    m_undoManager->registerUndo(this,
                                [this, removed, removedIndexes] { insertGraphics(removed, removedIndexes); });
    // Back to front, so that the remaining indexes stay right: with 1 and 3, removing 1 first
    // would move the graphic at 3 to 2.
    for (auto it = removedIndexes.crbegin(); it != removedIndexes.crend(); ++it)
        m_graphics.removeAt(*it);
    if (!removed.isEmpty())
        emit graphicsRemoved(removed);
}

void Document::startObserving(Graphic* graphic)
{
    const QStringList keys = graphic->keysForValuesToObserveForUndo();
    // The key set is a copy taken now; later changes of it arrive as undoKeysKey in
    // graphicValueChanged().
    m_observedKeys.insert(graphic, QSet<QString>(keys.begin(), keys.end()));
    connect(graphic, &Graphic::valueChanged, this,
            [this, graphic](const QString& key, const QVariant& oldValue) {
                graphicValueChanged(graphic, key, oldValue);
            });
}

void Document::stopObserving(Graphic* graphic)
{
    disconnect(graphic, &Graphic::valueChanged, this, nullptr);
    m_observedKeys.remove(graphic);
}

void Document::graphicValueChanged(Graphic* graphic, const QString& key, const QVariant& oldValue)
{
    // Ignores graphics that are not observed, and the temporary moves made by drawGraphics().
    auto observed = m_observedKeys.find(graphic);
    if (observed == m_observedKeys.end() || m_painting)
        return;
    // The set of undoable keys itself changed, so no value is recorded. Going from {a, b} to {b,
    // c} drops a, adds c and leaves b alone.
    if (key == Graphic::undoKeysKey) {
        const QStringList oldList = oldValue.toStringList();
        const QStringList newList = graphic->keysForValuesToObserveForUndo();
        const QSet<QString> oldKeys(oldList.begin(), oldList.end());
        const QSet<QString> newKeys(newList.begin(), newList.end());
        for (const QString& gone : oldKeys - newKeys)
            observed->remove(gone);
        for (const QString& added : newKeys - oldKeys)
            observed->insert(added);
        return;
    }
    if (!observed->contains(key) || m_undoGroupInsertedGraphics.contains(graphic))
        return;
    // A report whose value ends up equal to the old one would only add an undo entry without
    // effect.
    const QVariant newValue = graphic->valueForKey(key);
    if (newValue == oldValue)
        return;
    if (!m_undoGroupOldPropertiesPerGraphic) {
        m_undoGroupOldPropertiesPerGraphic = std::make_shared<PropertyMap>();
        if (m_undoManager->canUndo()) {
            // The closure shares the map, so old values added later in the same group still reach
            // the step registered here. resetUndoGroup() releases only the document's reference;
            // the step keeps its own.
            const std::shared_ptr<PropertyMap> map = m_undoGroupOldPropertiesPerGraphic;
            m_undoManager->registerUndo(this, [this, map] { setGraphicProperties(*map); });
        }
    }
    // Only the first old value per key counts. A drag that takes a value from 10 to 20 to 30 keeps
    // 10, so one undo goes back to the start.
    QVariantMap& values = (*m_undoGroupOldPropertiesPerGraphic)[graphic];
    if (!values.contains(key))
        values.insert(key, oldValue);
}

void Document::setGraphicProperties(const PropertyMap& properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        Graphic* graphic = it.key();
        // A removed graphic is still a child and gets its values back too, ready for reinsertion.
        // The pointer is only compared here, before any use, so one that belongs to neither list
        // is skipped.
        if (!m_graphics.contains(graphic) && !children().contains(graphic))
            continue;
        for (auto value = it.value().cbegin(); value != it.value().cend(); ++value)
            graphic->setValueForKey(value.key(), value.value());
    }
}

void Document::resetUndoGroup()
{
    m_undoGroupOldPropertiesPerGraphic.reset();
    m_undoGroupInsertedGraphics.clear();
}

// ---- Output

QByteArray Document::dataOfType(const QString& type, std::optional<PlatformError>* error) const
{
    if (error)
        error->reset();
    // The graphics, the export settings and the picture are archived separately and stored as byte
    // arrays in one property list. A document without a picture stores an empty array.
    if (type == NativeType) {
        const QList<const Graphic*> graphics(m_graphics.cbegin(), m_graphics.cend());
        QVariantMap root;
        root.insert(QStringLiteral("graphics"), Graphic::archivedData(graphics));
        root.insert(QStringLiteral("export"), KeyedArchiver::archivedData(m_export));
        root.insert(QStringLiteral("image"), m_image ? KeyedArchiver::archivedData(*m_image) : QByteArray());
        root.insert(QStringLiteral("inputType"), qint64(m_inputType));
        root.insert(QStringLiteral("version"), qint64(NativeVersion));
        return PropertyListWriter::write(root);
    }
    QByteArray data;
    if (m_documentType == StillImage)
        data = annotationImageDataForTypeName(type);
    else if (m_documentType == AnimatedGif)
        data = annotationGifDataForTypeName(type);
    else
        return {};
    // The renderers report failure only by returning empty data; this is where it becomes an error
    // for the caller.
    if (data.isEmpty() && error)
        *error = PlatformError{
            QStringLiteral("NSCocoaErrorDomain"),
            512,
            {{QStringLiteral("NSLocalizedDescription"), QStringLiteral("Could not save file.")},
             {QStringLiteral("NSLocalizedFailureReason"), QStringLiteral("Image data is empty.")}},
            QStringLiteral("Could not save file.")};
    return data;
}

void Document::dataOfType(
    const QString& type,
    const std::function<void(const std::optional<PlatformError>&, const QByteArray&)>& completion) const
{
    std::optional<PlatformError> error;
    const QByteArray data = dataOfType(type, &error);
    // The completion runs before this method returns, on the same thread.
    completion(error, data);
}

void Document::drawGraphics(QPainter& painter) const
{
    // Paints in three passes, each in list order: pixelated areas, then the overlays in one call,
    // then all graphics except the pixelated ones. A pixelated area therefore lies below the
    // others wherever it stands in the list.
    const QSizeF size = m_image ? m_image->size() : QSizeF();
    // On screen the image view centres the picture; graphics shown there are
    // moved back into the picture's own coordinates while they are painted.
    const auto offsetOf = [&size](const Graphic* graphic) {
        const AnnotationWindow* host = graphic->annotationWindow();
        if (!host || !graphic->canvasView())
            return QPointF();
        const QSizeF view = host->imageViewSize();
        // With a view of 1000 by 800 and a picture of 800 by 600 the offset is (-100, -100), so a
        // graphic at (150, 150) in the view is painted at (50, 50).
        return QPointF(-(view.width() - size.width()) / 2, -(view.height() - size.height()) / 2);
    };
    // Each move is paired with its exact opposite, so the graphic is back in place before the next
    // one is painted.
    const auto moved = [&](Graphic* graphic, const std::function<void()>& paint) {
        const QPointF d = offsetOf(graphic);
        if (!d.isNull())
            graphic->translateWithDelta(d, QPointF());
        paint();
        if (!d.isNull())
            graphic->translateWithDelta(-d, QPointF());
    };
    // Moving graphics there and back for painting is no change of theirs.
    const bool wasPainting = m_painting;
    // The former value is restored at the end instead of false, so a nested call does not lift the
    // guard of the outer one.
    m_painting = true;
    painter.save();
    for (Graphic* graphic : m_graphics) {
        auto* pixelate = qobject_cast<Pixelate*>(graphic);
        if (!pixelate)
            continue;
        moved(graphic, [&] {
            painter.save();
            // A graphic in a window, or one without a base picture, paints itself. Otherwise the
            // area is cut from the picture's pixelated version.
            if (pixelate->annotationWindow() || !m_image)
                pixelate->drawContents(painter, nullptr, false, true);
            else
                Pixelate::drawImageRect(painter, m_image->pixelatedImage(), pixelate->sourceRect(true),
                                        pixelate->rect());
            painter.restore();
        });
    }
    QList<const Overlay*> overlays;
    for (const Graphic* graphic : m_graphics)
        if (const auto* overlay = qobject_cast<const Overlay*>(graphic))
            overlays << overlay;
    if (!overlays.isEmpty()) {
        // The overlays are painted together, so all of them must be moved before the call and
        // moved back after it.
        for (const Overlay* overlay : overlays) {
            auto* graphic = const_cast<Overlay*>(overlay);
            const QPointF d = offsetOf(graphic);
            if (!d.isNull())
                graphic->translateWithDelta(d, QPointF());
        }
        Overlay::drawOverlay(painter, overlays, size);
        for (const Overlay* overlay : overlays) {
            auto* graphic = const_cast<Overlay*>(overlay);
            const QPointF d = offsetOf(graphic);
            if (!d.isNull())
                graphic->translateWithDelta(-d, QPointF());
        }
    }
    for (Graphic* graphic : m_graphics) {
        if (qobject_cast<Pixelate*>(graphic))
            continue;
        moved(graphic, [&] {
            painter.save();
            graphic->drawContents(painter, nullptr, false, false);
            painter.restore();
        });
    }
    painter.restore();
    m_painting = wasPainting;
}

QByteArray Document::annotationImageDataForTypeName(const QString& type) const
{
    if (!m_image)
        return {};
    QImage bitmap =
        m_image->autoScaledBitmapRepWithBlock([this](QPainter& painter) { drawGraphics(painter); });
    if (bitmap.isNull())
        return {};
    const QByteArray format = imageFileTypeFromUTIString(type);
    if (format == "JPEG" && bitmap.hasAlphaChannel()) {
        // JPEG has no transparency: the shadow's margin goes on white.
        QImage flat(bitmap.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(QPoint(0, 0), bitmap);
        painter.end();
        // The flattened image is a new one without a colour space, so the profile has to be
        // carried over by hand.
        flat.setColorSpace(bitmap.colorSpace());
        bitmap = flat;
    }
    // A large picture's PNG is deflated on several threads, at zlib's default
    // level (6); a colour space other than none is left to Qt's writer, which
    // stores its profile.
    if (format == "PNG" && !bitmap.colorSpace().isValid())
        return PngStripEncoder::encode(bitmap, 6);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // A failed write gives empty data, even if part of it reached the buffer, and dataOfType()
    // reports that as an error.
    if (!bitmap.save(&buffer, format.constData()))
        return {};
    return data;
}

QByteArray Document::annotationGifDataForTypeName(const QString& type) const
{
    // The cast gives null for a missing picture as well as for a still one, so both end as empty
    // data.
    const auto* gif = dynamic_cast<const GifImage*>(m_image.get());
    if (!gif)
        return {};
    return gif->annotatedGifForFileType(type, [this](QPainter& painter) { drawGraphics(painter); });
}

QByteArray Document::imageFileTypeFromUTIString(const QString& type)
{
    return type == Export::TypeJPEG ? QByteArrayLiteral("JPEG") : QByteArrayLiteral("PNG");
}

// ---- Change counting, autosave, closing

void Document::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeDone:
    case ChangeRedone:
        ++m_changeCount;
        break;
    case ChangeUndone:
        --m_changeCount;
        break;
    case ChangeCleared:
    case ChangeAutosaved:
    case ChangeReadOtherContents:
        m_changeCount = 0;
        break;
    }
    // Runs after the count is updated, so a delegate that asks isDocumentEdited() gets the new
    // state.
    if (m_delegate)
        m_delegate->didChangeDocument(change);
}

QString Document::autosaveDirectory()
{
    return VeskPath::applicationSupportDirectory() + QStringLiteral("/Autosave Information");
}

bool Document::autosave()
{
    // close() has removed the autosave file; writing again would leave one behind that nothing
    // here deletes.
    if (m_closed)
        return false;
    const QString folder = autosaveDirectory();
    // Only the owner may enter the folder. When that cannot be set, nothing is written.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    // The name is chosen once per document, so later autosaves replace the same file instead of
    // piling up.
    if (m_autosavePath.isEmpty())
        m_autosavePath =
            folder + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".kivraannotation";
    // Never over the document's own file.
    if (m_fileURL.isLocalFile() &&
        QFileInfo(m_fileURL.toLocalFile()).absoluteFilePath() == QFileInfo(m_autosavePath).absoluteFilePath())
        return false;
    const QByteArray data = dataOfType(NativeType);
    if (data.isEmpty())
        return false;
    // QSaveFile replaces the target only on commit(), so a failed write leaves the previous
    // autosave intact.
    QSaveFile file(m_autosavePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Log::error(QStringLiteral("[annotate > document] Could not autosave to %1").arg(m_autosavePath));
        return false;
    }
    QFile::setPermissions(m_autosavePath, QFile::ReadOwner | QFile::WriteOwner);
    updateChangeCount(ChangeCleared);
    return true;
}

void Document::canCloseDocument(QWidget* window, const std::function<void(bool)>& completion)
{
    // A fresh capture gets the question even when unedited, since its flag is set without any
    // change being counted.
    if (!isDocumentEdited() && !m_createdFromAnnotate) {
        if (completion)
            completion(true);
        return;
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
    auto alert = std::make_unique<KivraAlert>(window);
    alert->setAlertStyle(KivraAlert::Informational);
    alert->setMessageText(QStringLiteral("Your changes were not saved."));
    alert->setInformativeText(QStringLiteral("Would you like to save these annotations to Kivra?"));
    alert->addButtonWithTitle(QStringLiteral("Save"));
    alert->addButtonWithTitle(QStringLiteral("Cancel"));
    alert->addButtonWithTitle(QStringLiteral("Don't Save"));
    m_closeAlert = alert.get();
    // The answer comes later, when the document may be gone. The guarded pointer then skips the
    // delegate, but the completion still runs.
    QPointer<Document> self(this);
    alert.release()->beginSheetModalForWindow(window, [self, completion](int response) {
        // Responses follow the order in which the buttons were added. "Save" answers false because
        // the delegate's saveAndClose() takes over the closing; any answer other than the first
        // two leaves true.
        bool mayClose = true;
        if (response == KivraAlert::FirstButtonReturn) {
            mayClose = false;
            if (self && self->m_delegate)
                self->m_delegate->saveAndClose();
        } else if (response == KivraAlert::SecondButtonReturn) {
            mayClose = false;
        }
        if (completion)
            completion(mayClose);
    });
}

void Document::close()
{
    // The destructor calls close() again after an explicit one, and the second call must do
    // nothing.
    if (m_closed)
        return;
    m_closed = true;
    // Removed graphics need no care here, as removeGraphicsAtIndexes() has already stopped
    // observing them.
    for (Graphic* graphic : std::as_const(m_graphics))
        stopObserving(graphic);
    if (m_image)
        disconnect(m_image.get(), nullptr, this, nullptr);
    if (!m_autosavePath.isEmpty())
        QFile::remove(m_autosavePath);
}
