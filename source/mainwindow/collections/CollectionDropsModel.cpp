/*
 * Serves a flat list of drops to the table, which is told of changes either by a full reset or row
 * by row.
 */
#include "mainwindow/collections/CollectionDropsModel.h"

#include "dropsui/list/VeskDropsTableView.h"

int CollectionDropsModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; a list item has no children.
    return parent.isValid() ? 0 : int(m_drops.size());
}

QVariant CollectionDropsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_drops.size())
        return {};
    const VSKDropRef& drop = m_drops.at(index.row());
    if (role == VeskDropsTableView::DropRole)
        return QVariant::fromValue(drop);
    if (role == Qt::DisplayRole)
        return drop ? drop->name() : QString();
    return {};
}

Qt::ItemFlags CollectionDropsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are dragged out (copy); nothing is dropped on them.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void CollectionDropsModel::setDrops(const QList<VSKDropRef>& drops)
{
    // A reset makes attached views drop their selection and current row, even if the new list is
    // nearly the same.
    beginResetModel();
    m_drops = drops;
    endResetModel();
}

void CollectionDropsModel::refreshRow(int row)
{
    // Callers may pass a row the model does not hold yet; it is ignored.
    if (row < 0 || row >= m_drops.size())
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}
