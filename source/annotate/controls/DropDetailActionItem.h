#pragma once

#include "foundation/ui/controls/VSKDropdownButtonDataSource.h"

#include <QRect>
#include <QString>

class DropDetailToolbarItem;
class QMenu;
class QObject;
class QPushButton;
class QWidget;

// Ready-made toolbar items for windows that show a drop. Each constructor
// answers a new item owned by parent (which may be null: then the caller owns
// it); headerButtonWithTitle answers the button itself. Text buttons act on
// press, image buttons on release.
class DropDetailActionItem : public VSKDropdownButtonDataSource
{
public:
    static DropDetailToolbarItem* shareItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* moreItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* addToCollectionButtonItem(QObject* parent = nullptr);
    // mainMember and arrowMember are SLOT(...) strings of target.
    static DropDetailToolbarItem* copyLinkItemWithSelectors(const char* mainMember, const char* arrowMember,
                                                            QObject* target, QObject* parent = nullptr);
    static DropDetailToolbarItem* capAndDoButtonItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* saveButtonItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* downloadButtonItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* resizeToolItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* smallSpaceItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* separatorItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* colorPickerItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* sizeToolItem(QObject* parent = nullptr);
    static DropDetailToolbarItem* emojiItem(QObject* parent = nullptr);
    // An image button of 45 x 30 showing the image named imageName; the item's
    // identifier, label, tooltip and palette label are all identifier.
    static DropDetailToolbarItem* itemWithImageNamed(const QString& imageName, const QString& identifier,
                                                     QObject* parent = nullptr);
    // A plain text button of that frame (moved to origin zero).
    static QPushButton* headerButtonWithTitle(const QString& title, const QRect& frame,
                                              QWidget* parent = nullptr);

    // An empty menu titled "title" (owned by the caller).
    QMenu* menuForDropdownButton(VSKDropdownButton* button) override;

private:
    static QPushButton* textButton(const QString& title, const QSize& size);
};
