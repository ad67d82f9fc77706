#pragma once

#include <QByteArray>
#include <QList>

class QObject;
class QWidget;

// Actions without a target travel up the responder chain: from the focus
// widget (else the active window) through its parents, where a VeskBaseView
// puts its view controller right after itself. The first object with a slot of
// the action's name receives it, as "name(QObject*)" with the sender or as
// "name()". Main thread.
class ResponderChain
{
public:
    // The chain from start (itself first), without repeats.
    static QList<QObject*> chainFrom(QObject* start);
    // Where the chain starts now: the focus widget, else the active window.
    static QWidget* firstResponder();
    // The first object of the chain from start that has a slot of that name.
    static QObject* targetForAction(const QByteArray& action, QObject* start);
    // Sends the action along the chain from start (the first responder when
    // null). False when nothing took it.
    static bool sendAction(const QByteArray& action, QObject* sender, QObject* start = nullptr);
};
