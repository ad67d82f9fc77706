#pragma once

#include <QIcon>
#include <QWidget>

// One pane of the Settings window. It names itself for the window's toolbar
// (identifier, label, image and selected image, bundled as
// ":/settings/<image>.svg") and fills its controls from the settings each time
// it comes on screen (viewWillAppear). The upgrade offer of paid choices is
// shared by the panes.
class VeskPreferencesPane : public QWidget
{
    Q_OBJECT
public:
    explicit VeskPreferencesPane(QWidget* parent = nullptr);

    virtual QString viewIdentifier() const = 0;
    virtual QString toolbarItemLabel() const = 0;
    virtual QString toolbarItemImageName() const = 0;
    QIcon toolbarItemImage() const;
    QIcon toolbarItemImageSelected() const;

    // Brings every control up to date with the settings.
    virtual void viewWillAppear() {}

    // The upgrade offer for a free account: the shared upgrade window titled
    // with the title, showing the feature above this pane's window, and
    // "upgrade_clicked" with {"feature": title} from "preferences". Nothing for
    // a paid account. Answers whether it was offered.
    bool upgradeClicked(const QString& title, int feature);

    // The event source of the panes' analytics.
    static inline const QString EventSource = QStringLiteral("preferences");
    static void track(const QString& event, const QVariantMap& properties = {},
                      const QString& source = EventSource);
    static QString stateText(bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); }

protected:
    void showEvent(QShowEvent* event) override;
};
