#pragma once

#include <QObject>
#include <QString>

// The feature the upgrade panel shows, and the service's own words when it
// asked for the upgrade itself; the panel redraws when they change.
class KivraUpgradeFeatureModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int feature READ feature WRITE setFeature NOTIFY featureChanged)
public:
    explicit KivraUpgradeFeatureModel(QObject* parent = nullptr) : QObject(parent) {}

    int feature() const { return m_feature; }
    // The sentence the panel shows in place of the feature's own (none: the
    // feature's).
    QString message() const { return m_message; }
    void setFeature(int feature, const QString& message = QString())
    {
        m_feature = feature;
        m_message = message;
        emit featureChanged(feature);
    }

signals:
    void featureChanged(int feature);

private:
    int m_feature = 0;
    QString m_message;
};
