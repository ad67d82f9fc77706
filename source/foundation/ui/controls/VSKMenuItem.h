#pragma once

#include <QString>

#include <functional>
#include <memory>

class VSKMenuItem;
using VSKMenuItemRef = std::shared_ptr<VSKMenuItem>;

// One entry of the application's own menus: a choosable entry, a section
// heading or a divider, with a selected mark and the action run when it is
// chosen. Made through the class operations, whose action does nothing, so
// choosing an entry nobody configured is safe.
class VSKMenuItem
{
public:
    enum Type : unsigned
    {
        VSKMenuItemTypeItem = 0,
        VSKMenuItemTypeTitle = 1,
        VSKMenuItemTypeSeparator = 2,
    };
    using Action = std::function<void()>;

    static VSKMenuItemRef itemWithTitle(const QString& title);
    static VSKMenuItemRef titleItemWithTitle(const QString& title);
    static VSKMenuItemRef separatorItem();

    QString menuTitle() const { return m_menuTitle; }
    void setMenuTitle(const QString& title) { m_menuTitle = title; }
    // The caller's identifier (the capture-device menus keep a device's id here).
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    bool isAudioDevice() const { return m_isAudioDevice; }
    void setIsAudioDevice(bool audio) { m_isAudioDevice = audio; }
    // Any number; values outside the three kinds make an entry with no contents.
    unsigned menuType() const { return m_menuType; }
    void setMenuType(unsigned type) { m_menuType = type; }
    const Action& itemAction() const { return m_itemAction; }
    void setItemAction(Action action) { m_itemAction = std::move(action); }
    void setAction(Action action) { setItemAction(std::move(action)); }

    VSKMenuItem() = default;

private:
    static VSKMenuItemRef make(unsigned type, const QString& title);

    QString m_menuTitle;
    QString m_identifier;
    bool m_isSelected = false;
    bool m_isAudioDevice = false;
    unsigned m_menuType = VSKMenuItemTypeItem;
    Action m_itemAction;
};
