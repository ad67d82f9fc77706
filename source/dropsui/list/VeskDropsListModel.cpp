/*
 * Keeps its own list of drops beside the live collection and reports changes to Qt views as
 * inserts, removals or resets. For additions the collection changes first, then the matching
 * method compares it with the stored rows and falls back to a full reload when they do not line
 * up. Removals act on the stored rows alone, so the collection has to lose the same drops too, or
 * they come back with a later update.
 */
#include "dropsui/list/VeskDropsListModel.h"

#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/VeskDropsTableView.h"

#include <algorithm>

VeskDropsListModel::VeskDropsListModel(VeskDropsCollection* collection, QObject* parent)
    : QAbstractListModel(parent), m_collection(collection), m_rows(collectionDrops())
{
}

QList<VSKDropRef> VeskDropsListModel::collectionDrops() const
{
    return m_collection ? m_collection->drops() : QList<VSKDropRef>();
}

int VeskDropsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VeskDropsListModel::data(const QModelIndex& index, int role) const
{
    const VSKDropRef drop = dropAtRow(index.row());
    if (!drop)
        return {};
    switch (role) {
    case VeskDropsTableView::DropRole:
        return QVariant::fromValue(drop);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return drop->name();
    case Qt::SizeHintRole:
        return QSize(0, VeskDropsTableView::RowHeight);
    default:
        return {};
    }
}

Qt::ItemFlags VeskDropsListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions VeskDropsListModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

QStringList VeskDropsListModel::mimeTypes() const
{
    return m_mimeTypes;
}

VSKDropRef VeskDropsListModel::dropAtRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

// Matches the same object or an equal folder id. Empty ids are never compared, or two drops
// without one would count as the same.
int VeskDropsListModel::rowForDrop(const VSKDropRef& drop) const
{
    if (!drop)
        return -1;
    const QString folderId = drop->folderId();
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row) == drop || (!folderId.isEmpty() && m_rows.at(row)->folderId() == folderId))
            return row;
    }
    return -1;
}

void VeskDropsListModel::insertAtTop(int count)
{
    const QList<VSKDropRef> now = collectionDrops();
    if (count <= 0)
        return;
    // With stored rows a, b and a count of 1, the collection must now read x, a, b; row 0 is then
    // inserted.
    if (now.size() != m_rows.size() + count || now.mid(count) != m_rows) {
        reload();
        return;
    }
    beginInsertRows({}, 0, count - 1);
    m_rows = now;
    endInsertRows();
}

void VeskDropsListModel::appendFromCollection()
{
    const QList<VSKDropRef> now = collectionDrops();
    if (now.size() <= m_rows.size() || now.first(m_rows.size()) != m_rows) {
        // Equal lists send no signal, since a reset would cost the view its selection.
        if (now != m_rows)
            reload();
        return;
    }
    beginInsertRows({}, int(m_rows.size()), int(now.size()) - 1);
    m_rows = now;
    endInsertRows();
}

// Rows 7, 3, 4, 3 become 3, 4, 7 and go as two runs, 7 first and then 3 to 4. A run reaching
// outside the stored rows is skipped whole.
void VeskDropsListModel::removeRows(const QList<int>& rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Contiguous runs from the bottom up, so earlier rows keep their numbers.
    for (int end = int(sorted.size()) - 1; end >= 0;) {
        int start = end;
        while (start > 0 && sorted.at(start - 1) == sorted.at(start) - 1)
            --start;
        const int first = sorted.at(start);
        const int last = sorted.at(end);
        if (first >= 0 && last < m_rows.size()) {
            beginRemoveRows({}, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
        }
        end = start - 1;
    }
}

void VeskDropsListModel::reload()
{
    beginResetModel();
    m_rows = collectionDrops();
    endResetModel();
}

void VeskDropsListModel::refreshRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    emit dataChanged(index(row), index(row));
}
