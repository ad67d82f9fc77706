#pragma once

#include <QUrl>
#include <QWidget>

#include <chrono>
#include <optional>

class QTimer;
class QWebEngineView;

// Shows one web page, nothing more: no toolbar, no navigation controls, and no
// answers to the page's requests for new windows or dialogs (the web view's
// defaults apply). The caller sets a title and an address and shows it, often
// as a modal window (the account preferences' "Account deletion" form).
//
// The web view is made, and the page loaded, the first time the view is asked
// for (webView()) or the widget is shown; the address must be set before that.
// Changing it afterwards changes only the stored value.
class KivraWebViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize DefaultSize{500, 600};
    static constexpr std::chrono::seconds LoadTimeout{60};

    explicit KivraWebViewController(QWidget* parent = nullptr);
    ~KivraWebViewController() override;

    std::optional<QUrl> url() const { return m_url; }
    void setUrl(const std::optional<QUrl>& url) { m_url = url; }

    // The web view, made (and its page requested) on first use.
    QWebEngineView* webView();
    bool isViewLoaded() const { return m_webView != nullptr; }

    QSize sizeHint() const override { return DefaultSize; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadView();
    void viewDidLoad();

    std::optional<QUrl> m_url;
    QWebEngineView* m_webView = nullptr;
    QTimer* m_loadTimer = nullptr;
};
