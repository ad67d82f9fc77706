#pragma once

#include "notifications/UpdateHost.h"

#include <functional>

class VeskStatusItemController;

// The update flow's view of the running application: the recorder and the
// status item say when it is busy, the permissions manager answers, update
// work goes on the save-to-disk controller's update queue, the banner is the
// one UpdateBannerPresenter shows.
class KivraUpdateHost final : public UpdateHost
{
public:
    explicit KivraUpdateHost(std::function<VeskStatusItemController*()> statusItem);

    bool isBusy() const override;
    void hideUpdatePanel() override;
    bool hasPermission(int type) const override;
    void requestPermission(int type, std::function<void(bool granted)> callback) override;
    void runOnUpdateQueue(std::function<void()> work) override;
    QString serviceAddress() const override;
    void trackCheckForUpdatesClicked(const QString& source) override;
    bool hasValidAccount() const override;
    QString accountEmail() const override;
    void showOnboarding() override;
    void terminate() override;

private:
    std::function<VeskStatusItemController*()> m_statusItem;
};
