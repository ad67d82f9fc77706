#pragma once

#include <QObject>

// The feature the upgrade panel shows; the panel redraws when it changes.
class KivraUpgradeFeatureModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int feature READ feature WRITE setFeature NOTIFY featureChanged)
public:
    explicit KivraUpgradeFeatureModel(QObject* parent = nullptr) : QObject(parent) {}

    int feature() const { return m_feature; }
    void setFeature(int feature)
    {
        m_feature = feature;
        emit featureChanged(feature);
    }

signals:
    void featureChanged(int feature);

private:
    int m_feature = 0;
};
