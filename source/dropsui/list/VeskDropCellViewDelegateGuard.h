#pragma once

#include "dropsui/list/VeskDropCellViewDelegate.h"

#include <QObject>
#include <QPointer>

// A drop row's list, held weakly: when the list is an object, the guard
// answers null once that object has gone, so a row or a task queued by one
// that outlives the list never calls into it.
class VeskDropCellViewDelegateGuard
{
public:
    VeskDropCellViewDelegateGuard() = default;
    VeskDropCellViewDelegateGuard(VeskDropCellViewDelegate* delegate)
        : m_delegate(delegate), m_object(dynamic_cast<QObject*>(delegate)), m_isObject(m_object != nullptr)
    {
    }

    VeskDropCellViewDelegate* get() const { return m_isObject && !m_object ? nullptr : m_delegate; }

private:
    VeskDropCellViewDelegate* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};
