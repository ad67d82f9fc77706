/*
 * Builds a collection row and forwards its remove click, with the row's index, to a delegate that
 * may already be gone.
 */
#include "dropsui/list/VeskCollectionView.h"

#include "dropsui/list/VeskCollectionsViewDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

VeskCollectionView::VeskCollectionView(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    m_collectionName = new QLabel(this);
    m_deleteButton = new QPushButton(QStringLiteral("Remove"), this);
    m_deleteButton->setFlat(true);
    row->addWidget(m_collectionName, 1);
    row->addWidget(m_deleteButton);
    setFixedHeight(20);
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { didClickOnRemoveFromCollectionButton(); });
}

void VeskCollectionView::setDelegate(VeskCollectionsViewDelegate* delegate)
{
    m_delegate = delegate;
    // The delegate interface is not a QObject, so this casts across to the object's QObject side,
    // if it has one, for the QPointer to watch.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    // Remembers that there was an object to watch: a null QPointer alone could mean either a
    // destroyed delegate or one that never was a QObject. The latter cannot be watched and must be
    // cleared with setDelegate before it dies.
    m_delegateIsObject = m_delegateObject != nullptr;
}

VeskCollectionsViewDelegate* VeskCollectionView::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void VeskCollectionView::didClickOnRemoveFromCollectionButton()
{
    if (VeskCollectionsViewDelegate* target = delegate())
        target->didClickOnRemoveFromCollectionButtonWithIndex(m_index);
}
