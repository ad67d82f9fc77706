#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class KivraUpgradeFeatureModel;
class UpgradeFeatureView;
class QWidget;

// Hosts the upgrade panel's content: keeps its model (feature 0 at first) and
// the close callback the panel runs. The view is made on first use.
class KivraUpgradeFeatureViewController : public QObject
{
    Q_OBJECT
public:
    explicit KivraUpgradeFeatureViewController(QObject* parent = nullptr);
    ~KivraUpgradeFeatureViewController() override;

    KivraUpgradeFeatureModel* model() const { return m_model; }
    // The panel's view, made on the first call; its parent is the caller's.
    UpgradeFeatureView* view();
    bool isViewLoaded() const;

    void updateFeature(int feature, const QString& message = QString());

    std::function<void()> onClose() const { return m_onClose; }
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

private:
    KivraUpgradeFeatureModel* m_model;
    QPointer<UpgradeFeatureView> m_view;
    std::function<void()> m_onClose;
};
