#pragma once

#include "drops/VSKDrop.h"

#include <QAbstractListModel>
#include <QList>

// The drops of one expanded collection row, for its drops table: each row's
// drop under VeskDropsTableView::DropRole.
class CollectionDropsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QList<VSKDropRef> drops() const { return m_drops; }
    // Takes the list afresh.
    void setDrops(const QList<VSKDropRef>& drops);
    // Tells the table that the row's drop changed.
    void refreshRow(int row);

private:
    QList<VSKDropRef> m_drops;
};
