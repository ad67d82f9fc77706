#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class VeskButton;

// What one pane of the preferences window shows in the toolbar.
struct PreferencesPaneToolbarInfo
{
    QIcon toolbarItemImage;
    QIcon toolbarItemImageSelected;
    QString toolbarItemLabel;
};

// Makes the toolbar items of the preferences window. An identifier among the
// window's item identifiers gets, from the pane at the same position, a
// borderless on/off button 48 points high with the image above the label
// (KivraBottomTitleCell) whose click invokes the target's
// toolbarItemDidClick(QObject* sender) slot; any other identifier gets a bare
// item without a view.
class PreferencesToolbarItemFactory
{
public:
    static constexpr int ItemTag = 15;

    struct Item
    {
        QString identifier;
        // Null for a bare item; otherwise owned by the caller (a toolbar takes it).
        VeskButton* view = nullptr;
    };

    PreferencesToolbarItemFactory() = delete;

    static Item itemForIdentifier(const QString& identifier, const QStringList& itemIdentifiers,
                                  const QList<PreferencesPaneToolbarInfo>& panes, QObject* target);
};
