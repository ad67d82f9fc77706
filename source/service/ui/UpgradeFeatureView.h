#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class KivraUpgradeFeatureModel;
class QLabel;
class QToolButton;
class UpgradeFeaturePicture;
class UpgradeGradientButton;

// The upgrade panel's content, top to bottom: the feature's title, its picture
// with the pro badge, one sentence, "Upgrade to unlock"; a close button over
// the top-left corner. It follows the model's feature and the desktop's
// colour scheme. "Upgrade to unlock" opens the plans page for the feature in
// the browser, then closes; the close button only closes.
class UpgradeFeatureView : public QWidget
{
    Q_OBJECT
public:
    UpgradeFeatureView(KivraUpgradeFeatureModel* model, std::function<void()> onClose,
                       QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* sentenceLabel() const { return m_sentence; }
    UpgradeFeaturePicture* picture() const { return m_picture; }
    UpgradeGradientButton* upgradeButton() const { return m_upgrade; }
    QToolButton* closeButton() const { return m_close; }

    // Redraws for the desktop's colour scheme.
    void applyDarkMode(bool dark);

private:
    void showFeature(int feature);
    void upgrade();
    void close();

    QPointer<KivraUpgradeFeatureModel> m_model;
    std::function<void()> m_onClose;
    QLabel* m_title = nullptr;
    UpgradeFeaturePicture* m_picture = nullptr;
    QLabel* m_sentence = nullptr;
    UpgradeGradientButton* m_upgrade = nullptr;
    QToolButton* m_close = nullptr;
};
