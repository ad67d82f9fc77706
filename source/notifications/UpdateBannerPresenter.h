#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class UpdateAvailableView;

// Shows the update banner when "KivraUpdateReady" arrives. A main window that
// embeds the banner hands it over with setEmbeddedBanner; until then the
// banner lives in a small window of its own at the top right of the primary
// screen, made on first use. Main thread.
class UpdateBannerPresenter : public QObject
{
    Q_OBJECT

public:
    static UpdateBannerPresenter& shared();

    explicit UpdateBannerPresenter(QObject* parent = nullptr);
    ~UpdateBannerPresenter() override;

    // Starts observing "KivraUpdateReady" (once).
    void start();
    void setEmbeddedBanner(UpdateAvailableView* banner);
    // The banner in use (made on first use when none is embedded).
    UpdateAvailableView* banner();
    void hideUpdatePanel();
    // The window that hosts the banner alone; null until made or when embedded.
    QWidget* window() const { return m_window.get(); }

private:
    void updateReady(bool isSecurityUpdate);

    bool m_started = false;
    QPointer<UpdateAvailableView> m_embedded;
    std::unique_ptr<QWidget> m_window;
    QPointer<UpdateAvailableView> m_own;
};
