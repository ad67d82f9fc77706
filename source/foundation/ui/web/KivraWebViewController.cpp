#include "foundation/ui/web/KivraWebViewController.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineView>

KivraWebViewController::KivraWebViewController(QWidget* parent) : QWidget(parent)
{
    resize(DefaultSize);
}

// The web view is our child; Qt deletes it with us.
KivraWebViewController::~KivraWebViewController() = default;

QWebEngineView* KivraWebViewController::webView()
{
    if (!m_webView) {
        loadView();
        viewDidLoad();
    }
    return m_webView;
}

void KivraWebViewController::showEvent(QShowEvent* event)
{
    webView();
    QWidget::showEvent(event);
}

void KivraWebViewController::loadView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_webView = new QWebEngineView(this);
    m_webView->resize(DefaultSize);
    layout->addWidget(m_webView);
}

void KivraWebViewController::viewDidLoad()
{
    if (!m_url)
        return;
    m_webView->load(QWebEngineHttpRequest(*m_url));

    // The engine has no request time-out of its own: a page still loading after
    // the limit is stopped and left as the engine shows it.
    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(LoadTimeout);
    connect(m_loadTimer, &QTimer::timeout, m_webView, &QWebEngineView::stop);
    connect(m_webView, &QWebEngineView::loadFinished, m_loadTimer, &QTimer::stop);
    m_loadTimer->start();
}
