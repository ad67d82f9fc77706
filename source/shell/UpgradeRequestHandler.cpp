#include "shell/UpgradeRequestHandler.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/ui/ProFeature.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QPointer>
#include <QWidget>

UpgradeRequestHandler::UpgradeRequestHandler(std::function<QWidget*()> mainWindow, QObject* parent)
    : QObject(parent), m_mainWindow(std::move(mainWindow))
{
    const QPointer<UpgradeRequestHandler> self(this);
    m_observer =
        NotificationCenter::defaultCenter().addObserver(NotificationName, [self](const Notification& n) {
            // The prompt is a window: it is handled on the main thread whoever posts.
            const QVariant object = n.object;
            Dispatch::onMainThread([self, object] {
                if (self)
                    self->handle(object);
            });
        });
}

UpgradeRequestHandler::~UpgradeRequestHandler()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

QString UpgradeRequestHandler::titleFor(const QVariant& object)
{
    QString title = object.toMap().value(QStringLiteral("message")).toString();
    if (!title.isEmpty())
        title.replace(0, 1, title.at(0).toUpper());
    return title;
}

void UpgradeRequestHandler::handle(const QVariant& object)
{
    VeskUpgradeWindow& prompt = VeskUpgradeWindow::sharedController();
    prompt.setWindowTitle(titleFor(object));
    Log::info(QStringLiteral("[upgrade] the service asks for a plan upgrade: %1").arg(prompt.windowTitle()));
    // The service's demand (a file over the plan's size, among others) is about
    // the plan as a whole, not one feature of it; its own words say why.
    prompt.setFeature(ProFeatureGeneral, prompt.windowTitle());
    QWidget* main = m_mainWindow ? m_mainWindow() : nullptr;
    prompt.setParent(main && main->isVisible() ? main : nullptr);
}
