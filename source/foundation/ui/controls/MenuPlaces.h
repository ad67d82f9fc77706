#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QWidget;

// Where the entries of a menu, menu bar or tool bar are: "<title>@<x>,<y>,
// <width>,<height>" for each visible entry, joined by "; ", for the log (the
// whole-application tests click the entries by it).
class MenuPlaces
{
public:
    MenuPlaces() = delete;

    // The entries of a menu on the screen.
    static QString of(const QMenu* menu);
    // The actions of a holder, each at the rectangle `geometry` answers in
    // the holder; on the screen, or in `window` when one is given.
    static QString of(const QWidget* holder, const QList<QAction*>& actions,
                      const std::function<QRect(QAction*)>& geometry, const QWidget* window = nullptr);
};
