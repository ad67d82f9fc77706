#pragma once

#include <QPointer>
#include <QString>

class KivraUpgradeFeatureViewController;
class UpgradePanelWindow;
class QWidget;

// The one upgrade prompt of the application: a panel naming a paid-plan
// feature with its picture and one sentence, and "Upgrade to unlock", which
// opens the service's plans page. Made on first use and kept for the life of
// the process; closing only hides it, so it keeps the last feature.
//
// Callers: take sharedController(), set the window title (the feature as they
// word it, for their analytics), setFeature, then setParent with their own
// window, which also shows the prompt above it. Main thread, except setFeature,
// which hops there.
class VeskUpgradeWindow
{
public:
    static VeskUpgradeWindow& sharedController();
    // Null until sharedController() made it.
    static VeskUpgradeWindow* sharedControllerIfLoaded();
    // Sets the window title, then shows the prompt in front and activates it.
    static void showWithTitle(const QString& title);

    QString windowTitle() const { return m_windowTitle; }
    void setWindowTitle(const QString& title) { m_windowTitle = title; }

    int feature() const { return m_feature; }
    // On the main thread (at once when already there, else queued): stores
    // the feature, shows it in the panel and brings the prompt to the front.
    void setFeature(int feature);
    // The feature with the service's own words in place of its sentence (a
    // refusal the service explained).
    void setFeature(int feature, const QString& message);

    QWidget* parent() const { return m_parent; }
    // Centres the prompt on the parent window and shows it above it; with
    // none, centres it on the screen.
    void setParent(QWidget* parent);

    UpgradePanelWindow* window() const;
    QWidget* visualEffectView() const;
    KivraUpgradeFeatureViewController* featureViewController() const;

    // Hides the prompt (its close button and "Upgrade to unlock" do).
    void orderOut();

private:
    VeskUpgradeWindow();
    ~VeskUpgradeWindow();
    void windowDidLoad();
    void bringToFront();

    QPointer<UpgradePanelWindow> m_window;
    QPointer<KivraUpgradeFeatureViewController> m_featureViewController;
    QPointer<QWidget> m_parent;
    QString m_windowTitle;
    int m_feature = 0;
};
