#pragma once

#include <QString>

#include <memory>

// The application's menus as seen from code that must change an entry without
// knowing the widgets, such as hiding "Copy Direct Link" while that feature is
// off. The shell installs the implementation that owns the menus; it is always
// called on the main thread.
class ApplicationMenu
{
public:
    virtual ~ApplicationMenu() = default;
    // Removes every entry titled itemTitle from the submenu of the entry titled
    // menuTitle.
    virtual void removeItems(const QString& menuTitle, const QString& itemTitle) = 0;

    static ApplicationMenu* shared(); // nullptr until the shell installs one
    static void install(std::shared_ptr<ApplicationMenu> menu);
};
