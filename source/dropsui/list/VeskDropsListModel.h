#pragma once

#include "drops/VSKDrop.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class VeskDropsCollection;

// The rows of a drops table: a copy of the collection's drops that changes
// only when the list controller says so (insert at the top, append, remove,
// reload), so that the view always sees row counts that match the changes it
// is told about, like a table asking its data source. Each row carries its
// drop under VeskDropsTableView::DropRole. Main thread only.
class VeskDropsListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit VeskDropsListModel(VeskDropsCollection* collection, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    void setAcceptedMimeTypes(const QStringList& types) { m_mimeTypes = types; }

    VSKDropRef dropAtRow(int row) const;
    int rowForDrop(const VSKDropRef& drop) const;
    QList<VSKDropRef> rows() const { return m_rows; }

    // Rows 0 to count-1 came in at the top of the collection.
    void insertAtTop(int count);
    // The collection grew at its end since the last change.
    void appendFromCollection();
    // Removes the rows (in any order) in one change.
    void removeRows(const QList<int>& rows);
    // Takes the collection's drops afresh.
    void reload();
    // Tells the view that the row's drop changed.
    void refreshRow(int row);

private:
    QList<VSKDropRef> collectionDrops() const;

    QPointer<VeskDropsCollection> m_collection;
    QList<VSKDropRef> m_rows;
    QStringList m_mimeTypes;
};
