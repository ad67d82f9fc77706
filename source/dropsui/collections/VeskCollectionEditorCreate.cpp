#include "dropsui/collections/VeskCollectionEditor.h"

#include "dropsui/collections/VeskCollectionEditorDelegate.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"

#include <QLineEdit>
#include <QPushButton>

// Creating a collection from the name field, and in drop mode putting the drop
// into it.

void VeskCollectionEditor::addCollectionClicked()
{
    submitCollectionName();
}

void VeskCollectionEditor::createNewCollection()
{
    submitCollectionName();
}

void VeskCollectionEditor::resetAddButtonTitle()
{
    m_addCollectionButton->setText(m_drop ? QStringLiteral("Add to collection") : QStringLiteral("Create"));
}

void VeskCollectionEditor::setCreating(bool creating)
{
    if (creating) {
        m_addCollectionButton->setText(QStringLiteral("Creating.."));
        m_addCollectionButton->setEnabled(false);
    } else {
        resetAddButtonTitle();
    }
    m_collectionName->setEnabled(!creating);
}

void VeskCollectionEditor::submitCollectionName()
{
    // A name of spaces is a name: the text goes as typed.
    const QString name = m_collectionName->text();
    if (name.isEmpty()) {
        if (!m_drop) {
            const QPointer<VeskCollectionEditor> self(this);
            Dispatch::onMainThread([self] {
                if (self)
                    self->closePopover();
            });
        }
        return;
    }
    setCreating(true);
    const QPointer<VeskCollectionEditor> self(this);
    // The answers belong to the drop the name was given for, even when the
    // editor has been opened again for another drop (or none) meanwhile.
    const VSKDropRef requested = m_drop;
    VSKAPIv5::shared().createCollectionWithName(
        name, [self, name, requested](VSKAPIv5::DropRecord created, std::optional<PlatformError> error) {
            Dispatch::asyncMain([self, name, created, error, requested] {
                if (self)
                    self->didCreateCollection(name, created, bool(error), requested);
            });
        });
}

void VeskCollectionEditor::didCreateCollection(const QString& name, const VSKDropRef& created, bool failed,
                                               const VSKDropRef& requested)
{
    if (!failed && !requested) {
        resetAddButtonTitle();
        m_collectionName->setEnabled(true);
        // Closed only while it still is the create-only editor the name came from.
        if (!m_drop)
            closePopover();
        return;
    }
    if (failed || !created) {
        resetAddButtonTitle();
        m_collectionName->setEnabled(true);
        VeskNotification::notifyWithTitle(QStringLiteral("Collection could not be created."),
                                          QStringLiteral("A collection named ") + name +
                                              QStringLiteral(" may already exist."));
        return;
    }
    const QPointer<VeskCollectionEditor> self(this);
    VSKAPIv5::shared().linkDropWithCollectionWithDelete(
        false, requested->slug(), created,
        [self, created, requested](std::optional<QVariantMap>, std::optional<PlatformError> error) {
            if (error)
                Log::info(QStringLiteral("[collections] New collection not linked: %1")
                              .arg(error->debugDescription()));
            Dispatch::asyncMain([self, created, requested, linked = !error] {
                if (self)
                    self->didLinkNewCollection(created, linked, requested);
            });
        });
}

void VeskCollectionEditor::didLinkNewCollection(const VSKDropRef& created, bool linked,
                                                const VSKDropRef& requested)
{
    m_collectionName->clear();
    qsizetype listed = -1;
    for (qsizetype i = 0; i < m_collections.size(); ++i)
        if (sameSlug(m_collections.at(i), created)) {
            listed = i;
            break;
        }
    // The record the list shows: the one already there (a push may have
    // brought the new collection first), else the created one.
    const VSKDropRef record = listed >= 0 ? m_collections.at(listed) : created;
    if (linked) {
        // The drop asked for, and the record the editor shows for the same
        // drop when a push replaced it meanwhile.
        QList<VSKDropRef> marked{requested};
        if (m_drop && m_drop != requested && m_drop->slug() == requested->slug())
            marked << m_drop;
        for (const VSKDropRef& drop : marked) {
            bool held = false;
            for (const VSKDropRef& collection : drop->collections())
                held = held || sameSlug(collection, record);
            if (!held)
                drop->addCollection(record);
        }
        if (record->numberOfItems() == 0)
            record->setNumberOfItems(1);
    } else {
        VeskNotification::notifyWithTitle(QStringLiteral("Could not add to collection"),
                                          QStringLiteral("The collection ") + record->name() +
                                              QStringLiteral(" was created, but the item could not be added "
                                                             "to it."));
    }
    if (listed >= 0)
        m_collections.move(listed, 0);
    else
        m_collections.prepend(record);
    reloadTable();
    updateListVisibility();
    resetAddButtonTitle();
    m_collectionName->setEnabled(true);
}
