/*
 * Connects the upgrade panel's view with its model and close callback. The model exists from
 * construction, so updateFeature works before view has built anything.
 */
#include "service/ui/KivraUpgradeFeatureViewController.h"

#include "service/ui/KivraUpgradeFeatureModel.h"
#include "service/ui/UpgradeFeatureView.h"

KivraUpgradeFeatureViewController::KivraUpgradeFeatureViewController(QObject* parent)
    : QObject(parent), m_model(new KivraUpgradeFeatureModel(this))
{
}

// The view is not given this object as its parent, so it is deleted here. If something else
// destroyed it first, the QPointer is null and the delete does nothing.
KivraUpgradeFeatureViewController::~KivraUpgradeFeatureViewController()
{
    // The view may outlive its controller; it then closes nothing.
    delete m_view;
}

UpgradeFeatureView* KivraUpgradeFeatureViewController::view()
{
    // Also true after the view was destroyed elsewhere, in which case a new one is built.
    if (!m_view) {
        // The callback is looked up when the panel closes, so setOnClose may be called after the
        // view is made.
        const QPointer<KivraUpgradeFeatureViewController> controller(this);
        m_view = new UpgradeFeatureView(m_model, [controller] {
            if (controller && controller->m_onClose)
                controller->m_onClose();
        });
    }
    return m_view;
}

bool KivraUpgradeFeatureViewController::isViewLoaded() const
{
    return !m_view.isNull();
}

void KivraUpgradeFeatureViewController::updateFeature(int feature, const QString& message)
{
    m_model->setFeature(feature, message);
}
