/*
 * Holds the installed menu object behind a mutex; it starts out empty, so callers must check
 * shared() for null before use.
 */
#include "foundation/ApplicationMenu.h"

#include <QMutex>

namespace {
QMutex lock;
std::shared_ptr<ApplicationMenu>& current()
{
    static std::shared_ptr<ApplicationMenu> menu;
    return menu;
}
} // namespace

ApplicationMenu* ApplicationMenu::shared()
{
    QMutexLocker locker(&lock);
    return current().get();
}

void ApplicationMenu::install(std::shared_ptr<ApplicationMenu> menu)
{
    QMutexLocker locker(&lock);
    current() = std::move(menu);
}
