/*
 * Turns the entries of VSKAvailableCaptureDevicesMenu into a QMenu. menu() walks the source items
 * once, leaves some out for the camera list, and hangs each selectable item on its action as data.
 * The camera modes, if asked for, follow in the same form. When an entry is triggered, itemOf()
 * reads that data back, and the handler runs only if it finds an item.
 */
#include "recordings/control/VeskDeviceSelectionMenu.h"

#include "foundation/VeskPreferences.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"

#include <QAction>
#include <QFont>

// Lets the item travel inside a QVariant: menu() stores it with fromValue() and itemOf() reads it
// back as the same type.
Q_DECLARE_METATYPE(VSKMenuItemRef)

namespace {
bool isTitle(const VSKMenuItemRef& item)
{
    return item->menuType() == VSKMenuItem::VSKMenuItemTypeTitle;
}
} // namespace

QMenu* VeskDeviceSelectionMenu::menu(const Options& options, Handler handler, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const VSKAvailableCaptureDevicesMenu source(options.mediaType, options.isCameraRecording,
                                                options.currentDevice, options.includeNone);
    bool first = true;
    for (const VSKMenuItemRef& item : source.items()) {
        if (isTitle(item)) {
            // Skipped before `first` is cleared, so a dropped title does not cause a separator
            // above the next one.
            if (options.cameraList && item->menuTitle() != QStringLiteral("Camera") &&
                item->menuTitle() != QStringLiteral("Microphone"))
                continue;
            if (!first && options.cameraList)
                menu->addSeparator();
            QAction* title = menu->addAction(item->menuTitle());
            QFont font = title->font();
            font.setPointSize(10);
            font.setWeight(QFont::DemiBold);
            title->setFont(font);
            title->setEnabled(false);
            first = false;
            continue;
        }
        if (item->menuType() == VSKMenuItem::VSKMenuItemTypeSeparator) {
            menu->addSeparator();
            continue;
        }
        // Outside the camera list an entry without an id stays and can be chosen.
        if (options.cameraList && item->identifier().isEmpty())
            continue;
        QAction* entry = menu->addAction(QStringLiteral("   ") + item->menuTitle());
        entry->setCheckable(true);
        entry->setChecked(item->isSelected());
        entry->setData(QVariant::fromValue(item));
        first = false;
    }
    if (options.includeCameraModes) {
        menu->addSeparator();
        const bool mirrored = VeskPreferences::shouldShowMirroredView();
        for (const QString& mode : {CameraMirrored, CameraNatural}) {
            VSKMenuItemRef item = VSKMenuItem::itemWithTitle(cameraModeTitle(mode));
            item->setIdentifier(mode);
            // Exactly one mode is checked: with mirrored false, the first compares false == true
            // and stays clear, the second false == false and is checked.
            item->setIsSelected(mirrored == (mode == CameraMirrored));
            QAction* entry = menu->addAction(QStringLiteral("   ") + item->menuTitle());
            entry->setCheckable(true);
            entry->setChecked(item->isSelected());
            entry->setData(QVariant::fromValue(item));
        }
    }
    // Qt flips the mark of a checkable entry before it emits triggered, so the handler should read
    // the item from the action and not rely on isChecked(). With the menu as context, the
    // connection ends with it.
    QObject::connect(menu, &QMenu::triggered, menu, [handler](QAction* action) {
        if (handler && itemOf(action))
            handler(action);
    });
    return menu;
}

QString VeskDeviceSelectionMenu::cameraModeTitle(const QString& identifier)
{
    if (identifier == CameraMirrored)
        return QStringLiteral("Mirrored");
    if (identifier == CameraNatural)
        return QStringLiteral("Natural");
    // An unknown identifier is shown as it is.
    return identifier;
}

VSKMenuItemRef VeskDeviceSelectionMenu::itemOf(const QAction* action)
{
    if (!action || !action->data().canConvert<VSKMenuItemRef>())
        return {};
    return action->data().value<VSKMenuItemRef>();
}
