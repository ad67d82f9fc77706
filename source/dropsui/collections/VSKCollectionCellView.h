#pragma once

#include "drops/VSKDrop.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;

// One line of the collection editor's list: a checkbox, the collection's name
// and its item count. A click on the checkbox or anywhere on the line adds the
// drop to the collection or takes it out through the service at once; the
// count follows a success and the checkbox goes back after a failure. While a
// request runs the checkbox is greyed and further clicks are ignored.
//
// Main thread only.
class VSKCollectionCellView : public QWidget
{
    Q_OBJECT

public:
    VSKCollectionCellView(const VSKDropRef& collection, const VSKDropRef& drop, QWidget* parent = nullptr);
    ~VSKCollectionCellView() override;

    // The owner (the collection editor); the cell makes no call through it.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    VSKDropRef collection() const { return m_collection; }
    // The slug of the drop being filed, empty when it has none.
    QString slug() const { return m_slug; }
    VSKDropRef drop() const { return m_drop; }
    // A membership request is running.
    bool disabled() const { return m_disabled; }
    // The drop is in the collection (the checkbox's state once brought in line).
    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }

    QLabel* title();
    QLabel* dropCount();
    QCheckBox* checkbox();

    // Queue bringing the checkbox in line with `selected` / with `disabled`.
    void updateCheckboxState();
    void updateCheckboxEnabled();

    // The checkbox's action.
    void selectRow();
    // Adds the drop to the collection or takes it out, as the flipped
    // `selected` says; nothing without a collection or while a request runs.
    void toggleMembership();

    // "1 item", "0 items", "5 items".
    static QString countText(quint64 count);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setupViews();

    QPointer<QObject> m_delegate;
    VSKDropRef m_collection;
    QString m_slug;
    VSKDropRef m_drop;
    bool m_disabled = false;
    bool m_selected = false;
    QLabel* m_title = nullptr;
    QLabel* m_dropCount = nullptr;
    QCheckBox* m_checkbox = nullptr;
};
