#pragma once

#include "settings/VeskPreferencesPane.h"

#include <QList>

class QLabel;
class QPushButton;

// The Permissions pane: for camera, microphone, screen, seamless updates and
// accessibility, whether Kivra holds the permission (an image per row) and a
// button that asks for it or explains where it is set. Every row is read
// again when the pane comes on screen and each time Kivra becomes active
// ("KivraDidGainFocusNotification"). It keeps no permission state itself.
class VeskPermissionsViewController : public VeskPreferencesPane
{
    Q_OBJECT
public:
    struct Row
    {
        int type;
        QString name;
        QString caption;
    };
    // camera, microphone, screen recording, automation, accessibility.
    static const QList<Row>& rows();
    static inline const QString FocusNotification = QStringLiteral("KivraDidGainFocusNotification");

    explicit VeskPermissionsViewController(QWidget* parent = nullptr);
    ~VeskPermissionsViewController() override;

    QString viewIdentifier() const override { return QStringLiteral("permissions"); }
    QString toolbarItemLabel() const override { return tr("Permissions"); }
    QString toolbarItemImageName() const override { return QStringLiteral("preferences-permissions"); }

    // Reads every permission again and shows the answers.
    void checkEntitlements();
    // The status image of a row (by PermissionType); its "granted" property
    // says which image it shows.
    QLabel* status(int type) const;
    QPushButton* button(int type) const;
    QPushButton* questionMarkButton() const { return m_questionMarkButton; }
    QLabel* introLabel() const { return m_introLabel; }

    void rowClicked(int type);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus(int type, bool granted);

    QLabel* m_introLabel;
    QPushButton* m_questionMarkButton;
    QList<QLabel*> m_statuses;
    QList<QPushButton*> m_buttons;
};
