#include "ScrollCaptureKivraFeature.h"

#include "ScrollingScreenshotWizard.h"

#include <QCoreApplication>

ScrollCaptureKivraFeature::ScrollCaptureKivraFeature() : KivraFeature(QString::fromLatin1(name)) {}

ScrollCaptureKivraFeature& ScrollCaptureKivraFeature::shared()
{
    static ScrollCaptureKivraFeature feature;
    return feature;
}

ScrollingScreenshotWizard* ScrollCaptureKivraFeature::helpWizardWindow()
{
    if (!m_helpWizardWindow) {
        m_helpWizardWindow = new ScrollingScreenshotWizard;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         m_helpWizardWindow.data(), &QObject::deleteLater);
    }
    return m_helpWizardWindow;
}
