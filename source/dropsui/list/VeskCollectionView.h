#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class VeskCollectionsViewDelegate;

// One row of the list of the collections a drop belongs to: the collection's
// name and a remove button that tells the delegate the row's index. The
// delegate is held weakly: once it is gone (a delegate that is a QObject is
// known to be gone when destroyed), the button does nothing.
class VeskCollectionView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskCollectionView(QWidget* parent = nullptr);

    void setDelegate(VeskCollectionsViewDelegate* delegate);
    VeskCollectionsViewDelegate* delegate() const;
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

    QLabel* collectionName() const { return m_collectionName; }
    QPushButton* deleteButton() const { return m_deleteButton; }

    void didClickOnRemoveFromCollectionButton();

private:
    VeskCollectionsViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    int m_index = 0;
    QLabel* m_collectionName = nullptr;
    QPushButton* m_deleteButton = nullptr;
};
